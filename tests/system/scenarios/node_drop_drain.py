"""A round survives its node: when the connection drops the program connects again and resumes
where the node's checkpoint left it; when the node drains, the round moves to another node; the
round and its panel go on throughout."""

import json

from harness.console_ui import panel_window, start_signed_in_round

GAME_TITLE = "斗地主 · 微信小游戏"


def brief(line):
    return json.dumps({k: line.get(k) for k in ("n", "event", "server_id", "connection", "resume",
                                                "detail", "seq")}, ensure_ascii=False)


def run(s):
    fakes, game, app = start_signed_in_round(s, GAME_TITLE)
    first = fakes.wait_for("ready")
    fakes.wait_for("ack", lambda l: l["n"] > first["n"])
    s.wait_until(lambda: panel_window(s, app), "the card panel of the round")

    # The node cuts the connection: the program connects again and resumes.
    dropped = fakes.mark("drop")
    s.check_equal(fakes.command("drop"), "ok 1", "one connection dropped")
    hello = fakes.wait_for("hello", after=dropped, timeout=30)
    s.log("after the drop: %s" % brief(hello))
    s.check(hello.get("resume") is not None, "the new connection resumes the round (%s)" %
            hello.get("resume"))
    ready = fakes.wait_for("ready", after=hello["n"])
    s.check(ready is not None, "the node ready again after the drop")

    # The node drains: the round moves on to a node that takes it.
    drained = fakes.mark("drain")
    s.check_equal(fakes.command("drain"), "ok 1", "one connection asked to drain")
    moved = fakes.wait_for("hello", after=drained, timeout=30)
    s.log("after the drain: %s" % brief(moved))
    s.log("events since the drain: %s" % [brief(l) for l in fakes.lines() if l["n"] > drained])
    s.check(moved.get("server_id") != hello.get("server_id"),
            "the round moved to another node (%s, drained %s)" % (moved.get("server_id"),
                                                                  hello.get("server_id")))
    s.check(fakes.events("reroute", after=drained), "the move asked the account API to reroute")
    s.check(moved.get("resume") is not None, "the moved round resumes from its checkpoint")
    fakes.wait_for("ready", after=moved["n"])
    s.check(app.running(), "vantorel still runs")
    s.check(panel_window(s, app) is not None, "the card panel still shown")
    s.check_equal(fakes.events("session_delete", after=0), [], "the round was never ended")
    s.shot("after-drain", box=None)
