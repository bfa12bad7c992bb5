/*
 * Checks explicit game rules and turns them into a profile whose identity spells out those rules.
 * The identity is then hashed with a domain and the release's artifact digest, so equal rules give
 * equal profiles within one release. The helpers that build and recognise digest strings also live
 * here.
 */
#include "protocol/custom_profile.h"

#include "base/sha256.h"

namespace vantorel::protocol {

bool is_digest_string(std::string_view text) {
  if (text.size() != kDigestLength || !text.starts_with(kDigestPrefix)) return false;
  for (char c : text.substr(kDigestPrefix.size())) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::string field_digest(const std::vector<std::string_view>& texts) {
  std::string joined;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // The separator keeps field borders in the hash: {"ab", "c"} and {"a", "bc"} would otherwise
    // join to the same bytes.
    if (i > 0) joined.push_back('\0');
    joined.append(texts[i]);
  }
  return std::string(kDigestPrefix) + sha256_hex(joined);
}

namespace {

bool rules_pass(std::uint32_t players, std::uint32_t hand, std::uint32_t bottom,
                const CardCounts& counts) {
  if (players < 2 || players > 4) return false;
  if (hand < 1 || hand > 54) return false;
  if (bottom > 10) return false;
  // Indices 0 to 12 are the ranks; 13 and 14 are the jokers, which have a lower limit.
  for (std::size_t kind = 0; kind < 13; ++kind) {
    if (counts[kind] > 8) return false;
  }
  if (counts[13] > 2 || counts[14] > 2) return false;
  const std::uint64_t needed = std::uint64_t{players} * hand + bottom;
  return card_total(counts) >= needed;
}

}  // namespace

std::optional<Profile> custom_runtime_profile(const Registry& registry, std::string_view domain,
                                              std::uint32_t players, std::uint32_t hand,
                                              std::uint32_t bottom, const CardCounts& counts) {
  if (!rules_pass(players, hand, bottom, counts)) return std::nullopt;
  std::string counts_text;
  // `rules_pass` has capped the counts at 8, so each becomes exactly one digit and the text needs
  // no separators. A count of 10 or more would produce a character that is not a digit.
  for (std::uint32_t count : counts) counts_text.push_back(static_cast<char>('0' + count));

  Profile profile;
  profile.game_code = "custom";
  profile.variant_code = "v1_" + std::to_string(players) + "_" + std::to_string(hand) + "_" +
                         std::to_string(bottom) + "_" + counts_text;
  profile.identity = "custom/" + profile.variant_code;
  // The identity must be complete before this point, because the digest covers it.
  profile.expected_runtime_digest =
      field_digest({domain, registry.release.artifact_digest, profile.identity});
  profile.rules.player_count = players;
  profile.rules.hand_count = hand;
  profile.rules.bottom_count = bottom;
  profile.rules.card_counts.assign(counts.begin(), counts.end());
  // An empty kind leaves the profile without AI support.
  profile.ai.rules_kind.clear();
  return profile;
}

std::optional<Profile> custom_runtime_profile(std::uint32_t players, std::uint32_t hand,
                                              std::uint32_t bottom, const CardCounts& counts) {
  return custom_runtime_profile(registry(), custom_profile_domain(), players, hand, bottom, counts);
}

}  // namespace vantorel::protocol
