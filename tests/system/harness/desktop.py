"""The X screen as a scenario sees it from outside the program, through vantorel_screen_probe:
windows with their geometry and stacking, screenshots, and input made with XTest as a user makes
it.

    viewer = s.desktop.wait_window(title="微信小游戏 · 验收样图")
    viewer.client.width                    # 960
    s.desktop.click(*viewer.client.centre)
    s.desktop.key("space")
    s.desktop.stacking()                   # window ids, bottom first
"""

import json
import subprocess
import time

from .errors import ScenarioFailure


class Box:
    def __init__(self, d):
        self.x, self.y, self.width, self.height = d["x"], d["y"], d["width"], d["height"]

    @property
    def centre(self):
        return (self.x + self.width // 2, self.y + self.height // 2)

    def contains(self, other):
        return (self.x <= other.x and self.y <= other.y and
                other.x + other.width <= self.x + self.width and
                other.y + other.height <= self.y + self.height)

    def as_tuple(self):
        return (self.x, self.y, self.width, self.height)

    def __repr__(self):
        return "%dx%d+%d+%d" % (self.width, self.height, self.x, self.y)


class Window:
    """One top-level window: `id` (the client), `frame` (the window manager's frame, or the
    client when unmanaged), `title`, `instance`, `wm_class`, `pid`, `mapped`, `client` and
    `frame_box` (Box), `types`, `states` (atom names), `stacking` (0 at the bottom)."""

    def __init__(self, d):
        self.raw = d
        self.id = d["id"]
        self.frame = d["frame"]
        self.title = d["title"]
        self.instance = d["instance"]
        self.wm_class = d["class"]
        self.pid = d["pid"]
        self.mapped = d["mapped"] and d["client_mapped"]
        self.override_redirect = d["override_redirect"]
        self.client = Box(d["client_box"])
        self.frame_box = Box(d["frame_box"])
        self.types = d["types"]
        self.states = d["states"]
        self.stacking = d["stacking"]
        self.transient_for = d["transient_for"]

    def __repr__(self):
        return "<window %s %r %s%s>" % (self.id, self.title, self.client,
                                        "" if self.mapped else " unmapped")


class Desktop:
    def __init__(self, scenario):
        self.scenario = scenario
        self.probe_path = scenario.harness["screen_probe"]

    def probe(self, *args, timeout=20):
        try:
            done = subprocess.run([self.probe_path] + [str(a) for a in args], capture_output=True,
                                  timeout=timeout, env=self.scenario.base_environment())
        except subprocess.TimeoutExpired:
            raise ScenarioFailure("screen probe %s: no answer within %g s" % (args[0], timeout))
        text = done.stdout.decode("utf-8", errors="replace").strip()
        try:
            answer = json.loads(text)
        except ValueError:
            raise ScenarioFailure("screen probe %s: %r %s" % (args[0], text, done.stderr.decode()))
        if isinstance(answer, dict) and "error" in answer:
            raise ScenarioFailure("screen probe %s: %s" % (" ".join(map(str, args)),
                                                           answer["error"]))
        return answer

    # ---- looking -------------------------------------------------------------------------------

    def windows(self, all=False):
        """Top-level windows, bottom of the stacking order first."""
        return [Window(w) for w in self.probe("windows", *(["--all"] if all else []))]

    def find(self, title=None, contains=None, pid=None, wm_class=None, mapped=True):
        out = []
        for w in self.windows():
            if title is not None and w.title != title:
                continue
            if contains is not None and contains not in w.title:
                continue
            if pid is not None and w.pid != pid:
                continue
            if wm_class is not None and w.wm_class != wm_class:
                continue
            if mapped is not None and w.mapped != mapped:
                continue
            out.append(w)
        return out

    def wait_window(self, timeout=20, **criteria):
        """The one window matching `criteria` (see `find`), once it is there and shown."""
        deadline = time.monotonic() + timeout
        while True:
            found = self.find(**criteria)
            if len(found) == 1:
                return found[0]
            if time.monotonic() > deadline:
                raise ScenarioFailure("%s window matching %r within %g s; windows now: %s" % (
                    "no" if not found else "more than one", criteria, timeout,
                    self.windows()))
            time.sleep(0.05)

    def wait_gone(self, window, timeout=20):
        deadline = time.monotonic() + timeout
        while any(w.id == window.id for w in self.windows()):
            if time.monotonic() > deadline:
                raise ScenarioFailure("%r still there after %g s" % (window, timeout))
            time.sleep(0.05)

    def stacking(self):
        """Ids of the shown windows, bottom first."""
        return [w.id for w in self.windows() if w.mapped]

    def active(self):
        return self.probe("active")["active"]

    def screen(self):
        size = self.probe("screen")
        return size["width"], size["height"]

    def selection_owner(self, selection):
        return self.probe("selection-owner", selection)["owner"]

    def tree(self, window_id):
        return self.probe("tree", window_id)

    def screenshot(self, path, box=None):
        if box is None:
            return self.probe("shot", path)
        return self.probe("shot", path, box.x, box.y, box.width, box.height)

    def watch(self, box, timeout=10):
        """Starts watching what the screen shows in `box`; returns once the probe holds the
        pixels as they are now, so that a change made after this call is one it sees. The
        returned Watch's `changed()` gives the monotonic time (seconds, as time.monotonic) of
        the first read that differed."""
        return Watch(self, box, timeout)

    # ---- acting --------------------------------------------------------------------------------

    def move(self, x, y):
        self.probe("move", x, y)

    def click(self, x, y, button=1):
        self.probe("click", x, y, button)

    def press(self, x, y, button=1):
        self.probe("down", x, y, button)

    def release(self, x, y, button=1):
        self.probe("up", x, y, button)

    def drag(self, x1, y1, x2, y2, steps=20, button=1):
        self.probe("drag", x1, y1, x2, y2, steps, button, timeout=60)

    def key(self, combination):
        """"ctrl+alt+r", "space", "Return", "shift+Tab"."""
        self.probe("key", combination)

    def type(self, text):
        self.probe("type", text, timeout=120)

    def activate(self, window):
        self.probe("activate", window.id)

    def iconify(self, window):
        self.probe("iconify", window.id)

    def close(self, window):
        """Asks the window manager to close it, as its title bar's close button does."""
        self.probe("close", window.id)


class Watch:
    def __init__(self, desktop, box, timeout):
        self.timeout = timeout
        self.process = subprocess.Popen(
            [desktop.probe_path, "watch", str(box.x), str(box.y), str(box.width), str(box.height),
             str(int(timeout * 1000))], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            env=desktop.scenario.base_environment())
        first = self.process.stdout.readline().decode("utf-8", errors="replace").strip()
        if first != "ready":
            self.process.wait(5)
            raise ScenarioFailure("screen probe watch: %r %s" % (
                first, self.process.stderr.read().decode(errors="replace")))

    def changed(self):
        try:
            out, _ = self.process.communicate(timeout=self.timeout + 10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.communicate()
            raise ScenarioFailure("screen probe watch: no answer")
        answer = json.loads(out.decode("utf-8", errors="replace").strip() or "{}")
        if "error" in answer or "changed_us" not in answer:
            raise ScenarioFailure("screen probe watch: %s" % answer.get("error", answer))
        return answer["changed_us"] / 1e6
