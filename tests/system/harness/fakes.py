"""The standalone fake services (vantorel_fake_services) as a scenario drives them: started with
a configuration, their ports and origin read from the ports file, their JSON-lines log followed
while they run, and their control commands sent on standard input.

    fakes = s.fakes({"nodes": {"advice": {...}}})
    fakes.wait_for("login", lambda line: get(line, "note.accepted"))
    fakes.command("drop")                       # "ok 1"
    mark = fakes.mark("before the reset")       # later waits may start after this line
    fakes.wait_for("new_round", after=mark)

Every wait ends after its time-out with a ScenarioFailure that shows the last log lines."""

import json
import subprocess
import time

from .errors import ScenarioFailure
from .lines import LineChannel
from .processes import Process

# The fake's test payload key and IV (bytes 0x00..0x1f and 0xf0..0xff), used when the
# configuration names none.
TEST_PAYLOAD_KEY = bytes(range(32)).hex()
TEST_PAYLOAD_IV = bytes(range(0xF0, 0x100)).hex()


def get(line, path, default=None):
    """The member at a dotted path of a log line ("note.accepted", "reply.code")."""
    value = line
    for part in path.split("."):
        if not isinstance(value, dict) or part not in value:
            return default
        value = value[part]
    return value


class FakeServices:
    def __init__(self, scenario, config=None, https=False):
        self.scenario = scenario
        config = dict(config or {})
        if https:
            config["https"] = True
        self.payload_key = config.get("payload_key", TEST_PAYLOAD_KEY)
        self.payload_iv = config.get("payload_iv", TEST_PAYLOAD_IV)
        config_path = scenario.out / "fakes-config.json"
        config_path.write_text(json.dumps(config, ensure_ascii=False, indent=2), encoding="utf-8")
        ports_path = scenario.tmp / "fakes-ports.json"
        self.log_path = scenario.out / "fakes.jsonl"
        self.process = Process(
            "fakes", [scenario.harness["fake_services"], "--config", config_path, "--ports-file",
                      ports_path, "--log", self.log_path],
            env=scenario.base_environment(), cwd=scenario.tmp, out_dir=scenario.out,
            stdin=subprocess.PIPE)
        self.channel = LineChannel(self.process)
        deadline = time.monotonic() + 20
        while not ports_path.exists():
            if not self.process.running():
                raise ScenarioFailure("the fake services did not start (exit %s):\n%s" % (
                    self.process.returncode, self.process.stderr()[-2000:]))
            if time.monotonic() > deadline:
                raise ScenarioFailure("the fake services wrote no ports file within 20 s")
            time.sleep(0.02)
        self.ports = json.loads(ports_path.read_text(encoding="utf-8"))
        self.origin = self.ports["api_origin"]
        self.ca_file = self.ports.get("ca_file")
        nodes = ", ".join("%s:%d" % (n["server_id"], n["port"]) for n in self.ports["nodes"])
        scenario.log("fake services at %s, nodes %s" % (self.origin, nodes))

    # ---- the log ------------------------------------------------------------------------------

    def lines(self):
        out = []
        try:
            text = self.log_path.read_text(encoding="utf-8")
        except FileNotFoundError:
            return out
        for raw in text.splitlines():
            try:
                out.append(json.loads(raw))
            except ValueError:
                pass  # the line being written
        return out

    def events(self, event, source=None, after=0):
        return [l for l in self.lines() if l.get("event") == event and l["n"] > after and
                (source is None or l.get("source") == source)]

    def wait_for(self, event, match=None, source=None, after=0, timeout=20, **fields):
        """The first log line after line number `after` of that event whose top-level members
        equal `fields` and that `match` (a function of the line) accepts."""
        deadline = time.monotonic() + timeout
        while True:
            for line in self.events(event, source, after):
                if (all(line.get(k) == v for k, v in fields.items()) and
                        (match is None or match(line))):
                    return line
            if not self.process.running():
                raise ScenarioFailure("waiting for %r: the fake services ended (exit %s)" % (
                    event, self.process.returncode))
            if time.monotonic() > deadline:
                tail = "\n".join(json.dumps(l, ensure_ascii=False)[:300]
                                 for l in self.lines()[-15:])
                raise ScenarioFailure("no %r line%s in the fake services' log within %g s; its "
                                      "last lines:\n%s" % (event, " matching " + repr(fields)
                                                           if fields else "", timeout, tail))
            time.sleep(0.05)

    # ---- control -----------------------------------------------------------------------------

    def command(self, line, timeout=20):
        """Sends one control command and returns its answer ("ok", "ok 2", "error ...")."""
        answer = self.channel.ask(line, timeout)
        self.scenario.log("fakes: %s -> %s" % (line, answer))
        return answer

    def send(self, name, argument):
        """A command with a JSON argument: send("snapshot", {"mode": "fixed", ...})."""
        return self.command(name + " " + json.dumps(argument, ensure_ascii=False))

    def mark(self, text):
        """Writes a mark into the log and returns its line number, for `after=`."""
        self.command("mark " + text)
        return self.wait_for("mark", source="control", match=lambda l: l.get("args") == text)["n"]

    def stop(self):
        if not self.process.running():
            return
        try:
            self.channel.ask("stop", timeout=10)
        except ScenarioFailure:
            pass
        self.channel.close()
        if self.process.wait(10) is None:
            self.process.stop()

    def close(self):
        self.stop()
        self.process.stop()
