"""The fake services as scenarios drive them: the release channel's offer and its download over
plain HTTP, changed by a control command, every exchange in the log, commands answered."""

import hashlib
import json
import urllib.request

from harness import get

CHANNEL = "web/app-releases/v1/channels/windows/production"
INSTALLER = "a stand-in for the installer\n" * 40


def fetch(url):
    with urllib.request.urlopen(url, timeout=20) as reply:
        return reply.status, reply.read()


def run(s):
    fakes = s.fakes({"release": {
        "available": True,
        "production": {"version_code": 19, "version_name": "0.1.19", "release_notes": "修复",
                       "download_url": "/" + CHANNEL + "/download?v=19"},
        "installer_text": INSTALLER}})

    status, body = fetch(fakes.origin + CHANNEL + "?current_version_code=18")
    s.check_equal(status, 200, "the channel's status")
    envelope = json.loads(body)
    production = envelope["data"]["production"]
    s.check_equal(envelope["code"], 0, "the envelope's code (plain JSON, not encrypted)")
    s.check_equal(production["asset_sha256"], hashlib.sha256(INSTALLER.encode()).hexdigest(),
                  "the offer's digest, filled in from the installer")
    s.check_equal(production["asset_byte_size"], len(INSTALLER), "the offer's size")
    check = fakes.wait_for("release_check")
    s.check_equal(check["query"], "current_version_code=18", "the logged query")

    status, body = fetch(fakes.origin + CHANNEL + "/download?v=19")
    s.check_equal((status, body.decode()), (200, INSTALLER), "the download")
    download = fakes.wait_for("release_download")
    s.check_equal(get(download, "note.bytes"), len(INSTALLER), "the logged download size")

    mark = fakes.mark("offer withdrawn")
    s.check_equal(fakes.send("offer", {"available": False}), "ok", "the offer command")
    status, body = fetch(fakes.origin + CHANNEL + "?current_version_code=18")
    s.check_equal(json.loads(body)["data"], {"available": False, "update_required": False,
                                            "min_supported_version_code": 0, "production": None},
                  "the channel after the offer was withdrawn")
    s.check(fakes.wait_for("release_check", after=mark) is not None, "logged after the mark")

    for line, answer in [("drop", "ok 0"), ("refuse 2", "ok"), ("frobnicate", None)]:
        got = fakes.command(line)
        if answer is None:
            s.check(got.startswith("error "), "%r is refused (%s)" % (line, got))
        else:
            s.check_equal(got, answer, "the answer to %r" % line)
