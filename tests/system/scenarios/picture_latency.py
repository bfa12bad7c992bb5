"""How long a change of the game's picture takes to reach the card panel, measured from outside:
the game window of another process switches between a felt the test model reads as a "3" and a
big joker and a black picture; the node answers each observation with the deck less what it saw,
and the probe times the panel's first changed pixels. The program's frame report (stderr) and the
fake node's log, all on the machine's monotonic clock, split each change's time into the wait for
the capture's 500 ms gate, the recognition, the way to the node and the way back to the screen.
Writes latency.json beside the log and a "report:" line of the percentiles."""

import json
import random
import re
import time

from harness import console_ui

GAME_TITLE = "斗地主 · 微信小游戏"
CHANGES = 50
FELT, BLACK = "dc1edc", "000000"
# What the test model finds in each picture, as the node's histogram of the 15 kinds.
SEEN = {FELT: [1] + [0] * 13 + [1], BLACK: [0] * 15}
FRAME_REPORT = re.compile(r"frame report: taken (\d+) us, recognised (\d+) us")


def percentile(values, p):
    ordered = sorted(values)
    rank = p * (len(ordered) - 1)
    low, high = int(rank), min(int(rank) + 1, len(ordered) - 1)
    return ordered[low] + (ordered[high] - ordered[low]) * (rank - low)


def frame_reports(app):
    return [(int(t) / 1e6, int(r) / 1e6) for t, r in FRAME_REPORT.findall(app.stderr())]


def run(s):
    # The own hand in every snapshot, so that the panel shows the counts, not "等待手牌".
    nodes = {"snapshot": {"mode": "deck_minus_seen", "hand_cards": [0, 1, 2, 3]}}
    fakes, game, app = console_ui.start_signed_in_round(
        s, GAME_TITLE, nodes=nodes, env={"VANTOREL_REPORT_FRAMES": "1"})
    fakes.wait_for("observation", lambda l: l.get("histogram") == SEEN[FELT], timeout=30)
    panel = console_ui.settled_panel(s, app)
    s.shot("counting", panel, client=True)

    rng = random.Random(19)
    samples = []
    colour = FELT
    for i in range(CHANGES):
        # A change at any point of the capture's gate, as a game's would be.
        time.sleep(rng.uniform(0, 0.5))
        colour = BLACK if colour == FELT else FELT
        mark = fakes.mark("change %d to %s" % (i, colour))
        watch = s.desktop.watch(panel.client)
        changed = game.repaint(colour)
        shown = watch.changed()
        observation = fakes.wait_for(
            "observation", lambda l: l.get("histogram") == SEEN[colour], after=mark, timeout=10)
        observed = observation["mono_us"] / 1e6
        # The frame behind that observation: the last one recognised before the node had it.
        frame = max((f for f in frame_reports(app) if f[1] <= observed), key=lambda f: f[1],
                    default=None)
        s.require(frame is not None, "a frame report before the node's observation %d"
                  % observation["n"])
        samples.append({"changed": changed, "taken": frame[0], "recognised": frame[1],
                        "observed": observed, "shown": shown})
        if i < 2:
            s.shot("after-change-%d" % i, panel, client=True)

    def span(start, end):
        return [1000 * (x[end] - x[start]) for x in samples]
    parts = {
        "total": span("changed", "shown"),
        "gate_wait": span("changed", "taken"),
        "taken_to_shown": span("taken", "shown"),
        "recognition": span("taken", "recognised"),
        "to_node": span("recognised", "observed"),
        "node_to_shown": span("observed", "shown"),
    }
    summary = {name: {"p50_ms": round(percentile(v, 0.5), 1),
                      "p99_ms": round(percentile(v, 0.99), 1), "max_ms": round(max(v), 1)}
               for name, v in parts.items()}
    (s.out / "latency.json").write_text(json.dumps({"changes": len(samples), "summary": summary,
                                                    "samples": samples}, indent=2),
                                        encoding="utf-8")
    s.log("report: picture change to panel repainted over %d changes: p50 %.0f ms, p99 %.0f ms; "
          "of which the wait for the 500 ms gate p50 %.0f ms, frame taken to panel p50 %.0f ms "
          "p99 %.0f ms (recognition p50 %.1f ms, to the node %.1f ms, node to screen %.1f ms)" % (
              len(samples), summary["total"]["p50_ms"], summary["total"]["p99_ms"],
              summary["gate_wait"]["p50_ms"], summary["taken_to_shown"]["p50_ms"],
              summary["taken_to_shown"]["p99_ms"], summary["recognition"]["p50_ms"],
              summary["to_node"]["p50_ms"], summary["node_to_shown"]["p50_ms"]))
    # What the road must keep, whatever the machine's speed: each change reached the panel, and
    # only through a frame taken after it.
    s.check(all(x["taken"] <= x["observed"] <= x["shown"] for x in samples),
            "every change reached the node before the panel showed it")
    s.check(all(x["changed"] <= x["shown"] for x in samples),
            "the panel changed only after the picture did")
