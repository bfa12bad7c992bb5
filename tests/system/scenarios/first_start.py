"""A first start, with the account service configured but no settings and no stored login, opens
the logged-out console; SIGTERM quits with code 0, and a start that changed nothing leaves no
prefs.json behind."""

import os
import signal

CONSOLE_SIZE = (760, 620)
CONSOLE_BACKGROUND = (0xF7, 0xF7, 0xF5)
# The start button's dark face ("选择牌桌窗口" while no table is chosen), window coordinates.
START_BUTTON = (630, 588)
BUTTON_DARK = (0x37, 0x35, 0x2F)
# The account chip's blue icon and "登录" while logged out.
ACCOUNT_CHIP_BLUE = (0x1A, 0x6F, 0xC2)
ACCOUNT_CHIP = (588, 7, 68, 30)


def near(colour, expected, tolerance=6):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, expected))


def blue_pixels(picture, box):
    x0, y0, w, h = box
    return sum(1 for y in range(y0, y0 + h) for x in range(x0, x0 + w)
               if near(picture.pixel(x, y), ACCOUNT_CHIP_BLUE, 40))


def run(s):
    fakes = s.fakes()
    s.check(s.keyring.lookup(fakes.origin) is None, "no login stored before the start")
    app = s.vantorel.start()
    console = s.desktop.wait_window(title="Vantorel", pid=app.pid)
    s.check_equal((console.client.width, console.client.height), CONSOLE_SIZE,
                  "the console window's size")
    s.check_equal([w for w in s.desktop.find(pid=app.pid) if w.id != console.id], [],
                  "no other window (no panel without a table)")

    def drawn():
        picture = s.look(console, client=True)
        return (near(picture.pixel(10, 300), CONSOLE_BACKGROUND) and
                near(picture.pixel(*START_BUTTON), BUTTON_DARK) and
                blue_pixels(picture, ACCOUNT_CHIP) > 20)

    s.wait_until(drawn, "the logged-out console drawn: background, start button, blue 登录 chip")
    s.shot("console", console, client=True)
    s.check(app.running(), "vantorel still runs with its console open")
    s.check_equal(fakes.events("user_info"), [], "no account request without a stored login")

    os.kill(app.pid, signal.SIGTERM)
    code = app.wait(20)
    s.require(code is not None, "vantorel ends within 20 s of SIGTERM")
    s.check_equal(code, 0, "the exit code after SIGTERM")
    s.check_equal(s.prefs(), None, "no prefs.json after a start that changed no setting")
    s.check(not (s.xdg_data / "Vantorel").exists(), "nothing written into the XDG data folder")
    s.check_equal([l for l in app.stderr().splitlines() if l.strip()], [], "standard error")
