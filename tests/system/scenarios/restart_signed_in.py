"""A login made through the console's "登录" chip outlives the program: the next start restores it
from the keyring without asking again, and its start button starts a round at once."""

import os
import signal

from harness import console_ui
from harness.console_ui import ConsoleWindow, panel_window

GAME_TITLE = "斗地主 · 微信小游戏"
ACCOUNT_CHIP_CENTRE = (622, 22)


def run(s):
    fakes = s.fakes()
    s.game_window(GAME_TITLE, size=(800, 450), solid="dc1edc", position=(120, 120))

    # The first run: sign in from the title bar, then quit.
    first = s.vantorel.start("--target", GAME_TITLE)
    console = ConsoleWindow(s, s.desktop.wait_window(title="Vantorel", pid=first.pid))
    s.wait_until(console.main_page, "the console's main page")
    s.wait_until(console.logged_out_chip, "the blue 登录 chip")
    console.click(*ACCOUNT_CHIP_CENTRE)
    session = console.sign_in(fakes, "13800138000")
    s.wait_until(lambda: not console.logged_out_chip(), "the account chip of a signed-in user")
    s.shot("signed-in", console.window, client=True)
    s.check(panel_window(s, first) is None, "signing in from the chip starts no round")
    os.kill(first.pid, signal.SIGTERM)
    s.require(first.wait(20) == 0, "the first run quits with code 0")
    s.check_equal(s.keyring.lookup(fakes.origin), session, "the login kept in the keyring")

    # The second run: the login comes back from the keyring, with no login card.
    mark = fakes.mark("second start")
    second = s.vantorel.start("--target", GAME_TITLE)
    console = ConsoleWindow(s, s.desktop.wait_window(title="Vantorel", pid=second.pid))
    s.wait_until(console.main_page, "the second console's main page")
    info = fakes.wait_for("user_info", after=mark)
    s.check_equal(info.get("session_id"), session, "the account asked for with the kept session")
    s.wait_until(lambda: not console.logged_out_chip(), "signed in again without a login")
    s.shot("restored", console.window, client=True)
    s.check_equal(fakes.events("captcha", after=mark) + fakes.events("login", after=mark), [],
                  "no captcha and no login asked for")
    console.click(*console_ui.START)
    created = fakes.wait_for("session_create", after=mark)
    s.check_equal(created.get("session_id"), session, "the round created with the kept session")
    fakes.wait_for("observation", after=mark)
    s.wait_until(lambda: panel_window(s, second), "the card panel of the round")
    s.shot("round", box=None)
