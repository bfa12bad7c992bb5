"""What a scenario is given: `run(s)` receives a Scenario, which owns everything the scenario
starts and a folder of its own for what a person looks at afterwards.

    s.out            build/system/system_runs/<scenario>/ (emptied at the start): scenario.log,
                     result.txt, shots/NN-<name>.png, every process's .out/.err, fakes.jsonl
    s.tmp            a private temporary folder: home/, config/, data/, cache/, localappdata/,
                     tmp/, work/ (the folder vantorel starts in), pictures/
    s.log(text)      a line in scenario.log (and on the runner's output)
    s.check(ok, what)               records a failed check and goes on
    s.check_equal(actual, expected, what)
    s.require(ok, what)             stops the scenario when it fails
    s.wait_until(fn, what, timeout=20)  polls fn until it gives a true value, returns it
    s.fakes(config)  starts the fake services (once); later vantorel starts point at them
    s.vantorel       .run(*args) / .start(*args): see program.py
    s.desktop        windows, screenshots, input: see desktop.py
    s.tray(kind)     a tray host: see tray.py
    s.game_window(title, ...)  a window of another process standing in for the game's: see
                     game_window.py
    s.start_process(name, argv)  any other helper program, ended with the scenario
    s.keyring        the stored login: see keyring.py
    s.shot(name, window=None, box=None)  a screenshot into shots/, returned as a Shot
    s.look(window=None, box=None)        what the screen shows now, as a png.Picture (for waits)
    s.picture(name, picture)             a png.Picture written under pictures/, its path
    s.prefs()        prefs.json as the program last saved it, or None
"""

import json
import os
import shutil
import tempfile
import time
from pathlib import Path

from . import png
from .desktop import Desktop
from .errors import ScenarioFailure
from .fakes import FakeServices
from .game_window import GameWindow
from .keyring import Keyring
from .program import Vantorel
from .processes import Process
from .tray import start_tray

# Variables of the runner's own environment that must not reach the program: the scenario sets
# what it means to set.
_PRIVATE_PREFIXES = ("VANTOREL_", "QT_", "SSL_CERT_")


class Shot:
    def __init__(self, path, box):
        self.path = Path(path)
        self.box = box
        self._picture = None

    @property
    def picture(self):
        if self._picture is None:
            self._picture = png.read(self.path)
        return self._picture


class Scenario:
    def __init__(self, name, harness, out):
        self.name = name
        self.harness = harness
        self.out = Path(out)
        if self.out.exists():
            shutil.rmtree(self.out)
        (self.out / "shots").mkdir(parents=True)
        self.shots = self.out / "shots"
        self.tmp = Path(tempfile.mkdtemp(prefix="vantorel-scenario-%s-" % name))
        self.home = self.tmp / "home"
        self.xdg_config = self.tmp / "config"
        self.xdg_data = self.tmp / "data"
        self.xdg_cache = self.tmp / "cache"
        self.localappdata = self.tmp / "localappdata"
        self.tmpdir = self.tmp / "tmp"
        self.work = self.tmp / "work"
        for folder in (self.home, self.xdg_config, self.xdg_data, self.xdg_cache,
                       self.localappdata, self.tmpdir, self.work, self.tmp / "pictures"):
            folder.mkdir(parents=True)
        self.credential_service = "app.vantorel.scenario." + name
        self.failures = []
        self.checks = 0
        self._log = open(self.out / "scenario.log", "w", encoding="utf-8")
        self._started = time.monotonic()
        self._shot_count = 0
        self.running_fakes = None
        self.trays = []
        self.games = []
        self.game_windows = 0
        self.helpers = []
        self.desktop = Desktop(self)
        self.vantorel = Vantorel(self)
        self.keyring = Keyring(self, self.credential_service)

    # ---- environment --------------------------------------------------------------------------

    def base_environment(self):
        """The environment of every process the scenario starts: the runner's display and
        session bus, and the scenario's own folders."""
        env = {k: v for k, v in os.environ.items() if not k.startswith(_PRIVATE_PREFIXES)}
        env.update({
            "HOME": str(self.home),
            "XDG_CONFIG_HOME": str(self.xdg_config),
            "XDG_DATA_HOME": str(self.xdg_data),
            "XDG_CACHE_HOME": str(self.xdg_cache),
            "LOCALAPPDATA": str(self.localappdata),
            "TMPDIR": str(self.tmpdir),
            "TEMP": str(self.tmpdir),
            "LANG": "C.UTF-8",
            "LC_ALL": "C.UTF-8",
            "QT_QPA_PLATFORM": "xcb",
        })
        return env

    # ---- reporting ----------------------------------------------------------------------------

    def log(self, text):
        line = "[%7.2fs] %s" % (time.monotonic() - self._started, text)
        print(line, flush=True)
        self._log.write(line + "\n")
        self._log.flush()

    def check(self, ok, what):
        self.checks += 1
        if ok:
            self.log("ok: " + what)
        else:
            self.failures.append(what)
            self.log("FAILED: " + what)
        return bool(ok)

    def check_equal(self, actual, expected, what):
        return self.check(actual == expected,
                          "%s (got %r, expected %r)" % (what, actual, expected)
                          if actual != expected else what)

    def require(self, ok, what):
        if not self.check(ok, what):
            raise ScenarioFailure(what)

    def wait_until(self, fn, what, timeout=20, interval=0.05):
        deadline = time.monotonic() + timeout
        last = None
        while True:
            last = fn()
            if last:
                return last
            if time.monotonic() > deadline:
                raise ScenarioFailure("%s: not within %g s (last: %r)" % (what, timeout, last))
            time.sleep(interval)

    # ---- parts --------------------------------------------------------------------------------

    def fakes(self, config=None, https=False):
        if self.running_fakes is None:
            self.running_fakes = FakeServices(self, config, https)
        return self.running_fakes

    def tray(self, kind="xembed"):
        for tray in self.trays:
            if tray.kind == kind:
                return tray
        tray = start_tray(self, kind)
        self.trays.append(tray)
        return tray

    def game_window(self, title, **options):
        game = GameWindow(self, title, **options)
        self.games.append(game)
        return game

    def start_process(self, name, argv, stdin=None):
        process = Process(name, argv, env=self.base_environment(), cwd=self.tmp, out_dir=self.out,
                          stdin=stdin)
        self.helpers.append(process)
        return process

    def shot(self, name, window=None, box=None, client=False):
        """What the screen shows of a window (its frame, or only its client area), a box, or
        the whole screen, as shots/NN-<name>.png."""
        self._shot_count += 1
        path = self.shots / ("%02d-%s.png" % (self._shot_count, name))
        if window is not None:
            box = window.client if client else window.frame_box
        self.desktop.screenshot(path, box)
        self.log("screenshot %s" % path.name)
        return Shot(path, box)

    def look(self, window=None, box=None, client=False):
        """What the screen shows now, as a png.Picture, without keeping a file: for waiting until
        something is shown (keep the final look with `shot`)."""
        if window is not None:
            box = window.client if client else window.frame_box
        path = self.tmp / "look.png"
        self.desktop.screenshot(path, box)
        return png.read(path)

    def picture(self, name, picture):
        path = self.tmp / "pictures" / name
        png.write(path, picture)
        return path

    def prefs(self):
        path = self.localappdata / "Vantorel" / "prefs.json"
        if not path.exists():
            return None
        return json.loads(path.read_text(encoding="utf-8"))

    # ---- the end ------------------------------------------------------------------------------

    def close(self):
        """Ends everything the scenario started, newest first, and keeps the logs."""
        self.vantorel.close()
        for helper in reversed(self.helpers):
            helper.stop(grace=1)
        for game in reversed(self.games):
            game.close()
        for tray in reversed(self.trays):
            tray.close()
        if self.running_fakes is not None:
            self.running_fakes.close()
        try:
            self.keyring.clear()
        except ScenarioFailure as failure:
            self.log("keyring not cleared: %s" % failure)
        shutil.rmtree(self.tmp, ignore_errors=True)

    def finish(self):
        result = "passed" if not self.failures else "FAILED"
        summary = "%s: %s, %d checks, %d failed" % (self.name, result, self.checks,
                                                   len(self.failures))
        self.log(summary)
        with open(self.out / "result.txt", "w", encoding="utf-8") as out:
            out.write(summary + "\n" + "".join("  - %s\n" % f for f in self.failures))
        self._log.close()
        return not self.failures
