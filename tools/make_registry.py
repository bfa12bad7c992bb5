#!/usr/bin/env python3
"""Writes the runtime-profile registry that the program embeds, and the custom-profile digest domain.

  tools/make_registry.py           rewrite src/protocol/runtime_profile_registry.json and
                                   src/protocol/custom_profile_domain.txt
  tools/make_registry.py --check   fail when the committed files differ from what would be written

The digest values and the two digest domains are identities agreed with the tracking service. This
repository does not have them, so they are PLACEHOLDERS of the right forms, derived from fixed labels
so that every run writes the same bytes. A deployment that talks to a real service replaces them:
either set the values in SERVICE_IDENTITIES below (the service's artifact digest, detector manifest
digest, AI digest domain, custom-profile domain and each profile's expected runtime digest) and run
this script, or edit the two files directly. The program checks only their forms.

The document is compact JSON with its keys in alphabetical order, followed by CR LF.
"""
import hashlib
import json
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
REGISTRY_PATH = ROOT / "src" / "protocol" / "runtime_profile_registry.json"
DOMAIN_PATH = ROOT / "src" / "protocol" / "custom_profile_domain.txt"

AI_DOMAIN_LENGTH = 27
CUSTOM_DOMAIN_LENGTH = 39
DIGEST_FORM = re.compile(r"^sha256:[0-9a-f]{64}$")


def placeholder_hex(label: str) -> str:
    return hashlib.sha256(("vantorel placeholder: " + label).encode("utf-8")).hexdigest()


def placeholder_digest(label: str) -> str:
    return "sha256:" + placeholder_hex(label)


def placeholder_domain(prefix: str, length: int) -> str:
    domain = prefix + placeholder_hex(prefix)[: length - len(prefix)]
    assert len(domain) == length
    return domain


def field_digest(texts) -> str:
    return "sha256:" + hashlib.sha256(b"\0".join(t.encode("utf-8") for t in texts)).hexdigest()


# Replace these with the service's values; None keeps the placeholder.
SERVICE_IDENTITIES = {
    "artifact_digest": None,
    "manifest_digest": None,
    "ai_digest_domain": None,
    "custom_profile_domain": None,
    # identity -> expected runtime digest
    "expected_runtime_digests": {},
}

RANKS_4 = [4] * 13
PROFILES = [
    # identity, players, hand, bottom, card counts, rules kind
    ("dou_dizhu/two_player", 2, 21, 3, RANKS_4 + [1, 1], "none"),
    ("dou_dizhu/three_player", 3, 17, 3, RANKS_4 + [1, 1], "dou_dizhu"),
    ("dou_dizhu/four_player", 4, 25, 8, [8] * 13 + [2, 2], "none"),
    ("pao_de_kuai/two_player_16", 2, 16, 0, [4] * 11 + [3, 1, 0, 0], "pao_de_kuai"),
    ("pao_de_kuai/two_player_15", 2, 15, 0, [4] * 10 + [3, 1, 1, 0, 0], "pao_de_kuai"),
    ("pao_de_kuai/three_player_16", 3, 16, 0, [4] * 11 + [3, 1, 0, 0], "pao_de_kuai"),
    ("pao_de_kuai/three_player_15", 3, 15, 0, [4] * 10 + [3, 1, 1, 0, 0], "pao_de_kuai"),
    ("dou_dizhu/two_player_no_34", 2, 17, 3, [0, 0] + [4] * 11 + [1, 1], "none"),
    ("dou_dizhu/three_player_no_345", 3, 13, 3, [0, 0, 0] + [4] * 10 + [1, 1], "none"),
    ("dou_dizhu/three_player_linfen", 3, 16, 4, [4] * 12 + [2, 1, 1], "none"),
]

RULE_FIELD_ORDER = {
    "dou_dizhu": ["enable_3_2", "enable_4_2"],
    "pao_de_kuai": [
        "enable_3", "enable_3_1", "enable_3_2", "enable_3_pair", "enable_aaa_bomb",
        "enable_serial_triple", "enable_serial_3_2", "enable_4_2", "enable_4_3",
        "enable_4_3_is_bomb", "enable_pass", "is_15",
    ],
}


def build():
    ids = SERVICE_IDENTITIES
    artifact = ids["artifact_digest"] or placeholder_digest("runtime-profile-registry-v2 artifact")
    manifest = ids["manifest_digest"] or placeholder_digest("detector release manifest")
    ai_domain = ids["ai_digest_domain"] or placeholder_domain("vantorel-ai-profile-", AI_DOMAIN_LENGTH)
    custom_domain = ids["custom_profile_domain"] or placeholder_domain(
        "vantorel-custom-runtime-profile-", CUSTOM_DOMAIN_LENGTH)

    for name, domain, length in (("AI digest domain", ai_domain, AI_DOMAIN_LENGTH),
                                 ("custom-profile domain", custom_domain, CUSTOM_DOMAIN_LENGTH)):
        if len(domain) != length or not re.fullmatch(r"[\x20-\x7e]*", domain) or domain.lower() != domain:
            sys.exit(f"the {name} must be {length} bytes of lower-case ASCII")

    profiles = []
    for ordinal, (identity, players, hand, bottom, counts, kind) in enumerate(PROFILES, 1):
        assert len(counts) == 15 and sum(counts) >= players * hand + bottom, identity
        game, variant = identity.split("/")
        # Placeholder rule of the service's runtime digest: domain, release, identity.
        digest = ids["expected_runtime_digests"].get(identity) or field_digest(
            [custom_domain, artifact, identity])
        profiles.append({
            "ai": {"rules_kind": kind, "supported": kind in RULE_FIELD_ORDER},
            "expected_runtime_digest": digest,
            "game_code": game,
            "identity": identity,
            "ordinal": ordinal,
            "rules": {"bottom_count": bottom, "card_counts": counts, "hand_count": hand,
                      "player_count": players},
            "variant_code": variant,
        })

    for digest in [artifact, manifest] + [p["expected_runtime_digest"] for p in profiles]:
        if not DIGEST_FORM.match(digest):
            sys.exit(f"not a digest string: {digest}")

    document = {
        "ai_digest": {"disabled_marker": "none", "domain": ai_domain,
                      "rule_field_order": RULE_FIELD_ORDER, "separator": "nul"},
        "detector_release": {"identity": "detector-release-placeholder", "manifest_digest": manifest},
        "generated": "tools/make_registry.py (placeholder identities)",
        "profiles": profiles,
        "protocol": {"observation_encoding_version": 2, "version": 2},
        "release": {"artifact_digest": artifact, "identity": "runtime-profile-registry-v2",
                    "status": "placeholder",
                    "supported_profile_identities": [p["identity"] for p in profiles]},
        "runtime_digest": {"domain": custom_domain, "fields": ["artifact_digest", "identity"],
                           "separator": "nul"},
    }
    text = json.dumps(document, ensure_ascii=False, sort_keys=True, separators=(",", ":")) + "\r\n"
    return text.encode("utf-8"), custom_domain.encode("ascii")


def main():
    registry, domain = build()
    outputs = {REGISTRY_PATH: registry, DOMAIN_PATH: domain}
    if sys.argv[1:] == ["--check"]:
        stale = [str(p.relative_to(ROOT)) for p, data in outputs.items()
                 if not p.is_file() or p.read_bytes() != data]
        if stale:
            print("out of date (run tools/make_registry.py): " + ", ".join(stale))
            return 1
        print("registry files up to date")
        return 0
    if sys.argv[1:]:
        print(__doc__)
        return 2
    for path, data in outputs.items():
        path.write_bytes(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
