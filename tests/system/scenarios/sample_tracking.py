"""--sample: the console finds the sample window and offers it; the user picks it in the window
picker, starts, signs in on the way (phone, captcha slider, SMS code) and tracking runs: the
login is kept in the keyring, the node receives what the model sees in the window, and the card
panel docks beside the sample window."""

import json
from pathlib import Path

from harness import console_ui, pictures, pool_model, usage
from harness.console_ui import ConsoleWindow

VIEWER_TITLE = "微信小游戏 · 验收样图"
PHONE = "13800138000"


def histogram(detections):
    counts = [0] * 15
    for d in detections:
        if d["class_id"] < 15:
            counts[d["class_id"]] += 1
    return counts


def run(s):
    fakes = s.fakes({"captcha": {"width": 60, "height": 60, "x": 12, "y": 90, "gap_x": 190,
                                 "tolerance": 6}})
    # A table of the viewer's own shape, so that the window shows it without bands, on a felt
    # whose colours the test model reads as a "3" and a big joker.
    path = s.picture("table.png", pictures.table(1920, 888, (220, 30, 220)))
    app = s.vantorel.start("--sample", path)
    viewer = s.desktop.wait_window(title=VIEWER_TITLE)
    console = ConsoleWindow(s, s.desktop.wait_window(title="Vantorel", pid=app.pid))
    console.wait_drawn()

    # The console found the sample window by its title and offers it; "更换" opens the picker,
    # which lists it among the mini-game windows: pick it and confirm.
    s.wait_until(console.main_page, "the main page")
    console.click(*console_ui.CHANGE_TABLE)
    s.wait_until(console.picker_open, "the window picker")
    s.shot("window-picker", console.window, client=True)
    console.click(*console_ui.PICKER_FIRST_GAME)
    console.click(*console_ui.PICKER_OK)
    s.wait_until(console.main_page, "back on the main page")
    s.shot("table-chosen", console.window, client=True)

    # Not signed in: the start button opens the login card first.
    console.click(*console_ui.START)
    session = console.sign_in(fakes, PHONE)
    s.check_equal(session, "sys-session-1", "the session the fake made")
    # The round starts by itself after the login and the console gets out of the way.
    s.check(s.wait_until(lambda: not s.desktop.find(title="Vantorel", pid=app.pid),
                         "the console minimised once the round started"),
            "the console minimised once the round started")
    s.check_equal(s.keyring.lookup(fakes.origin), session,
                  "the session id in the keyring under the API origin")
    s.check_equal((s.prefs() or {}).get("account_label"), "138****8000",
                  "the account label saved in prefs.json")

    # The node gets the window's observation.
    hello = fakes.wait_for("hello")
    s.log("hello: %s" % json.dumps(hello, ensure_ascii=False)[:400])
    shown = s.shot("viewer", viewer, client=True).picture
    manifest = json.loads(Path(s.harness["manifest"]).read_text(encoding="utf-8"))
    expected = histogram(pool_model.expected_detections(s.harness["installed_model"], manifest,
                                                        shown))
    s.log("the model's cards for the window: %s" % expected)
    s.require(expected[0] == 1 and expected[14] == 1,
              "the model sees a 3 and a big joker in the window")
    observation = fakes.wait_for("observation", lambda l: l.get("histogram") == expected,
                                 timeout=30)
    s.check_equal(observation.get("problem"), None, "the observation keeps the encoding's rules")
    ack = fakes.wait_for("ack", lambda l: l["n"] > observation["n"])
    remaining = ack.get("remaining")
    s.check_equal(remaining, [3] + [4] * 12 + [1, 0],
                  "the checkpoint's counts: the deck less the 3 and the big joker seen")

    # The panel docks beside the viewer.
    def panel():
        found = [w for w in s.desktop.find(pid=app.pid) if w.title != "Vantorel"]
        return found[0] if len(found) == 1 else None
    docked = s.wait_until(panel, "the card panel's window")
    viewer = s.desktop.wait_window(title=VIEWER_TITLE)

    def beside():
        p, v = panel(), viewer.frame_box
        if p is None:
            return None
        left_edge = abs(p.frame_box.x - (v.x + v.width)) <= 2
        right_edge = abs(p.frame_box.x + p.frame_box.width - v.x) <= 2
        overlap = min(p.frame_box.y + p.frame_box.height, v.y + v.height) - max(p.frame_box.y,
                                                                                 v.y)
        return p if (left_edge or right_edge) and overlap > v.height // 2 else None
    docked = s.wait_until(beside, "the panel docked at a side of the sample window (viewer %r)"
                          % viewer.frame_box)
    s.log("panel %r beside viewer %r" % (docked.frame_box, viewer.frame_box))
    # For the report, not a check: what the tracked round costs at the capture's 500 ms gate
    # (with the small test model) once it has settled.
    s.log("report: during the round %.2f %% of a core over 5 s, resident %.0f MiB" %
          (usage.cpu_percent(app.pid, 5), usage.resident_mib(app.pid)))
    s.shot("tracking", box=None)
