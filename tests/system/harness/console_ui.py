"""The console window as a user drives it: places on its fixed 760 x 620 page (from the layout
boxes of the console's golden dumps) and the sign-in road through its login card.

    console = ConsoleWindow(s, s.desktop.wait_window(title="Vantorel", pid=app.pid))
    console.click(*START)                        # window coordinates
    console.sign_in(fakes, "13800138000")        # phone, consent, captcha slider, SMS code

The login card's height changes with its state (a status line, the captcha), so its places are
taken from the card's top edge as the screen shows it, found under the dimmed backdrop."""

from .errors import ScenarioFailure
from .fakes import get

SIZE = (760, 620)
BACKGROUND = (0xF7, 0xF7, 0xF5)
# Main page, idle: the table chooser in the middle of the table section, the start button.
TABLE_CHOOSER = (520, 264)
# "更换" beside the chosen table's title, once a table is chosen.
CHANGE_TABLE = (726, 66)
START = (630, 588)
# A point inside the main page's left card (white) that the window picker leaves on the page's
# background.
PAGE_PROBE = (30, 530)
# The account chip: a blue icon and "登录" while logged out, grey once logged in.
ACCOUNT_CHIP = (588, 7, 68, 30)
LINK_BLUE = (0x1A, 0x6F, 0xC2)
# The panel styles "侧边", "上下", "角落" under the table picture.
PANEL_STYLES = [(337, 500), (407, 500), (478, 500)]
# Window picker: the first window of the game grid, and its "选择" button.
PICKER_FIRST_GAME = (136, 236)
PICKER_OK = (711, 590)

# The login card: 380 px wide, centred; places relative to its left edge and top.
CARD_LEFT = 190
CARD_WIDTH = 380
# Phone and code form without a status line.
FORM_CONSENT = (28, 185)
FORM_GET_CODE = (314, 142)
# The same form with the status line ("验证码已发送") under the consent.
SENT_CODE_FIELD = (149, 142)
SENT_LOGIN = (190, 256)
# The captcha: the knob starts where the piece lies; the track spans 284 px of knob travel for
# the picture's 300 px less the piece's width.
CAPTCHA_KNOB_Y = 357
CAPTCHA_TRACK_LEFT = 20
CAPTCHA_KNOB_WIDTH = 56
CAPTCHA_TRAVEL = 284.0
CAPTCHA_WIDTH = 300


def near(colour, expected, tolerance=6):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, expected))


class ConsoleWindow:
    def __init__(self, scenario, window):
        self.s = scenario
        self.window = window

    def refresh(self):
        for w in self.s.desktop.windows():
            if w.id == self.window.id:
                self.window = w
        return self.window

    def at(self, x, y):
        """Screen coordinates of a point of the window's client area."""
        return self.window.client.x + int(x), self.window.client.y + int(y)

    def click(self, x, y):
        self.s.desktop.click(*self.at(x, y))

    def look(self):
        return self.s.look(self.window, client=True)

    def picker_open(self):
        return near(self.look().pixel(*PAGE_PROBE), BACKGROUND)

    def main_page(self):
        return near(self.look().pixel(*PAGE_PROBE), (255, 255, 255))

    def logged_out_chip(self):
        """Whether the account chip shows the blue "登录"."""
        picture = self.look()
        x0, y0, w, h = ACCOUNT_CHIP
        blue = sum(1 for y in range(y0, y0 + h) for x in range(x0, x0 + w)
                   if near(picture.pixel(x, y), LINK_BLUE, 40))
        return blue > 20

    def wait_drawn(self, what="the console page drawn"):
        self.s.wait_until(lambda: near(self.look().pixel(10, 300), BACKGROUND), what)

    # ---- the login card ------------------------------------------------------------------------

    def card(self):
        """(top, height) of the white login card, or None while none is shown."""
        picture = self.look()
        column = [picture.pixel(CARD_LEFT + 15, y)[:3] for y in range(SIZE[1])]
        white = [y for y, c in enumerate(column) if c == (255, 255, 255)]
        if not white or near(picture.pixel(10, 300), BACKGROUND):
            return None
        return white[0], white[-1] - white[0] + 1

    def wait_card(self, what, test=lambda top, height: True, timeout=20):
        def found():
            card = self.card()
            return card if card is not None and test(*card) else None
        return self.s.wait_until(found, what, timeout=timeout)

    def click_card(self, place, top):
        self.click(CARD_LEFT + place[0], top + place[1])

    def sign_in(self, fakes, phone):
        """The whole road from an open login card to the logged-in console: the phone number,
        the consent, "获取验证码", the captcha's knob dragged onto the gap, the SMS code the
        fakes sent, "登录". Returns the session id the fakes made."""
        s = self.s
        top, height = self.wait_card("the login card")
        s.log("login card at y %d, %d px high" % (top, height))
        s.shot("login-card", self.window, client=True)
        s.desktop.type(phone)
        self.click_card(FORM_CONSENT, top)
        self.click_card(FORM_GET_CODE, top)

        challenge = fakes.wait_for("captcha")
        note = challenge.get("note") or {}
        s.log("captcha note: %s" % note)
        tile = note.get("tile") or {}
        tile_x, tile_w = tile.get("x"), tile.get("width")
        gap_x = note.get("gap_x")
        if None in (tile_x, tile_w, gap_x):
            raise ScenarioFailure("the captcha line names no tile and gap: %r" % challenge)
        span = CAPTCHA_WIDTH - tile_w
        # The captcha card is taller than the form: wait until the card has grown.
        top, _ = self.wait_card("the captcha card", lambda t, h: h > height + 40)
        s.shot("captcha", self.window, client=True)
        start = CAPTCHA_TRACK_LEFT + tile_x / span * CAPTCHA_TRAVEL + CAPTCHA_KNOB_WIDTH / 2
        distance = (gap_x - tile_x) / span * CAPTCHA_TRAVEL
        x0, y0 = self.at(CARD_LEFT + start, top + CAPTCHA_KNOB_Y)
        s.desktop.drag(x0, y0, x0 + round(distance), y0, steps=25)

        answer = fakes.wait_for("sms")
        s.require(get(answer, "note.accepted") is True,
                  "the captcha answer accepted (%s)" % get(answer, "note"))
        code = get(answer, "note.code") or "123456"
        top, _ = self.wait_card("the form with its status line",
                                lambda t, h: abs(h - height - 29) <= 4)
        self.click_card(SENT_CODE_FIELD, top)
        s.desktop.type(code)
        s.shot("code-typed", self.window, client=True)
        self.click_card(SENT_LOGIN, top)
        login = fakes.wait_for("login")
        s.require(get(login, "note.accepted") is True,
                  "the code accepted (%s)" % get(login, "note"))
        return get(login, "note.session_id")


# ---- a round on a game window -----------------------------------------------------------------

STORED_SESSION = "stored-1"


def start_signed_in_round(s, game_title, size=(800, 450), position=(120, 120), panel_style=None,
                          nodes=None, env=None):
    """The fakes, a login kept from an earlier run in the keyring, a game window of another
    process, vantorel started with --target on it, and the round started with the console's start
    button once the login came back (after choosing the panel style of that index of
    PANEL_STYLES, when given). `nodes` is the fake nodes' configuration, `env` more of the
    program's environment. Returns (fakes, game, app)."""
    config = {"account": {"user_id": 10001, "phone": "13800000000", "sessions": [STORED_SESSION]}}
    if nodes is not None:
        config["nodes"] = nodes
    fakes = s.fakes(config)
    s.keyring.store(fakes.origin, STORED_SESSION)
    game = s.game_window(game_title, size=size, solid="dc1edc", position=position)
    app = s.vantorel.start("--target", game_title, env=env)
    console = ConsoleWindow(s, s.desktop.wait_window(title="Vantorel", pid=app.pid))
    s.wait_until(console.main_page, "the console's main page")
    fakes.wait_for("user_info", lambda l: l.get("session_id") == STORED_SESSION)
    s.wait_until(lambda: not console.logged_out_chip(), "the account chip of a signed-in user")
    if panel_style is not None:
        console.click(*PANEL_STYLES[panel_style])
        name = ("Side", "Edge", "Corner")[panel_style]
        s.wait_until(lambda: (s.prefs() or {}).get("style") == name,
                     "prefs.json saved with the panel style %s" % name)
    s.shot("console-ready", console.window, client=True)
    console.click(*START)
    fakes.wait_for("observation")
    return fakes, game, app


def panel_window(s, app):
    """The card panel's window (the program's shown window that is not the console), or None."""
    found = [w for w in s.desktop.find(pid=app.pid) if w.title != "Vantorel"]
    return found[0] if len(found) == 1 else None


def docked_beside(panel, game):
    """Whether the panel's frame touches a side of the game's frame over most of its height."""
    if panel is None or not game.mapped:
        return False
    p, g = panel.frame_box, game.frame_box
    at_right = abs(p.x - (g.x + g.width)) <= 2
    at_left = abs(p.x + p.width - g.x) <= 2
    overlap = min(p.y + p.height, g.y + g.height) - max(p.y, g.y)
    return (at_right or at_left) and overlap > g.height // 2


def settled_panel(s, app, what="the card panel placed", polls=6):
    """The panel window once its geometry stayed the same over `polls` looks in a row (the dock
    may place it more than once while the game's frame and the panel's layout settle)."""
    seen = []

    def settled():
        p = panel_window(s, app)
        seen.append(None if p is None else (p.frame_box.as_tuple(), p.client.as_tuple()))
        del seen[:-polls]
        return p if len(seen) == polls and seen[0] is not None and len(set(seen)) == 1 else None
    return s.wait_until(settled, what)
