"""The harness itself, before scenarios lean on it: windows of other processes with their size,
colour and stacking; keys, Unicode text, clicks and drags as an X client receives them; the tray
hosts; the keyring; the deployment file a start of the program reads."""

import os
import re
import stat


def near(colour, expected, tolerance=8):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, expected))


def xev_events(process):
    """(kind, fields) of each event block xev wrote: kind "KeyPress", "ButtonRelease", ..."""
    events = []
    for block in process.stdout().split("\n\n"):
        head = re.match(r"\s*(\w+) event,", block)
        if not head:
            continue
        fields = {}
        if m := re.search(r"keysym (0x[0-9a-f]+)", block):
            fields["keysym"] = int(m.group(1), 16)
        if m := re.search(r"root:\((-?\d+),(-?\d+)\)", block):
            fields["root"] = (int(m.group(1)), int(m.group(2)))
        if m := re.search(r"state (0x[0-9a-f]+)", block):
            fields["state"] = int(m.group(1), 16)
        if m := re.search(r"button (\d+)", block):
            fields["button"] = int(m.group(1))
        events.append((head.group(1), fields))
    return events


def run(s):
    # Size, colour and stacking of other programs' windows.
    a = s.game_window("harness A", size=(400, 300), solid="ff8000", position=(100, 120))
    b = s.game_window("harness B", size=(300, 200), solid="2040c0", position=(700, 120))
    s.check_equal((a.window.client.width, a.window.client.height), (400, 300), "A's size")
    shot = s.shot("window-a", a.window, client=True)
    s.check(near(shot.picture.pixel(200, 150), (255, 128, 0)), "A's colour in the screenshot")
    for top, under in ((a, b), (b, a)):
        s.desktop.activate(top.window)
        s.wait_until(lambda: s.desktop.active() == top.id, "%s active" % top.title)
        s.wait_until(lambda: top.window.stacking > under.window.stacking,
                     "%s above %s" % (top.title, under.title))
    s.shot("two-windows", box=None)

    # Input as an X client receives it: xev reports every event of its window.
    xev = s.start_process("xev", ["stdbuf", "-oL", "xev", "-name", "harness-input",
                                  "-geometry", "400x300+300+400"])
    target = s.desktop.wait_window(title="harness-input")
    s.desktop.activate(target)
    s.wait_until(lambda: s.desktop.active() == target.id, "xev's window active")
    s.desktop.type("1a中")
    s.desktop.key("ctrl+k")
    x, y = target.client.centre
    s.desktop.click(x, y)
    s.desktop.drag(x - 50, y - 40, x + 60, y + 30, steps=10)
    def both_releases():
        events = xev_events(xev)
        return events if sum(1 for kind, _ in events if kind == "ButtonRelease") >= 2 else None

    events = s.wait_until(both_releases, "xev saw the click and the drag")
    typed = [f["keysym"] for kind, f in events if kind == "KeyPress" and "keysym" in f]
    s.check(typed[:3] == [0x31, 0x61, 0x1004E2D], "typed 1, a and 中 (keysyms %s)" % [
        hex(k) for k in typed[:3]])
    s.check(any(kind == "KeyPress" and f.get("keysym") == 0x6B and f.get("state", 0) & 0x4
                for kind, f in events), "k pressed with Control held")
    buttons = [(kind, f["root"]) for kind, f in events if kind in ("ButtonPress", "ButtonRelease")]
    s.check_equal(buttons, [("ButtonPress", (x, y)), ("ButtonRelease", (x, y)),
                            ("ButtonPress", (x - 50, y - 40)), ("ButtonRelease", (x + 60, y + 30))],
                  "the click and the drag's ends")
    s.check(sum(1 for kind, f in events if kind == "MotionNotify" and f.get("state", 0) & 0x100)
            >= 5, "the drag moved with the button held")
    s.shot("xev", target)

    # The tray host owns the tray selection and shows its dock window.
    tray = s.tray()
    s.check(s.desktop.selection_owner("_NET_SYSTEM_TRAY_S0") is not None, "the tray selection")
    s.check(any("_NET_WM_WINDOW_TYPE_DOCK" in w.types for w in s.desktop.windows()),
            "the tray's dock window")
    s.check_equal(tray.icons(), [], "no icon docked yet")
    if s.harness.get("sni_host"):
        sni = s.tray("sni")
        s.check_equal(sni.ask("wait-item 200"), "none", "the StatusNotifierItem host has no item")

    # The keyring holds what is stored under the scenario's service and forgets it on clear.
    origin = "http://127.0.0.1:9/"
    s.check_equal(s.keyring.lookup(origin), None, "nothing stored at first")
    s.keyring.store(origin, "session-1")
    s.check_equal(s.keyring.lookup(origin), "session-1", "the stored login")
    s.keyring.clear(origin)
    s.check_equal(s.keyring.lookup(origin), None, "nothing after clearing")

    # The deployment file a start writes points at the fake services and only its owner reads it.
    fakes = s.fakes()
    s.vantorel.environment()
    path = s.xdg_config / "vantorel" / "deployment.conf"
    settings = dict(line.split("=", 1) for line in path.read_text().splitlines()
                    if line and not line.startswith("#"))
    s.check_equal(settings.get("VANTOREL_API_ORIGIN"), fakes.origin, "the origin setting")
    s.check_equal(len(settings.get("VANTOREL_PAYLOAD_KEY", "")), 64, "the key setting")
    s.check_equal(stat.S_IMODE(os.stat(path).st_mode), 0o600, "the file's mode")
    s.check_equal(s.prefs(), None, "no prefs.json yet")
