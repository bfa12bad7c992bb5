"""--sample opens the sample viewer: a window of its own process titled "微信小游戏 · 验收样图",
960 × 444, the picture fitted on black; Space switches the picture off and on."""

from harness import pictures

TITLE = "微信小游戏 · 验收样图"


def near(colour, expected, tolerance=12):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, expected))


def run(s):
    picture = pictures.table(1280, 720, pictures.FELT_GREEN)
    path = s.picture("table.png", picture)
    app = s.vantorel.start("--sample", path)
    viewer = s.desktop.wait_window(title=TITLE)
    s.check_equal((viewer.client.width, viewer.client.height), (960, 444), "the viewer's size")
    s.check(viewer.pid is not None and viewer.pid != app.pid,
            "the viewer is a process of its own (pid %s, vantorel %d)" % (viewer.pid, app.pid))
    s.check(app.running(), "vantorel goes on with its console beside the viewer")
    # The console opens in the middle of the screen, over the viewer: bring the viewer forward.
    s.desktop.wait_window(title="Vantorel", pid=app.pid)
    s.desktop.activate(viewer)
    s.wait_until(lambda: s.desktop.active() == viewer.id, "the viewer active")

    # 1280 × 720 fitted into 960 × 444: 789 × 444, centred, with black bands left and right.
    def showing(colour):
        return lambda: near(s.look(viewer, client=True).pixel(480, 60), colour)

    s.wait_until(showing(pictures.FELT_GREEN), "the picture shown on the felt", timeout=10)
    shown = s.shot("viewer", viewer, client=True)
    s.shot("viewer-with-frame", viewer)
    s.check(near(shown.picture.pixel(20, 222), (0, 0, 0)), "a black band at the left")
    s.check(near(shown.picture.pixel(940, 222), (0, 0, 0)), "a black band at the right")
    s.check(near(shown.picture.pixel(100, 60), pictures.FELT_GREEN), "the felt at the left edge")

    # Space goes to the viewer, the active window.
    s.desktop.key("space")
    s.wait_until(showing((0, 0, 0)), "a black window after Space", timeout=10)
    s.shot("after-space", viewer, client=True)
    s.desktop.key("space")
    s.wait_until(showing(pictures.FELT_GREEN), "the picture back after Space again", timeout=10)
    s.shot("after-second-space", viewer, client=True)
