/*
 * Checks the digest helpers first and then the custom profiles built on them: which rules are
 * accepted, how the identity is spelled, and what the digest depends on. Expected digests are
 * rebuilt from their parts with `field_digest`, whose joining is tested against `sha256_hex` and
 * fixed hashes.
 */
#include "protocol/custom_profile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/sha256.h"

namespace vantorel::protocol {
namespace {

constexpr CardCounts kFourOfEachRank = {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 0, 0};

TEST(FieldDigest, JoinsTextsWithSingleNulBytes) {
  // The length is given explicitly because a string built from the literal alone would end at the
  // first NUL. In the next check, three empty texts still leave two separators.
  EXPECT_EQ(field_digest({"a", "b"}), "sha256:" + sha256_hex(std::string("a\0b", 3)));
  EXPECT_EQ(field_digest({"", "", ""}), "sha256:" + sha256_hex(std::string("\0\0", 2)));
  EXPECT_EQ(field_digest({"abc"}),
            "sha256:ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(field_digest({}),
            "sha256:e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // UTF-8 goes in as it is.
  EXPECT_EQ(field_digest({"斗地主"}), "sha256:" + sha256_hex(std::string("斗地主")));
}

TEST(FieldDigest, DigestStringForm) {
  EXPECT_TRUE(is_digest_string(field_digest({"x"})));
  // Each string breaks one rule: upper-case digits, one digit too few, another prefix of the same
  // length, and a last character outside the hexadecimal range.
  EXPECT_FALSE(is_digest_string("sha256:" + std::string(64, 'A')));
  EXPECT_FALSE(is_digest_string("sha256:" + std::string(63, 'a')));
  EXPECT_FALSE(is_digest_string("sha512:" + std::string(64, 'a')));
  EXPECT_FALSE(is_digest_string("sha256:" + std::string(63, 'a') + "g"));
}

TEST(CustomRuntimeProfile, ChecksEachRuleInOrder) {
  struct Case {
    const char* name;
    std::uint32_t players, hand, bottom;
    CardCounts counts;
    bool accepted;
  };
  // These copies change a single count of a deck that is accepted elsewhere in the table, so only
  // that count can cause the rejection.
  CardCounts rank_of_nine = kTwoFullDecks;
  rank_of_nine[12] = 9;
  CardCounts joker_of_three = kTwoFullDecks;
  joker_of_three[14] = 3;
  CardCounts exact = kFourOfEachRank;  // 52 cards
  CardCounts one_short = kFourOfEachRank;
  one_short[0] = 3;  // 51 cards
  // Rows are chosen so that one limit decides. Five players with 10 cards need only 50 of the 52,
  // so the player limit must reject them. Four hands of 12 plus 4 need exactly 52, which passes,
  // while 51 cards fail. The huge hand is stopped by the limit of 54 before any multiplication.
  const std::vector<Case> cases = {
      {"one player", 1, 13, 0, kFourOfEachRank, false},
      {"two players", 2, 13, 0, kFourOfEachRank, true},
      {"four players", 4, 13, 0, kFourOfEachRank, true},
      {"five players", 5, 10, 0, kFourOfEachRank, false},
      {"hand 0", 2, 0, 0, kFourOfEachRank, false},
      {"hand 1", 2, 1, 0, kFourOfEachRank, true},
      {"hand 54", 2, 54, 0, kTwoFullDecks, true},
      {"bottom 10", 2, 49, 10, kTwoFullDecks, true},
      {"hand 55", 2, 55, 0, kTwoFullDecks, false},
      {"bottom 11", 2, 10, 11, kTwoFullDecks, false},
      {"rank count 8", 4, 27, 0, kTwoFullDecks, true},
      {"rank count 9", 2, 10, 0, rank_of_nine, false},
      {"joker count 3", 2, 10, 0, joker_of_three, false},
      {"exactly enough cards", 4, 12, 4, exact, true},
      {"one card short", 4, 12, 4, one_short, false},
      {"a huge hand does not wrap", 4, 4294967295u, 0, kTwoFullDecks, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(custom_runtime_profile(c.players, c.hand, c.bottom, c.counts).has_value(), c.accepted)
        << c.name;
  }
}

TEST(CustomRuntimeProfile, BuildsIdentityAndDigest) {
  auto profile = custom_runtime_profile(4, 13, 0, kFourOfEachRank);
  ASSERT_TRUE(profile.has_value());
  EXPECT_EQ(profile->game_code, "custom");
  // The parts are players, hand, bottom and then one digit per card kind: thirteen fours for the
  // ranks and two zeros for the jokers.
  EXPECT_EQ(profile->variant_code, "v1_4_13_0_444444444444400");
  EXPECT_EQ(profile->identity, "custom/v1_4_13_0_444444444444400");
  EXPECT_EQ(profile->expected_runtime_digest,
            field_digest({custom_profile_domain(), registry().release.artifact_digest,
                          "custom/v1_4_13_0_444444444444400"}));
  EXPECT_TRUE(is_digest_string(profile->expected_runtime_digest));
  EXPECT_EQ(profile->rules.player_count, 4u);
  EXPECT_EQ(profile->rules.hand_count, 13u);
  EXPECT_EQ(profile->rules.bottom_count, 0u);
  EXPECT_EQ(profile->rules.card_counts,
            std::vector<std::uint32_t>(kFourOfEachRank.begin(), kFourOfEachRank.end()));
  EXPECT_TRUE(profile->ai.rules_kind.empty());
  EXPECT_FALSE(profile->ai_supported());

  // Building again from the same input must give an equal profile, so nothing may depend on time
  // or on earlier calls.
  EXPECT_EQ(custom_runtime_profile(4, 13, 0, kFourOfEachRank), profile);
}

TEST(CustomRuntimeProfile, DigestFollowsTheRelease) {
  Registry other = registry();
  other.release.artifact_digest = field_digest({"another release"});
  auto shipped = custom_runtime_profile(3, 17, 0, kFourOfEachRank);
  auto moved = custom_runtime_profile(other, custom_profile_domain(), 3, 17, 0, kFourOfEachRank);
  ASSERT_TRUE(shipped && moved);
  // The identity describes only the rules, so it survives a change of release. The digest does
  // not, which keeps profiles of different releases apart.
  EXPECT_EQ(shipped->identity, moved->identity);
  EXPECT_NE(shipped->expected_runtime_digest, moved->expected_runtime_digest);
}

}  // namespace
}  // namespace vantorel::protocol
