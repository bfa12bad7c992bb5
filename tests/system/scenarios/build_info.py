"""--build-info prints the build's version as one JSON line, opens no window and writes nothing."""

import json


def run(s):
    before = s.desktop.stacking()
    done = s.vantorel.run("--build-info")
    s.check_equal(done.code, 0, "exit code")
    expected = json.dumps({"version": s.harness["version"],
                           "version_code": s.harness["version_code"]}, separators=(",", ":"))
    s.check_equal(done.stdout, expected + "\n", "the one line on standard output")
    s.check_equal(done.stderr, "", "standard error")
    s.check_equal(s.desktop.stacking(), before, "the windows on the screen")
    s.check_equal(sorted(p.name for p in s.localappdata.rglob("*")), [],
                  "files written under LOCALAPPDATA")
