"""The global hotkeys during a round, pressed while another program's window has the focus:
Ctrl+Alt+H hides and shows the card panel, Ctrl+Alt+R asks the node for a new round, Ctrl+Alt+M
switches the corner panel to its rack-only layout and back."""

from harness.console_ui import panel_window, settled_panel, start_signed_in_round

GAME_TITLE = "斗地主 · 微信小游戏"


def run(s):
    fakes, game, app = start_signed_in_round(s, GAME_TITLE, size=(1400, 860), position=(40, 40),
                                             panel_style=2)

    panel = settled_panel(s, app, "the corner panel placed")
    s.log("corner panel %r on the game %r" % (panel.frame_box, game.window.frame_box))
    s.check(game.window.frame_box.contains(panel.client),
            "the corner panel inside the game's frame")
    s.desktop.activate(game.window)
    s.wait_until(lambda: s.desktop.active() == game.id, "the game window active")

    s.desktop.key("ctrl+alt+h")
    s.check(s.wait_until(lambda: panel_window(s, app) is None, "the panel hidden by Ctrl+Alt+H"),
            "Ctrl+Alt+H hides the panel")
    s.shot("panel-hidden", box=None)
    s.desktop.key("ctrl+alt+h")
    shown = settled_panel(s, app, "the panel shown again by a second Ctrl+Alt+H")
    s.check_equal(shown.frame_box.as_tuple(), panel.frame_box.as_tuple(),
                  "the panel back where it was")

    mark = fakes.mark("before ctrl+alt+r")
    s.desktop.key("ctrl+alt+r")
    fakes.wait_for("new_round", after=mark)
    s.check(True, "Ctrl+Alt+R reaches the node as a new round")

    full = settled_panel(s, app, "the full corner panel")
    s.shot("panel-full", full, client=True)
    s.desktop.key("ctrl+alt+m")
    rack = s.wait_until(lambda: (lambda p: p if p is not None and p.client.as_tuple() !=
                                 full.client.as_tuple() else None)(panel_window(s, app)),
                        "the panel's rack-only layout after Ctrl+Alt+M")
    s.log("rack-only panel %r (full %r)" % (rack.client, full.client))
    s.check(rack.client.height < full.client.height or rack.client.width < full.client.width,
            "the rack-only panel is smaller")
    s.check_equal((s.prefs() or {}).get("corner_rack_only"), True, "rack-only saved")
    s.shot("panel-rack-only", rack, client=True)
    s.desktop.key("ctrl+alt+m")
    back = s.wait_until(lambda: (lambda p: p if p is not None and p.client.as_tuple() ==
                                 full.client.as_tuple() else None)(panel_window(s, app)),
                        "the full panel again after a second Ctrl+Alt+M")
    s.check(back is not None, "a second Ctrl+Alt+M brings the full panel back")
    s.check_equal((s.prefs() or {}).get("corner_rack_only"), False, "rack-only off saved")
