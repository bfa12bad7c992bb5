#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/error.h"

namespace vantorel::protocol {

struct RuntimeRules;

// Protocol versions this build speaks to the tracking service.
struct Versions {
  std::uint32_t version = 0;
  std::uint32_t observation_encoding_version = 0;

  friend bool operator==(const Versions&, const Versions&) = default;
};

// The release of the shared rules table.
struct Release {
  std::string identity;
  std::string artifact_digest;

  friend bool operator==(const Release&, const Release&) = default;
};

struct DetectorRelease {
  std::string manifest_digest;

  friend bool operator==(const DetectorRelease&, const DetectorRelease&) = default;
};

// How AI-profile digests are formed and which AI rule switches exist per rules kind.
struct AiDigest {
  std::string domain;
  std::string disabled_marker;
  std::unordered_map<std::string, std::vector<std::string>> rule_field_order;

  friend bool operator==(const AiDigest&, const AiDigest&) = default;
};

struct Rules {
  std::uint32_t player_count = 0;
  std::uint32_t hand_count = 0;
  std::uint32_t bottom_count = 0;
  // One count per card kind (3 .. 2, small joker, big joker); 15 in every shipped profile.
  std::vector<std::uint32_t> card_counts;

  friend bool operator==(const Rules&, const Rules&) = default;
};

struct ProfileAi {
  // "none", "dou_dizhu" or "pao_de_kuai" in the registry; empty for custom profiles.
  std::string rules_kind;

  friend bool operator==(const ProfileAi&, const ProfileAi&) = default;
};

// One game variant as the tracking service knows it.
struct Profile {
  std::string game_code;
  std::string variant_code;
  std::string identity;
  std::string expected_runtime_digest;
  Rules rules;
  ProfileAi ai;

  // A deep copy of every field.
  [[nodiscard]] Profile clone() const { return *this; }

  // True when the registry lists AI rule fields for this profile's rules kind.
  [[nodiscard]] bool ai_supported() const;

  // The rules as the service receives them, with the registry's detector manifest digest.
  [[nodiscard]] RuntimeRules runtime_rules() const;

  friend bool operator==(const Profile&, const Profile&) = default;
};

struct Registry {
  Versions protocol;
  Release release;
  DetectorRelease detector_release;
  AiDigest ai_digest;
  std::vector<Profile> profiles;

  // The first profile, in document order, whose identity equals `identity` byte for byte.
  [[nodiscard]] const Profile* find_profile(std::string_view identity) const;
};

// Reads a registry document. Errors name the record that was expected ("struct Profile", ...).
Result<Registry> parse_registry(std::string_view text);

// The process-wide registry, parsed from the embedded document on the first call from any thread.
// A document that does not parse is a fault of the build: the program stops with
// "embedded realtime registry" and the reader's error on standard error.
const Registry& registry();

// parse_registry for a document the program cannot run without: on failure prints
// "embedded realtime registry: <error>" to standard error and aborts.
Registry parse_registry_or_abort(std::string_view text);

// How many times the embedded document has been parsed in this process (0 or 1).
std::size_t registry_parse_count();

// The embedded registry document, exactly as stored.
std::string_view registry_document();

// The domain text of custom-profile digests: configuration data embedded beside the registry
// document, checked on first use to be 39 bytes of lower-case ASCII (otherwise the program stops,
// as for a broken registry).
std::string_view custom_profile_domain();

}  // namespace vantorel::protocol
