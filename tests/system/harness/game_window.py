"""A stand-in for the game's window: a window of another process (tests/support/x_test_client)
with the title, size and colour a scenario asks for, which it then destroys, hides, iconifies,
resizes or renames as the game would.

    game = s.game_window("斗地主 · 微信小游戏", size=(960, 540), solid="1f7a45")
    game.window                 # the desktop's Window for it
    game.command("resize 800x450")
    game.command("destroy")

The client's options and commands are listed in tests/support/x_test_client."""

import subprocess
import time

from .errors import ScenarioFailure
from .lines import LineChannel
from .processes import Process


class GameWindow:
    def __init__(self, scenario, title, size=(960, 540), solid=None, position=None, extra=()):
        self.scenario = scenario
        argv = [scenario.harness["x_test_client"], "--title", title, "--size", "%dx%d" % size]
        if solid is not None:
            argv += ["--solid", solid]
        if position is not None:
            argv += ["--position", "%d,%d" % position]
        argv += list(extra)
        scenario.game_windows += 1
        self.process = Process("game-window-%d" % scenario.game_windows, argv,
                               env=scenario.base_environment(), cwd=scenario.tmp,
                               out_dir=scenario.out, stdin=subprocess.PIPE)
        self.channel = LineChannel(self.process)
        first = self.channel.next_line(30, "the game window's start")
        if not first.startswith("window "):
            raise ScenarioFailure("the game window did not open: %r" % first)
        self.id = "0x%x" % int(first.split()[1])
        self.title = title

    @property
    def window(self):
        """The desktop's current view of this window."""
        for w in self.scenario.desktop.windows():
            if w.id == self.id:
                return w
        raise ScenarioFailure("the game window %s is not on the screen" % self.id)

    def command(self, line, timeout=30):
        answer = self.channel.ask(line, timeout)
        if answer != "ok":
            raise ScenarioFailure("game window: %r answered %r" % (line, answer))

    def repaint(self, colour):
        """Paints the whole window in one colour ("rrggbb"); returns the monotonic time (seconds)
        once the server has drawn it."""
        self.command("solid " + colour)
        return time.monotonic()

    def close(self):
        if self.process.running():
            try:
                self.channel.send("exit")
            except OSError:
                pass
            self.channel.close()
            self.process.wait(5)
        self.process.stop(grace=1)
