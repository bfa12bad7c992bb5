/*
 * Turns the embedded registry document into typed records once and shares the result with the
 * whole process. `registry()` fetches the text, parses it through the `read_json` overloads and
 * keeps it in a static. The custom profile domain is a second embedded resource, checked on first
 * use. Bad embedded data ends the process with a message, while `parse_registry` hands its error
 * back to the caller.
 */
#include "protocol/registry.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "base/json_reader.h"
#include "vantorel_protocol_resources.h"

namespace vantorel::protocol {

// Every field of every record is required exactly once; unknown keys are skipped.
Result<void> read_json(const json::Value& v, Versions& out) {
  return json::RecordReader("Versions")
      .required("version", out.version)
      .required("observation_encoding_version", out.observation_encoding_version)
      .read(v);
}

Result<void> read_json(const json::Value& v, Release& out) {
  return json::RecordReader("Release")
      .required("identity", out.identity)
      .required("artifact_digest", out.artifact_digest)
      .read(v);
}

Result<void> read_json(const json::Value& v, DetectorRelease& out) {
  return json::RecordReader("DetectorRelease")
      .required("manifest_digest", out.manifest_digest)
      .read(v);
}

Result<void> read_json(const json::Value& v, AiDigest& out) {
  return json::RecordReader("AiDigest")
      .required("domain", out.domain)
      .required("disabled_marker", out.disabled_marker)
      .required("rule_field_order", out.rule_field_order)
      .read(v);
}

Result<void> read_json(const json::Value& v, Rules& out) {
  return json::RecordReader("Rules")
      .required("player_count", out.player_count)
      .required("hand_count", out.hand_count)
      .required("bottom_count", out.bottom_count)
      .required("card_counts", out.card_counts)
      .read(v);
}

Result<void> read_json(const json::Value& v, ProfileAi& out) {
  return json::RecordReader("ProfileAi").required("rules_kind", out.rules_kind).read(v);
}

Result<void> read_json(const json::Value& v, Profile& out) {
  return json::RecordReader("Profile")
      .required("game_code", out.game_code)
      .required("variant_code", out.variant_code)
      .required("identity", out.identity)
      .required("expected_runtime_digest", out.expected_runtime_digest)
      .required("rules", out.rules)
      .required("ai", out.ai)
      .read(v);
}

Result<void> read_json(const json::Value& v, Registry& out) {
  return json::RecordReader("Registry")
      .required("protocol", out.protocol)
      .required("release", out.release)
      .required("detector_release", out.detector_release)
      .required("ai_digest", out.ai_digest)
      .required("profiles", out.profiles)
      .read(v);
}

// Scans in document order, so the first of two equal identities wins. The pointer leads into this
// registry's own `profiles` and lasts only as long as that vector is neither changed nor
// destroyed. An unknown identity gives null.
const Profile* Registry::find_profile(std::string_view identity) const {
  for (const Profile& profile : profiles) {
    if (profile.identity == identity) return &profile;
  }
  return nullptr;
}

Result<Registry> parse_registry(std::string_view text) { return json::read_text<Registry>(text); }

namespace {

constexpr std::string_view kRegistryResource = "runtime_profile_registry.json";
constexpr std::string_view kDomainResource = "custom_profile_domain.txt";
constexpr std::size_t kCustomDomainLength = 39;

// Only the number itself matters and no other data is published through it, so relaxed ordering is
// enough.
std::atomic<std::size_t> g_parse_count{0};

[[noreturn]] void stop_on_bad_embedded_data(const Error& error) {
  const std::string text = Error("embedded realtime registry").caused_by(error).full_text();
  std::fprintf(stderr, "%s\n", text.c_str());
  // `abort` need not flush open streams, so the message is pushed out first.
  std::fflush(stderr);
  std::abort();
}

// The view covers the embedded bytes without copying them. Its length comes from the resource, so
// code must not expect a terminating NUL.
std::string_view resource_text(std::string_view name) {
  const auto bytes = embedded::resource(name);
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

bool is_lower_case_ascii(std::string_view text) {
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Digits, spaces and punctuation pass; only capitals, control characters and bytes above 0x7e
    // are refused.
    if (byte < 0x20 || byte > 0x7e || (c >= 'A' && c <= 'Z')) return false;
  }
  return true;
}

}  // namespace

Registry parse_registry_or_abort(std::string_view text) {
  auto parsed = parse_registry(text);
  if (!parsed) stop_on_bad_embedded_data(parsed.error());
  // The line above does not return on failure, so a value is present here and can be moved out
  // without copying the profiles.
  return std::move(*parsed);
}

std::string_view registry_document() { return resource_text(kRegistryResource); }

const Registry& registry() {
  // A function-local static: the first caller parses, concurrent first callers wait for it.
  static const Registry parsed = [] {
    // The count sits inside the initialiser, so later calls to `registry()` do not raise it.
    // Direct calls to `parse_registry_or_abort` are not counted either.
    g_parse_count.fetch_add(1, std::memory_order_relaxed);
    return parse_registry_or_abort(registry_document());
  }();
  return parsed;
}

std::size_t registry_parse_count() { return g_parse_count.load(std::memory_order_relaxed); }

std::string_view custom_profile_domain() {
  // The check runs once, and the stored view keeps pointing at the embedded bytes.
  static const std::string_view domain = [] {
    const std::string_view text = resource_text(kDomainResource);
    // The length must match exactly, so a trailing newline, which makes 40 bytes, is fatal. The
    // domain goes into the digest of custom profiles, and one stray byte would change them all.
    if (text.size() != kCustomDomainLength || !is_lower_case_ascii(text)) {
      stop_on_bad_embedded_data(
          Error("custom profile domain must be 39 bytes of lower-case ASCII"));
    }
    return text;
  }();
  return domain;
}

}  // namespace vantorel::protocol
