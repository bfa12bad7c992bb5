"""Processes a scenario starts: each in a process group of its own, with its output in the
scenario's folder, ended as a group at the end (so that what it started itself, such as the sample
viewer, ends with it).

The runner also makes itself a subreaper: a program that leaves a child behind when it exits hands
that child to the runner, which ends and reaps it instead of leaving it to the system."""

import ctypes
import os
import signal
import subprocess
import time

PR_SET_CHILD_SUBREAPER = 36

# Pids of the processes started here: Popen reaps those itself (reaping one behind its back would
# lose its exit status), the rest are orphans handed to the runner.
_tracked = set()


def become_subreaper():
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        raise OSError(ctypes.get_errno(), "prctl(PR_SET_CHILD_SUBREAPER)")


class Process:
    """One started program. `out_path` and `err_path` hold what it wrote."""

    def __init__(self, name, argv, env, cwd, out_dir, stdin=None):
        self.name = name
        self.argv = [str(a) for a in argv]
        self.out_path = out_dir / (name + ".out")
        self.err_path = out_dir / (name + ".err")
        self._out = open(self.out_path, "wb")
        self._err = open(self.err_path, "wb")
        self.popen = subprocess.Popen(self.argv, env=env, cwd=str(cwd), stdin=stdin,
                                      stdout=self._out, stderr=self._err,
                                      start_new_session=True)
        self.pid = self.popen.pid
        self.pgid = self.pid
        _tracked.add(self.pid)

    def running(self):
        return self.popen.poll() is None

    def wait(self, timeout):
        """The exit code, or None when it is still running after `timeout` seconds."""
        try:
            return self.popen.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None

    @property
    def returncode(self):
        return self.popen.returncode

    def stdout(self):
        self._out.flush()
        return self.out_path.read_bytes().decode("utf-8", errors="replace")

    def stderr(self):
        self._err.flush()
        return self.err_path.read_bytes().decode("utf-8", errors="replace")

    def stop(self, grace=5.0):
        """Ends the process group: SIGTERM, then SIGKILL after `grace` seconds."""
        for sig, wait in ((signal.SIGTERM, grace), (signal.SIGKILL, 5.0)):
            try:
                os.killpg(self.pgid, sig)
            except ProcessLookupError:
                break
            deadline = time.monotonic() + wait
            while time.monotonic() < deadline and _group_alive(self.pgid):
                # An ended member stays in its group until it is reaped: the leader by Popen,
                # orphans handed to the runner here.
                self.popen.poll()
                reap_children()
                time.sleep(0.02)
            if not _group_alive(self.pgid):
                break
        self.wait(5)
        for stream in (self._out, self._err):
            stream.close()


def _group_alive(pgid):
    try:
        os.killpg(pgid, 0)
        return True
    except ProcessLookupError:
        return False
    except PermissionError:
        return True


def reap_children():
    """Reaps the orphans handed to the runner that have ended."""
    for pid in children_of(os.getpid()):
        if pid in _tracked:
            continue
        try:
            os.waitpid(pid, os.WNOHANG)
        except ChildProcessError:
            pass


def children_of(pid):
    """Pids whose parent is `pid`, from /proc."""
    out = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[1]) == pid:
            out.append(int(entry))
    return out


def end_strays():
    """Ends whatever is left among the runner's children (orphans handed to it included)."""
    for pid in children_of(os.getpid()):
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    deadline = time.monotonic() + 5
    while time.monotonic() < deadline:
        left = [pid for pid in children_of(os.getpid()) if pid not in _tracked]
        if not left:
            break
        reap_children()
        time.sleep(0.05)
