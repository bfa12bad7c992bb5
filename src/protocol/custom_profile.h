#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/registry.h"
#include "protocol/selection.h"

namespace vantorel::protocol {

inline constexpr std::string_view kDigestPrefix = "sha256:";
inline constexpr std::size_t kDigestLength = 71;

// "sha256:" and 64 lower-case hexadecimal digits.
bool is_digest_string(std::string_view text);

// The digest string of the SHA-256 hash of the texts joined with single NUL bytes (nothing before
// the first or after the last).
std::string field_digest(const std::vector<std::string_view>& texts);

// A profile for explicit rules, or nothing when they fail the checks (players 2..4, hand 1..54,
// bottom 0..10, each rank at most 8, each joker at most 2, enough cards for every hand and the
// bottom). Its digest mixes the custom-profile domain, the registry release's artifact digest and
// the identity.
std::optional<Profile> custom_runtime_profile(std::uint32_t players, std::uint32_t hand,
                                              std::uint32_t bottom, const CardCounts& counts);
std::optional<Profile> custom_runtime_profile(const Registry& registry, std::string_view domain,
                                              std::uint32_t players, std::uint32_t hand,
                                              std::uint32_t bottom, const CardCounts& counts);

}  // namespace vantorel::protocol
