"""The tray icon docks in the desktop's notification area; its right-click menu checks the saved
docking style ("侧边吸附" by default) from the start, and its last item "退出" quits the program
with exit code 0, the icon leaving the tray."""

import time

from harness import usage


def check_boxes(picture):
    """The docking styles' check boxes of the menu, top first: for each, how many dark pixels lie
    inside its outline (a tick), found from the outlines' runs down a column through them."""
    column = 8
    runs, start = [], None
    for y in range(picture.height):
        outline = max(picture.pixel(column, y)[:3]) < 200
        if outline and start is None:
            start = y
        elif not outline and start is not None:
            if y - start >= 8:
                runs.append((start, y))
            start = None
    ticks = []
    for top, bottom in runs:
        ticks.append(sum(1 for y in range(top + 1, bottom - 1)
                         for x in range(column + 1, column + bottom - top - 1)
                         if max(picture.pixel(x, y)[:3]) < 100))
    return ticks


def run(s):
    s.fakes()
    app = s.vantorel.start()
    tray = s.tray("xembed")
    console = s.desktop.wait_window(title="Vantorel", pid=app.pid)
    icon = tray.wait_icon(app.pid)
    s.log("tray icon %r" % icon)
    s.shot("tray", box=None)
    # For the report, not a check: what the program costs idle in the tray, the console
    # minimised and no round running.
    s.desktop.iconify(console)
    s.wait_until(lambda: not s.desktop.find(title="Vantorel", pid=app.pid),
                 "the console minimised")
    time.sleep(1)
    s.log("report: idle with the console minimised %.2f %% of a core over 5 s, resident %.0f MiB"
          % (usage.cpu_percent(app.pid, 5), usage.resident_mib(app.pid)))
    box = icon["box"]
    before = {w.id for w in s.desktop.windows()}
    s.desktop.click(box["x"] + box["width"] // 2, box["y"] + box["height"] // 2, button=3)
    menu = s.wait_until(lambda: [w for w in s.desktop.windows() if w.id not in before and
                                 w.mapped], "the tray menu")[0]
    s.log("tray menu %r" % menu)
    shown = s.shot("tray-menu", menu)
    ticks = check_boxes(shown.picture)
    s.log("dark pixels in the docking styles' boxes: %s" % ticks)
    s.check(len(ticks) == 3 and ticks[0] > 5 and ticks[1] == 0 and ticks[2] == 0,
            "the menu's docking styles: 侧边吸附 checked, the others not (%s)" % ticks)
    # The menu has the keyboard: Up from no item lands on the last one, "退出".
    s.desktop.key("Up")
    s.desktop.key("Return")
    code = app.wait(20)
    s.require(code is not None, "vantorel ends within 20 s of the menu's 退出")
    s.check_equal(code, 0, "the exit code after 退出")
    s.wait_until(lambda: not [i for i in tray.icons() if i["pid"] == app.pid],
                 "the icon gone from the tray")
    s.check(not any(w.id == console.id for w in s.desktop.windows()), "the console closed")
