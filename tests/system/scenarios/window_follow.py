"""A round on a game window of another process: the card panel docks beside it and follows it
when it moves, goes with it when it is minimised and comes back with it; when the game window
closes, the console reports the lost table."""

from harness.console_ui import ConsoleWindow
from harness import console_ui

GAME_TITLE = "斗地主 · 微信小游戏"
SESSION = "stored-1"


def red_pixels(picture, box):
    x0, y0, w, h = box
    return sum(1 for y in range(y0, y0 + h) for x in range(x0, x0 + w)
               if picture.pixel(x, y)[0] > 170 and max(picture.pixel(x, y)[1:3]) < 110)


def run(s):
    fakes = s.fakes({"account": {"user_id": 10001, "phone": "13800000000",
                                 "sessions": [SESSION]}})
    s.keyring.store(fakes.origin, SESSION)
    game = s.game_window(GAME_TITLE, size=(800, 450), solid="dc1edc", position=(120, 120))
    app = s.vantorel.start("--target", GAME_TITLE)
    console = ConsoleWindow(s, s.desktop.wait_window(title="Vantorel", pid=app.pid))
    s.wait_until(console.main_page, "the console's main page")
    # The stored login comes back and the table is the game window.
    fakes.wait_for("user_info", lambda l: l.get("session_id") == SESSION)
    s.wait_until(lambda: not console.logged_out_chip(), "the account chip of a signed-in user")
    s.shot("console-ready", console.window, client=True)
    console.click(*console_ui.START)
    fakes.wait_for("observation")

    def panel():
        found = [w for w in s.desktop.find(pid=app.pid) if w.title != "Vantorel"]
        return found[0] if len(found) == 1 else None

    def docked():
        p, g = panel(), game.window
        if p is None or not g.mapped:
            return None
        at_right = abs(p.frame_box.x - (g.frame_box.x + g.frame_box.width)) <= 2
        at_left = abs(p.frame_box.x + p.frame_box.width - g.frame_box.x) <= 2
        overlap = (min(p.frame_box.y + p.frame_box.height, g.frame_box.y + g.frame_box.height) -
                   max(p.frame_box.y, g.frame_box.y))
        return (p, g) if (at_right or at_left) and overlap > g.frame_box.height // 2 else None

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
