"""The real vantorel executable, started the way a user starts it: from a folder of the user's own,
with a home, XDG folders and LOCALAPPDATA of the scenario's own, the deployment settings in the
user's deployment file (or in the environment) pointing at the fake services, and the detector
model installed beside the program (the system build's deployment).

    done = s.vantorel.run("--build-info")                  # one-shot: exit code and output
    app = s.vantorel.start("--target", "斗地主")            # runs until the scenario ends it
    app.wait(20)

Options of `start` and `run`:
    deployment   "file" (default: $XDG_CONFIG_HOME/vantorel/deployment.conf, mode 600), "env"
                 (the same settings as environment variables) or None (no settings at all)
    model        None (the installed model), "none" (no model file at all) or a path
    animations   False by default (VANTOREL_ANIMATIONS=0, so that screenshots are stable)
    env          more environment variables (a value of None removes one)
    tray         (start only) the tray host on the desktop: "auto" (the XEmbed host for a normal
                 start, none for --build-info and --inspect-image), "xembed", "sni" or None
"""

import os

from .errors import ScenarioFailure
from .processes import Process


# The command-line modes that print one result and open no window.
ONE_SHOT = ("--build-info", "--inspect-image")


class Completed:
    def __init__(self, code, stdout, stderr):
        self.code, self.stdout, self.stderr = code, stdout, stderr

    def __repr__(self):
        return "<exit %s, stdout %r, stderr %r>" % (self.code, self.stdout[-300:],
                                                    self.stderr[-300:])


class Vantorel:
    def __init__(self, scenario):
        self.scenario = scenario
        self.path = scenario.harness["vantorel"]
        self.started = []

    def deployment_settings(self):
        s = self.scenario
        settings = {"VANTOREL_CREDENTIAL_SERVICE": s.credential_service}
        if s.running_fakes is not None:
            settings["VANTOREL_API_ORIGIN"] = s.running_fakes.origin
            settings["VANTOREL_PAYLOAD_KEY"] = s.running_fakes.payload_key
            settings["VANTOREL_PAYLOAD_IV"] = s.running_fakes.payload_iv
        return settings

    def environment(self, deployment="file", model=None, animations=False, env=None):
        s = self.scenario
        environment = s.base_environment()
        settings = self.deployment_settings()
        if deployment == "file":
            folder = s.xdg_config / "vantorel"
            folder.mkdir(parents=True, exist_ok=True)
            path = folder / "deployment.conf"
            path.write_text("# Written by the scenario for the fake services.\n" +
                            "".join("%s=%s\n" % kv for kv in settings.items()), encoding="utf-8")
            os.chmod(path, 0o600)
        elif deployment == "env":
            environment.update(settings)
        if s.running_fakes is not None and s.running_fakes.ca_file:
            environment["SSL_CERT_FILE"] = s.running_fakes.ca_file
        if model == "none":
            environment["VANTOREL_DETECTOR_MODEL"] = str(s.tmp / "no-model-here.onnx")
        elif model is not None:
            environment["VANTOREL_DETECTOR_MODEL"] = str(model)
        if not animations:
            environment["VANTOREL_ANIMATIONS"] = "0"
        # A sanitizer build of the program: any leak or error ends it with a failing code (which
        # the scenarios check), except fontconfig's cache, kept for the process's lifetime.
        suppressions = s.tmp / "lsan.supp"
        if not suppressions.exists():
            suppressions.write_text("leak:libfontconfig.so\n", encoding="utf-8")
        environment["ASAN_OPTIONS"] = "detect_leaks=1:abort_on_error=1"
        environment["LSAN_OPTIONS"] = "suppressions=%s:print_suppressions=0" % suppressions
        environment["UBSAN_OPTIONS"] = "print_stacktrace=1:halt_on_error=1"
        for key, value in (env or {}).items():
            if value is None:
                environment.pop(key, None)
            else:
                environment[key] = value
        return environment

    def start(self, *args, name=None, tray="auto", **options):
        """`tray`: the tray host a normal start finds on the desktop ("auto": the XEmbed host,
        but none for the one-shot modes), "xembed", "sni" or None."""
        if tray == "auto":
            tray = None if any(a in ONE_SHOT for a in map(str, args)) else "xembed"
        if tray is not None:
            self.scenario.tray(tray)
        name = name or ("vantorel" if not self.started else "vantorel-%d" % (len(self.started) + 1))
        process = Process(name, [self.path] + [str(a) for a in args],
                          env=self.environment(**options), cwd=self.scenario.work,
                          out_dir=self.scenario.out)
        self.started.append(process)
        self.scenario.log("started %s %s (pid %d)" % (name, " ".join(map(str, args)), process.pid))
        return process

    def run(self, *args, timeout=60, **options):
        """Runs a one-shot start to its end; a start still running after `timeout` fails."""
        process = self.start(*args, **options)
        code = process.wait(timeout)
        if code is None:
            process.stop()
            raise ScenarioFailure("vantorel %s still ran after %g s" % (" ".join(args), timeout))
        return Completed(code, process.stdout(), process.stderr())

    def close(self):
        for process in self.started:
            process.stop()
