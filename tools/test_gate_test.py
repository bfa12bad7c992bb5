#!/usr/bin/env python3
"""Drives the test gate of scripts/lib.sh against small build folders of fake test programs.

Each folder holds one sound program and one with a fault, both registered the way our modules
register theirs (gtest_discover_tests, listing before the tests run). A program that cannot list
its tests makes ctest drop every test of its folder, so the gate must turn red instead of
finding nothing to run.
"""
import os
import pathlib
import shutil
import subprocess
import tempfile
import textwrap
import unittest

REPO = pathlib.Path(__file__).resolve().parent.parent
LIB = REPO / "scripts" / "lib.sh"

# A stand-in for a GoogleTest program: it lists two tests and runs them, with the fault chosen when
# it is compiled.
FAKE_TEST_PROGRAM = r"""
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

void* kept;

int main(int argc, char** argv) {
#ifdef FAKE_ABORT_AT_START
  abort();
#endif
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--gtest_list_tests") == 0) {
#ifdef FAKE_ABORT_AT_LISTING
      abort();
#endif
#ifdef FAKE_LEAK_AT_EXIT
      kept = malloc(16);
      kept = NULL;
#endif
      printf("Fake.\n  One\n  Two\n");
      return 0;
    }
#ifdef FAKE_FAIL_TWO
    if (strcmp(argv[i], "--gtest_filter=Fake.Two") == 0) return 1;
#endif
  }
#ifdef FAKE_NEEDS_WRAPPER
  if (getenv("FAKE_WRAPPED") == NULL) return 1;
#endif
  return 0;
}
"""

# Build folders: the fault of the second program, and extra compile options.
FOLDERS = {
    "sound": ([], []),
    "abort_at_listing": (["FAKE_ABORT_AT_LISTING"], []),
    "abort_at_start": (["FAKE_ABORT_AT_START"], []),
    "leak_at_exit": (["FAKE_LEAK_AT_EXIT"], ["-fsanitize=address", "-O0"]),
    "failing_test": (["FAKE_FAIL_TWO"], []),
    "needs_wrapper": (["FAKE_NEEDS_WRAPPER"], []),
}

UNIT = ["-LE", "display|keyring"]
SANITIZER_ENV = {"ASAN_OPTIONS": "detect_leaks=1:abort_on_error=1"}
WRAPPER = ["env", "FAKE_WRAPPED=1"]

# (name, folder, wrapper, ctest args, extra environment, passes?, text expected on stderr,
#  counts line expected)
SELECTION_CASES = [
    ("sound folder passes", "sound", [], UNIT, {}, True, None, "4 0"),
    ("abort while listing", "abort_at_listing", [], UNIT, {}, False, "could not list", None),
    ("abort at start", "abort_at_start", [], UNIT, {}, False, "could not list", None),
    ("leak at exit under the sanitizer", "leak_at_exit", [], UNIT, SANITIZER_ENV, False,
     "could not list", None),
    ("leak not looked for", "leak_at_exit", [], UNIT, {"ASAN_OPTIONS": "detect_leaks=0"}, True,
     None, "4 0"),
    ("one failing test", "failing_test", [], UNIT, {}, False, "failed", "4 1"),
    ("selection without tests", "sound", [], ["-L", "display"], {}, False, "holds no tests", None),
    ("wrapper given", "needs_wrapper", WRAPPER, UNIT, {}, True, None, "4 0"),
    ("wrapper left out", "needs_wrapper", [], UNIT, {}, False, "failed", "4 2"),
]

# ctest stand-ins that print what a broken ctest might: (name, listing, run output, text expected).
FAKE_CTEST_CASES = [
    ("listing without count", "Test project /x\n", "100% tests passed, 0 tests failed out of 2\n",
     "printed no test count"),
    ("run without result line", "Test project /x\n\nTotal Tests: 2\n", "Test project /x\n",
     "printed no result line"),
    ("run covers fewer tests than listed", "Total Tests: 3\n",
     "100% tests passed, 0 tests failed out of 2\n", "ran 2 tests but listed 3"),
]


def bash(script, *args, env=None, cwd=None):
    """Runs a bash snippet with scripts/lib.sh sourced, the way scripts/test runs it."""
    command = ["bash", "-c", f'set -euo pipefail; source "{LIB}"; {script}', "gate", *args]
    return subprocess.run(command, capture_output=True, text=True, env=env, cwd=cwd, timeout=240)


def clean_env(extra=None):
    env = {k: v for k, v in os.environ.items() if not k.startswith(("ASAN_", "UBSAN_", "LSAN_"))}
    env.update(extra or {})
    return env


class GateFixture(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="vantorel-gate-")
        root = pathlib.Path(cls.tmp.name)
        source = root / "src"
        source.mkdir()
        (source / "fake_test.c").write_text(FAKE_TEST_PROGRAM)
        top = ["cmake_minimum_required(VERSION 3.25)", "project(fake_gate C)", "enable_testing()",
               "include(GoogleTest)"]
        for folder, (definitions, options) in FOLDERS.items():
            top.append(f"add_subdirectory({folder})")
            (source / folder).mkdir()
            (source / folder / "CMakeLists.txt").write_text(textwrap.dedent(f"""\
                foreach(kind sound faulty)
                  add_executable({folder}_${{kind}} ../fake_test.c)
                  gtest_discover_tests({folder}_${{kind}} DISCOVERY_MODE PRE_TEST
                    PROPERTIES LABELS unit)
                endforeach()
                target_compile_definitions({folder}_faulty PRIVATE {' '.join(definitions) or 'FAKE_NONE'})
                target_compile_options({folder}_faulty PRIVATE {' '.join(options)})
                target_link_options({folder}_faulty PRIVATE {' '.join(options)})
                """))
        (source / "CMakeLists.txt").write_text("\n".join(top) + "\n")
        cls.build = root / "build"
        env = clean_env()
        for variable in ("CMAKE_C_COMPILER_LAUNCHER", "CMAKE_CXX_COMPILER_LAUNCHER"):
            env.pop(variable, None)
        for command in (["cmake", "-S", str(source), "-B", str(cls.build), "-G", "Ninja"],
                        ["cmake", "--build", str(cls.build)]):
            done = subprocess.run(command, capture_output=True, text=True, env=env, timeout=240)
            if done.returncode != 0:
                raise RuntimeError(f"{' '.join(command)} failed:\n{done.stdout}\n{done.stderr}")

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def run_selection(self, folder, wrapper, args, env, counts):
        return bash('run_test_selection "$@"', "fake tests", str(self.build / folder), "2",
                    str(counts), *wrapper, "--", *args, env=clean_env(env))


class SelectionTest(GateFixture):
    def test_selections(self):
        for name, folder, wrapper, args, env, passes, message, counts_line in SELECTION_CASES:
            with self.subTest(name):
                with tempfile.TemporaryDirectory() as work:
                    counts = pathlib.Path(work, "counts")
                    done = self.run_selection(folder, wrapper, args, env, counts)
                    report = f"stdout:\n{done.stdout}\nstderr:\n{done.stderr}"
                    self.assertEqual(done.returncode == 0, passes, report)
                    if message:
                        self.assertIn(message, done.stderr, report)
                    written = counts.read_text().strip() if counts.exists() else None
                    self.assertEqual(written, counts_line, report)

    def test_broken_ctest_output(self):
        for name, listing, run_output, message in FAKE_CTEST_CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as work:
                bin_dir = pathlib.Path(work, "bin")
                bin_dir.mkdir()
                (bin_dir / "listing").write_text(listing)
                (bin_dir / "run").write_text(run_output)
                fake = bin_dir / "ctest"
                fake.write_text(textwrap.dedent(f"""\
                    #!/bin/sh
                    for a in "$@"; do [ "$a" = -N ] && exec cat "{bin_dir}/listing"; done
                    exec cat "{bin_dir}/run"
                    """))
                fake.chmod(0o755)
                env = {"PATH": f"{bin_dir}:{os.environ['PATH']}"}
                done = bash('run_test_selection "$@"', "fake tests", work, "1",
                            str(pathlib.Path(work, "counts")), "--", *UNIT, env=clean_env(env))
                self.assertNotEqual(done.returncode, 0, done.stderr)
                self.assertIn(message, done.stderr)


class FuzzAndSummaryTest(unittest.TestCase):
    def test_fuzz_targets(self):
        # (name, {program name: exit status}, passes?, text expected on stderr)
        cases = [
            ("no target built", {}, False, "no fuzz target was built"),
            ("only files that are not targets", {"notes.txt": None}, False,
             "no fuzz target was built"),
            ("every target passes", {"fuzz_a": 0, "fuzz_b": 0}, True, None),
            ("one target fails", {"fuzz_a": 0, "fuzz_b": 1}, False, "fuzz target b failed"),
        ]
        for name, programs, passes, message in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as work:
                fuzzers = pathlib.Path(work, "fuzzers")
                fuzzers.mkdir()
                for program, status in programs.items():
                    path = fuzzers / program
                    if status is None:
                        path.write_text("not a program\n")
                        continue
                    path.write_text(f"#!/bin/sh\necho fuzzed\nexit {status}\n")
                    path.chmod(0o755)
                done = bash('run_fuzz_targets "$@"', str(fuzzers), str(pathlib.Path(work, "corpus")),
                            "1", env=clean_env())
                self.assertEqual(done.returncode == 0, passes, done.stdout + done.stderr)
                if message:
                    self.assertIn(message, done.stderr)
                for program, status in programs.items():
                    if status is not None:
                        corpus = pathlib.Path(work, "corpus", program.removeprefix("fuzz_"))
                        self.assertTrue(corpus.is_dir(), f"no corpus folder for {program}")

    def test_summary(self):
        # (counts file lines or None, failed flag, summary line)
        cases = [
            (["4 0", "3 1"], 1, "total: 6 passed, 1 failed"),
            (["4 0"], 0, "total: 4 passed, 0 failed"),
            # A failure no count shows (a folder that could not be listed) still counts as one.
            (None, 1, "total: 0 passed, 1 failed"),
            (["2 0"], 1, "total: 2 passed, 1 failed"),
        ]
        for lines, failed, expected in cases:
            with self.subTest(expected=expected, lines=lines), tempfile.TemporaryDirectory() as work:
                counts = pathlib.Path(work, "counts")
                if lines is not None:
                    counts.write_text("\n".join(lines) + "\n")
                done = bash('print_test_summary "$@"', str(counts), str(failed), env=clean_env())
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(done.stdout.strip(), expected)


if __name__ == "__main__":
    if shutil.which("cmake") is None or shutil.which("ctest") is None:
        raise SystemExit("test_gate_test: cmake and ctest are needed")
    unittest.main(verbosity=2)
