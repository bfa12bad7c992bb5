"""A line-by-line conversation with a helper process: commands on its standard input, answers read
from the file its standard output goes to. Every wait is bounded."""

import time

from .errors import ScenarioFailure


class LineChannel:
    def __init__(self, process):
        self.process = process
        self._seen = 0  # answer lines already handed out

    def lines(self):
        return self.process.stdout().splitlines()

    def send(self, line):
        self.process.popen.stdin.write((line + "\n").encode("utf-8"))
        self.process.popen.stdin.flush()

    def next_line(self, timeout, what):
        """The next line the process writes, waiting at most `timeout` seconds."""
        deadline = time.monotonic() + timeout
        while True:
            lines = self.lines()
            if len(lines) > self._seen:
                self._seen += 1
                return lines[self._seen - 1]
            if not self.process.running():
                raise ScenarioFailure("%s: %s ended (exit %s) before answering; its errors:\n%s" % (
                    what, self.process.name, self.process.returncode,
                    self.process.stderr()[-2000:]))
            if time.monotonic() > deadline:
                raise ScenarioFailure("%s: no answer from %s within %g s" % (
                    what, self.process.name, timeout))
            time.sleep(0.02)

    def ask(self, line, timeout=20):
        self.send(line)
        return self.next_line(timeout, "command %r" % line)

    def close(self):
        try:
            self.process.popen.stdin.close()
        except (BrokenPipeError, OSError):
            pass
