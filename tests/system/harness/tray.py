"""A notification-area host for the program's tray icon, as a desktop panel provides one.

    tray = s.tray()            # XEmbed: trayer docked at the top right of the screen
    tray.icons()               # the icon windows docked in it (with the pid that owns each)
    tray = s.tray("sni")       # a StatusNotifierItem host, when the build has one
    tray.ask("tooltip")        # its line commands

The XEmbed host is Debian's trayer, started as a user's session would. The StatusNotifierItem
host is the test host of tests/support (vantorel_sni_host), on the scenario's session bus."""

import subprocess
import time

from .errors import ScenarioFailure
from .lines import LineChannel
from .processes import Process


class XEmbedTray:
    kind = "xembed"

    def __init__(self, scenario):
        self.scenario = scenario
        self.process = Process(
            "trayer", ["trayer", "--edge", "top", "--align", "right", "--height", "24",
                       "--widthtype", "request", "--SetDockType", "true", "--SetPartialStrut",
                       "false"],
            env=scenario.base_environment(), cwd=scenario.tmp, out_dir=scenario.out)
        deadline = time.monotonic() + 10
        while not scenario.desktop.selection_owner("_NET_SYSTEM_TRAY_S0"):
            if not self.process.running():
                raise ScenarioFailure("trayer ended at its start:\n" + self.process.stderr())
            if time.monotonic() > deadline:
                raise ScenarioFailure("trayer did not take the tray selection within 10 s")
            time.sleep(0.05)

    def icons(self):
        """The windows docked in the tray that belong to another program, as tree entries
        (id, parent, class, pid, mapped, box)."""
        out = []
        for window in self.scenario.desktop.windows(all=True):
            if window.pid != self.process.pid:
                continue
            for child in self.scenario.desktop.tree(window.frame):
                if child["pid"] is not None and child["pid"] != self.process.pid:
                    out.append(child)
        return out

    def wait_icon(self, pid=None, timeout=20):
        deadline = time.monotonic() + timeout
        while True:
            icons = [i for i in self.icons() if i["mapped"] and (pid is None or i["pid"] == pid)]
            if icons:
                return icons[0]
            if time.monotonic() > deadline:
                raise ScenarioFailure("no icon docked in the tray within %g s" % timeout)
            time.sleep(0.1)

    def close(self):
        self.process.stop()


class SniTray:
    kind = "sni"

    def __init__(self, scenario):
        path = scenario.harness.get("sni_host")
        if not path:
            raise ScenarioFailure("this build has no StatusNotifierItem host (vantorel_sni_host)")
        self.scenario = scenario
        self.process = Process("sni-host", [path], env=scenario.base_environment(),
                               cwd=scenario.tmp, out_dir=scenario.out, stdin=subprocess.PIPE)
        self.channel = LineChannel(self.process)
        ready = self.channel.next_line(10, "the StatusNotifierItem host's start")
        if ready != "ready":
            raise ScenarioFailure("the StatusNotifierItem host said %r instead of ready" % ready)

    def ask(self, line, timeout=20):
        return self.channel.ask(line, timeout)

    def close(self):
        try:
            self.channel.send("exit")
        except OSError:
            pass
        self.channel.close()
        if self.process.wait(5) is None:
            self.process.stop()
        else:
            self.process.stop(grace=0)


def start_tray(scenario, kind):
    if kind == "xembed":
        return XEmbedTray(scenario)
    if kind == "sni":
        return SniTray(scenario)
    raise ScenarioFailure("unknown tray kind %r (xembed or sni)" % kind)
