#!/usr/bin/env python3
"""Checks that check_layers.py refuses includes and links across the layer rules and the DEPS
files, and accepts allowed ones."""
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


CAPTURE_MODULE = "vantorel_module(capture LAYER services DEPS vantorel_detector vantorel_base)\n"

# Trees of files (path -> text) and the problem expected (a piece of its text), or None for clean.
# A DEPS file is written only where a case gives one.
TREES = [
    ("include the DEPS file does not list",
     {"src/prefs/a.cpp": '#include "protocol/registry.h"\n', "src/prefs/DEPS": "src/base\n"},
     '"protocol/registry.h" is from src/protocol, which src/prefs/DEPS does not list'),
    ("include the DEPS file lists, with comments and blank lines",
     {"src/prefs/a.cpp": '#include "protocol/registry.h"\n',
      "src/prefs/DEPS": "# what prefs uses\n\nsrc/base\nsrc/protocol  # profiles\n"},
     None),
    ("nested backend header is its own module",
     {"src/capture/a.cpp": '#include "platform/linux/x11_init.h"\n',
      "src/capture/DEPS": "src/platform\n"},
     "is from src/platform/linux, which src/capture/DEPS does not list"),
    ("test-only entry allows a test",
     {"src/tracking/wire_test.cpp": '#include "vantorel/tracker/v1/client.pb.h"\n',
      "src/tracking/DEPS": "test: proto\n"},
     None),
    ("test-only entry does not allow the library",
     {"src/tracking/wire.cpp": '#include "vantorel/tracker/v1/client.pb.h"\n',
      "src/tracking/DEPS": "test: proto\n"},
     "which src/tracking/DEPS does not list"),
    ("a test may include test support",
     {"src/control/a_test.cpp": '#include "support/fake_api/fake_api.h"\n', "src/control/DEPS": ""},
     None),
    ("the library may not include test support",
     {"src/control/a.cpp": '#include "support/fake_api/fake_api.h"\n', "src/control/DEPS": ""},
     "is test support; only tests may include it"),
    ("link the DEPS file does not list",
     {"src/capture/CMakeLists.txt": CAPTURE_MODULE, "src/capture/DEPS": "src/base\n"},
     "vantorel_capture links vantorel_detector from src/detector, which src/capture/DEPS does not list"),
    ("link the DEPS file lists",
     {"src/capture/CMakeLists.txt": CAPTURE_MODULE, "src/capture/DEPS": "src/base\nsrc/detector\n"},
     None),
    ("link through a variable",
     {"src/tracking/CMakeLists.txt": "set(deps vantorel_base)\nlist(APPEND deps vantorel_control)\n"
                                     "vantorel_module(tracking LAYER services DEPS ${deps})\n",
      "src/tracking/DEPS": "src/base\n"},
     "links vantorel_control from src/control"),
    ("link inside a generator expression",
     {"src/tracking/CMakeLists.txt":
          "vantorel_module(tracking LAYER services\n  DEPS $<TARGET_NAME_IF_EXISTS:vantorel_control>)\n",
      "src/tracking/DEPS": ""},
     "links vantorel_control from src/control"),
    ("link a backend from a program of the folder",
     {"src/startup/CMakeLists.txt": "add_executable(vantorel vantorel_main.cpp)\n"
                                    "target_link_libraries(vantorel PRIVATE vantorel_platform_linux)\n",
      "src/startup/DEPS": "src/base\n"},
     "vantorel links vantorel_platform_linux from src/platform/linux"),
    ("test link needs a test entry",
     {"src/tracking/CMakeLists.txt":
          "vantorel_module(tracking LAYER services TEST_DEPS vantorel_tracker_proto)\n",
      "src/tracking/DEPS": ""},
     "which src/tracking/DEPS does not list for tests"),
    ("test link with a test entry",
     {"src/tracking/CMakeLists.txt":
          "vantorel_module(tracking LAYER services TEST_DEPS vantorel_tracker_proto)\n",
      "src/tracking/DEPS": "test: proto\n"},
     None),
    ("test link of test support",
     {"src/control/CMakeLists.txt": "vantorel_module(control LAYER services TEST_DEPS vantorel_fake_api)\n",
      "src/control/DEPS": "", "tests/support/fake_api/CMakeLists.txt": "add_library(vantorel_fake_api STATIC a.cpp)\n"},
     None),
    ("library link of test support",
     {"src/control/CMakeLists.txt": "vantorel_module(control LAYER services DEPS vantorel_fake_api)\n",
      "src/control/DEPS": "", "tests/support/fake_api/CMakeLists.txt": "add_library(vantorel_fake_api STATIC a.cpp)\n"},
     "links the test support vantorel_fake_api; only tests may"),
    ("link a helper target of another folder",
     {"src/startup/CMakeLists.txt": "vantorel_module(startup LAYER app TEST_DEPS vantorel_detector_test_models)\n",
      "src/startup/DEPS": "",
      "src/detector/CMakeLists.txt": "add_library(vantorel_detector_test_models STATIC m.cpp)\n"
                                     "vantorel_module(detector LAYER services)\n",
      "src/detector/DEPS": ""},
     "links vantorel_detector_test_models from src/detector, which src/startup/DEPS does not list for tests"),
    ("link a target no folder defines",
     {"src/ui/CMakeLists.txt": "vantorel_module(ui LAYER ui DEPS vantorel_nowhere)\n", "src/ui/DEPS": ""},
     "links vantorel_nowhere, which no folder defines"),
    ("link upwards although DEPS lists it",
     {"src/ui/CMakeLists.txt": "vantorel_module(ui LAYER ui DEPS vantorel_control)\n",
      "src/ui/DEPS": "src/control\n"},
     "ui module src/ui may not use src/control"),
    ("missing DEPS file",
     {"src/prefs/a.cpp": '#include "base/error.h"\n'},
     "src/prefs/DEPS is missing"),
    ("missing DEPS file of a module with only a CMakeLists.txt",
     {"proto/CMakeLists.txt": "add_library(vantorel_tracker_proto STATIC)\n"},
     "proto/DEPS is missing"),
    ("cycle of two",
     {"src/protocol/DEPS": "src/prefs\n", "src/prefs/DEPS": "src/protocol\n",
      "src/protocol/a.cpp": "", "src/prefs/a.cpp": ""},
     "dependency cycle among DEPS files: src/protocol -> src/prefs -> src/protocol"),
    ("cycle of three",
     {"src/detector/DEPS": "src/capture\n", "src/capture/DEPS": "src/control\n",
      "src/control/DEPS": "src/detector\n",
      "src/detector/a.cpp": "", "src/capture/a.cpp": "", "src/control/a.cpp": ""},
     "dependency cycle among DEPS files: src/detector -> src/capture -> src/control -> src/detector"),
    ("test-only entries make no cycle",
     {"native/inference_bridge/DEPS": "test: src/detector\n", "src/detector/DEPS": "native/inference_bridge\n",
      "native/inference_bridge/a.cpp": "", "src/detector/a.cpp": ""},
     None),
    ("DEPS entry against the layer table",
     {"src/base/DEPS": "src/platform\n", "src/base/a.cpp": ""},
     "src/base/DEPS:1: lists src/platform, but the base module src/base may not use src/platform"),
    ("feature module using a later one",
     {"src/board/DEPS": "src/console\n", "src/board/a.cpp": ""},
     "feature module src/board may use only the feature modules before it"),
    ("feature module using an earlier one",
     {"src/console/DEPS": "src/board\nsrc/widgets\n", "src/console/a.cpp": '#include "board/board.h"\n'},
     None),
    ("DEPS entry that is no module folder",
     {"src/ui/DEPS": "src/nowhere\n", "src/ui/a.cpp": ""},
     "'src/nowhere' is not a module folder"),
    ("module declared in another layer",
     {"src/prefs/CMakeLists.txt": "vantorel_module(prefs LAYER features)\n", "src/prefs/DEPS": ""},
     "LAYER features, but src/prefs is in the services layer"),
    ("module folder the top CMakeLists.txt does not build",
     {"CMakeLists.txt": "set(VANTOREL_MODULES\n  src/base)\n",
      "src/base/CMakeLists.txt": "vantorel_module(base LAYER base)\n", "src/base/DEPS": "",
      "src/prefs/CMakeLists.txt": "vantorel_module(prefs LAYER services)\n", "src/prefs/DEPS": ""},
     "VANTOREL_MODULES does not list src/prefs"),
    ("module list naming a folder of no layer",
     {"CMakeLists.txt": "set(VANTOREL_MODULES src/base src/console_view/widgets)\n"},
     "VANTOREL_MODULES lists src/console_view/widgets, which is not a module folder"),
]


def write_tree(root: pathlib.Path, files: dict):
    for rel, text in files.items():
        path = root / rel
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text, encoding="utf-8")


def main():
    failures = 0
    for rel, line, expect_problem in CASES:
        with tempfile.TemporaryDirectory() as root:
            files = {rel: line + "\n"}
            # The including module's DEPS lists what it includes, so that the layer table alone
            # decides these cases.
            module = check_layers.module_of_file(pathlib.PurePosixPath(rel))
            match = check_layers.INCLUDE.match(line)
            if module is not None:
                used = next((f for prefix, f in check_layers.INCLUDE_PREFIXES
                             if match.group(1) == '"' and match.group(2).startswith(prefix)), None)
                files[f"{module}/DEPS"] = f"{used}\n" if used and used != module else ""
            write_tree(pathlib.Path(root), files)
            problems = check_layers.check(pathlib.Path(root))
            if bool(problems) != expect_problem:
                failures += 1
                print(f"FAIL {rel}: {line!r}: expected {'a problem' if expect_problem else 'clean'}, got {problems}")
    for name, files, expected in TREES:
        with tempfile.TemporaryDirectory() as root:
            write_tree(pathlib.Path(root), files)
            problems = check_layers.check(pathlib.Path(root))
            if expected is None:
                good = not problems
            else:
                good = any(expected in problem for problem in problems)
            if not good:
                failures += 1
                print(f"FAIL {name}: expected {expected or 'clean'!r}, got {problems}")
    if failures:
        print(f"check_layers_test: {failures} case(s) failed")
        return 1
    print("check_layers_test: all cases behave")
    return 0


if __name__ == "__main__":
    sys.exit(main())
