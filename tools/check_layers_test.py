#!/usr/bin/env python3
"""Checks that check_layers.py refuses includes across the layer rules and accepts allowed ones."""
import pathlib
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import check_layers  # noqa: E402

CASES = [
    # (file, line, expected problem?)
    ("src/base/a.cpp", '#include "platform/window.h"', True),
    ("src/base/a.cpp", '#include "base/error.h"', False),
    ("src/ui/a.cpp", '#include "control/api_client.h"', True),
    ("src/ui/a.cpp", '#include "platform/window.h"', False),
    ("src/prefs/a.cpp", '#include "protocol/registry.h"', False),
    ("src/detector/a.cpp", '#include "ui/app.h"', True),
    ("src/console/a.cpp", '#include "panel/panel.h"', False),
    ("src/console/a.cpp", '#include "startup/options.h"', True),
    ("src/startup/a.cpp", '#include "console/console.h"', False),
    ("native/inference_bridge/a.cpp", '#include "ui/app.h"', True),
    ("src/capture/a.cpp", "#include <X11/Xlib.h>", True),
    ("src/platform/linux/a.cpp", "#include <X11/Xlib.h>", False),
    ("src/platform/a.h", "#include <X11/Xlib.h>", True),
    ("src/detector/a.cpp", "#include <QImage>", True),
    ("src/ui/a.cpp", "#include <QtGui/QImage>", False),
    ("src/startup/a.cpp", "#include <QApplication>", False),
    ("src/base/a.cpp", "#include <nlohmann/json.hpp>", False),
    ("src/unknownfolder/a.cpp", '#include "base/error.h"', True),
]


def main():
    failures = 0
    for rel, line, expect_problem in CASES:
        with tempfile.TemporaryDirectory() as root:
            path = pathlib.Path(root, rel)
            path.parent.mkdir(parents=True)
            path.write_text(line + "\n", encoding="utf-8")
            problems = check_layers.check(pathlib.Path(root))
            if bool(problems) != expect_problem:
                failures += 1
                print(f"FAIL {rel}: {line!r}: expected {'a problem' if expect_problem else 'clean'}, got {problems}")
    if failures:
        print(f"check_layers_test: {failures} case(s) failed")
        return 1
    print("check_layers_test: all cases behave")
    return 0


if __name__ == "__main__":
    sys.exit(main())
