"""The stored login in the session's keyring, read and written with secret-tool as another program
would: one entry per API origin, attributes "service" (the credential service name) and "user"
(the origin text), in the program's schema "app.vantorel.Credential" (libsecret keeps it as the
attribute "xdg:schema", and the program looks only at entries of its schema)."""

import subprocess

from .errors import ScenarioFailure

SCHEMA = "app.vantorel.Credential"


class Keyring:
    def __init__(self, scenario, service):
        self.scenario = scenario
        self.service = service

    def _run(self, args, secret=None):
        try:
            return subprocess.run(["secret-tool"] + args, input=secret, capture_output=True,
                                  timeout=20, env=self.scenario.base_environment())
        except subprocess.TimeoutExpired:
            raise ScenarioFailure("secret-tool %s: no answer within 20 s" % args[0])

    def lookup(self, origin):
        """The stored session id for the origin, or None."""
        done = self._run(["lookup", "service", self.service, "user", origin])
        if done.returncode != 0:
            return None
        return done.stdout.decode("utf-8")

    def store(self, origin, session_id):
        """Stores a login as the program itself does: as if an earlier run had signed in."""
        done = self._run(["store", "--label", "Vantorel login (scenario)", "xdg:schema", SCHEMA,
                          "service", self.service, "user", origin],
                         secret=session_id.encode("utf-8"))
        if done.returncode != 0:
            raise ScenarioFailure("secret-tool store failed: " + done.stderr.decode())

    def clear(self, origin=None):
        args = ["clear", "service", self.service]
        if origin is not None:
            args += ["user", origin]
        self._run(args)
