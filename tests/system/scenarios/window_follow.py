"""A round on a game window of another process: the card panel docks beside it and follows it
when it moves, goes with it when it is minimised and comes back with it; when the game window
closes, the console reports the lost table."""

from harness.console_ui import ConsoleWindow, docked_beside, panel_window, start_signed_in_round

GAME_TITLE = "斗地主 · 微信小游戏"


def red_pixels(picture, box):
    x0, y0, w, h = box
    return sum(1 for y in range(y0, y0 + h) for x in range(x0, x0 + w)
               if picture.pixel(x, y)[0] > 170 and max(picture.pixel(x, y)[1:3]) < 110)


def run(s):
    _, game, app = start_signed_in_round(s, GAME_TITLE)

    def panel():
        return panel_window(s, app)

    def docked():
        p, g = panel(), game.window
        return (p, g) if docked_beside(p, g) else None

    p, g = s.wait_until(docked, "the panel docked beside the game window")
    s.log("panel %r beside the game %r" % (p.frame_box, g.frame_box))
    s.check(s.desktop.stacking().index(p.id) > s.desktop.stacking().index(g.id),
            "the panel above the game window")
    s.shot("docked", box=None)

    # The game moves: the panel follows.
    game.command("move 500,300")
    p, g = s.wait_until(lambda: (lambda d: d if d and d[1].frame_box.x != 120 and
                                 d[1].frame_box.x >= 400 else None)(docked()),
                        "the panel beside the moved game window")
    s.log("after the move: panel %r beside the game %r" % (p.frame_box, g.frame_box))
    s.shot("moved", box=None)

    # Minimised with the game, back with it.
    game.command("iconify")
    s.wait_until(lambda: panel() is None, "the panel gone with the minimised game")
    s.shot("game-minimised", box=None)
    game.command("map")
    p, g = s.wait_until(docked, "the panel back beside the restored game window")
    s.shot("game-restored", box=None)

    # The game window closes: the console says the table is lost.
    game.command("destroy")
    s.wait_until(lambda: not any(w.id == game.id for w in s.desktop.windows()),
                 "the game window gone")
    s.log("the panel after the game window closed: %r" % panel())
    hidden = [w for w in s.desktop.windows(all=True) if w.pid == app.pid and
              w.title == "Vantorel"]
    s.require(hidden, "the console window still exists")
    s.desktop.activate(hidden[0])
    console = ConsoleWindow(s, s.desktop.wait_window(title="Vantorel", pid=app.pid))
    # "采集中断" in red on the status card's recognition row.
    s.wait_until(lambda: red_pixels(console.look(), (60, 170, 160, 24)) > 20,
                 "the console's recognition row reporting the interrupted capture")
    s.shot("console-table-lost", console.window, client=True)
    s.check(app.running(), "vantorel still runs after the game window closed")
