#!/usr/bin/python3
"""Runs one scenario of tests/system/scenarios: its `run(s)` gets a harness.Scenario, everything
it starts is ended afterwards, and the exit status says whether every check held.

    /usr/bin/python3 tests/system/run_scenario.py --harness build/system/system_harness.json \\
        tests/system/scenarios/sample_viewer.py

It needs the display and the session bus that scripts/system_test starts (run the scenarios
through it: `scripts/system_test -R sample_viewer`). A scenario has VANTOREL_SCENARIO_SECONDS
(240 by default) in all; its output stays in <build>/system_runs/<scenario>/."""

import argparse
import importlib.util
import json
import os
import signal
import sys
import traceback
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from harness import Scenario, ScenarioFailure  # noqa: E402
from harness import processes  # noqa: E402


def load(path):
    spec = importlib.util.spec_from_file_location("scenario_" + path.stem, path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    if not callable(getattr(module, "run", None)):
        raise ScenarioFailure("%s has no run(s) function" % path)
    return module


def main():
    parser = argparse.ArgumentParser(description="Runs one system scenario.")
    parser.add_argument("--harness", required=True, help="system_harness.json of the build")
    parser.add_argument("scenario", help="the scenario file")
    args = parser.parse_args()

    missing = [v for v in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS") if not os.environ.get(v)]
    if missing:
        print("run_scenario: %s not set: run the scenarios through scripts/system_test, which "
              "starts the display, the window manager and the session bus" % " and ".join(missing),
              file=sys.stderr)
        return 2
    with open(args.harness, encoding="utf-8") as source:
        harness = json.load(source)
    path = Path(args.scenario).resolve()
    seconds = int(os.environ.get("VANTOREL_SCENARIO_SECONDS", "240"))

    processes.become_subreaper()
    s = Scenario(path.stem, harness, Path(harness["runs_dir"]) / path.stem)

    def out_of_time(signum, frame):
        raise ScenarioFailure("the scenario took longer than %d s" % seconds)

    signal.signal(signal.SIGALRM, out_of_time)
    signal.alarm(seconds)
    try:
        module = load(path)
        summary = " ".join((module.__doc__ or "").strip().split("\n\n")[0].split())
        s.log("scenario %s: %s" % (path.stem, summary))
        leftovers = [w for w in s.desktop.windows() if w.mapped and not w.override_redirect]
        if leftovers:
            s.log("windows already on the screen: %s" % leftovers)
        module.run(s)
    except ScenarioFailure as failure:
        s.failures.append(str(failure))
        s.log("FAILED: %s" % failure)
    except Exception:  # a fault of the scenario itself still ends everything it started
        s.failures.append("error: " + traceback.format_exc().strip().splitlines()[-1])
        s.log(traceback.format_exc())
    finally:
        signal.alarm(0)
        try:
            s.close()
        except Exception:
            s.log("while ending the scenario's processes:\n" + traceback.format_exc())
        processes.end_strays()
    passed = s.finish()
    print("scenario output: %s" % s.out, flush=True)
    return 0 if passed else 1


if __name__ == "__main__":
    sys.exit(main())
