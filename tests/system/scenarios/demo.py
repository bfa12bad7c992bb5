"""--demo opens the console window and the card panel with the demonstration's counts; a term
signal quits with exit code 0 and nothing on standard error."""

import os
import signal

CONSOLE_TITLE = "Vantorel"
CONSOLE_SIZE = (760, 620)
# The console page's own background, around its white cards.
CONSOLE_BACKGROUND = (0xF7, 0xF7, 0xF5)


def share_near(picture, colour, tolerance=3):
    """The share of a picture's pixels near a colour."""
    near = 0
    for y in range(0, picture.height, 4):
        for x in range(0, picture.width, 4):
            if all(abs(a - b) <= tolerance for a, b in zip(picture.pixel(x, y), colour)):
                near += 1
    return near / (((picture.height + 3) // 4) * ((picture.width + 3) // 4))


def contrast(picture):
    """How far apart the darkest and the lightest green values of a picture lie."""
    greens = [picture.pixel(x, y)[1] for y in range(0, picture.height, 3)
              for x in range(0, picture.width, 3)]
    return max(greens) - min(greens)


def dark_share(picture):
    """The share of a picture's pixels darker than the console's darkest text."""
    dark = total = 0
    for y in range(0, picture.height, 4):
        for x in range(0, picture.width, 4):
            total += 1
            dark += max(picture.pixel(x, y)[:3]) < 0x40
    return dark / total


def overlaps(a, b):
    return (a.x < b.x + b.width and b.x < a.x + a.width and
            a.y < b.y + b.height and b.y < a.y + a.height)


def run(s):
    app = s.vantorel.start("--demo")
    console = s.desktop.wait_window(title=CONSOLE_TITLE, pid=app.pid)
    s.check_equal((console.client.width, console.client.height), CONSOLE_SIZE,
                  "the console window's size")
    s.check_equal(console.wm_class, "vantorel", "the console's WM_CLASS")
    panel = s.wait_until(lambda: [w for w in s.desktop.find(pid=app.pid) if w.id != console.id],
                         "the card panel's window")
    s.require(len(panel) == 1, "one panel window beside the console (%r)" % panel)
    panel = panel[0]
    s.log("panel window %r" % panel)
    s.check(panel.client.width > 40 and panel.client.height > 40, "the panel has a size")

    s.wait_until(lambda: share_near(s.look(console, client=True), CONSOLE_BACKGROUND) > 0.25,
                 "the console page drawn on its background")
    s.shot("console", console, client=True)
    s.shot("screen")
    # Nothing docks the demonstration's panel: it opens beside the console, where neither
    # covers the other.
    def apart():
        boxes = {w.id: w.frame_box for w in s.desktop.find(pid=app.pid)}
        return (console.id in boxes and panel.id in boxes and
                not overlaps(boxes[console.id], boxes[panel.id]))
    s.wait_until(apart, "the panel beside the console, not under it")
    s.wait_until(lambda: dark_share(s.look(panel, client=True)) > 0.3,
                 "the panel's dark background")
    s.wait_until(lambda: contrast(s.look(panel, client=True)) > 100,
                 "the panel's counts drawn over its dark background")
    s.shot("panel", panel, client=True)

    os.kill(app.pid, signal.SIGTERM)
    code = app.wait(20)
    s.require(code is not None, "vantorel ends within 20 s of SIGTERM")
    s.check_equal(code, 0, "the exit code after SIGTERM")
    s.desktop.wait_gone(console)
    s.desktop.wait_gone(panel)
    errors = [line for line in app.stderr().splitlines() if line.strip()]
    s.check_equal(errors, [], "standard error")
