/*
 * These tests follow a selection from its starting values through each kind of change to the
 * profile or the error text it leads to. The catalogue's answers are checked first because the
 * defaults and the clean-up rest on them. Many tests set fields directly instead of calling the
 * with_ methods, since those would reset the rule or recalculate the hand and hide the state under
 * test. Registry games are compared with the shared registry, the others by the identity built
 * from their numbers.
 */
#include "protocol/selection.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "protocol/catalogue.h"
#include "protocol/custom_profile.h"

namespace vantorel::protocol {
namespace {

TEST(Catalogue, PlayerCountsAndRuleOptions) {
  using Counts = std::vector<std::uint32_t>;
  EXPECT_EQ(allowed_player_counts("斗地主"), (Counts{2, 3, 4}));
  EXPECT_EQ(allowed_player_counts("自定义"), (Counts{2, 3, 4}));
  EXPECT_EQ(allowed_player_counts("跑得快"), (Counts{2, 3}));
  EXPECT_EQ(allowed_player_counts("三代"), (Counts{3}));
  EXPECT_EQ(allowed_player_counts("挖坑"), (Counts{3}));
  EXPECT_EQ(allowed_player_counts("掼蛋"), (Counts{4}));
  // An unknown name still gets a list with one entry, which default_people relies on when it takes
  // the first.
  EXPECT_EQ(allowed_player_counts("no such game"), (Counts{4}));

  using Options = std::vector<std::string_view>;
  // The options of this game do not depend on the player count, so even 7 gives both.
  EXPECT_EQ(rule_options("跑得快", 7), (Options{"16张", "15张"}));
  EXPECT_EQ(rule_options("斗地主", 2), (Options{"默认", "无 34"}));
  EXPECT_EQ(rule_options("斗地主", 3), (Options{"默认", "无 345", "临汾玩法"}));
  // With four players this game has no options, so its rule becomes empty.
  EXPECT_EQ(rule_options("斗地主", 4), Options{});
  EXPECT_EQ(rule_options("掼蛋", 4), Options{});
}

// Each hand is the 108 cards of two full decks divided by the player count: 36 for three and 27
// for four. An unknown name is kept as given, because only sanitized replaces it.
TEST(Selection, ForGame) {
  struct Row {
    std::string_view game;
    std::uint32_t people;
    const char* rule;
    std::uint32_t hand;
  };
  const std::vector<Row> rows = {
      {"斗地主", 3, "默认", 36}, {"跑得快", 3, "16张", 36}, {"掼蛋", 4, "", 27},
      {"510K", 4, "", 27},       {"双扣", 4, "", 27},       {"A3纸牌", 4, "", 27},
      {"刨幺", 4, "", 27},       {"三代", 3, "", 36},       {"三打一", 4, "", 27},
      {"挖坑", 3, "", 36},       {"锄大地", 4, "", 27},     {"自定义", 4, "", 27},
      {"unknown", 4, "", 27},
  };
  for (const Row& row : rows) {
    const Selection s = Selection::for_game(row.game);
    EXPECT_EQ(s.game, row.game);
    EXPECT_EQ(s.people, row.people) << row.game;
    EXPECT_EQ(s.rule, row.rule) << row.game;
    EXPECT_EQ(s.custom.hand, row.hand) << row.game;
    EXPECT_EQ(s.custom.decks, 2u);
    EXPECT_EQ(s.custom.bottom, 0u);
    EXPECT_EQ(s.custom.counts, kTwoFullDecks);
    EXPECT_TRUE(s.custom.auto_hand);
  }
}

TEST(Selection, AutomaticHand) {
  struct Row {
    std::uint64_t each;  // every one of the 15 counts
    std::uint32_t bottom, people, hand;
  };
  // Together the rows reach both limits, the rounding and both guards. In the second, 18 / 4 = 4.5
  // is rounded down to 4.
  const std::vector<Row> rows = {
      {8, 0, 2, 54},  // 120 / 2 = 60, cut to 54
      {2, 12, 4, 4},  // (30 - 12) / 4
      {0, 12, 4, 1},  // bottom beyond the sum counts as 0, raised to 1
      {2, 0, 0, 30},  // a count of 0 divides as 1
      // Fifteen counts of 2^32 - 1 sum past 32 bits; the result must not wrap to a small hand.
      {4294967295u, 0, 4, 54},
  };
  for (const Row& row : rows) {
    CardCounts counts;
    counts.fill(static_cast<std::uint32_t>(row.each));
    EXPECT_EQ(automatic_hand(counts, row.bottom, row.people), row.hand)
        << row.each << " " << row.bottom << " " << row.people;
  }
}

TEST(Selection, WithPeopleResetsTheRuleAndFollowsTheDeck) {
  const Selection linfen = Selection::for_game("斗地主").with_rule("临汾玩法");
  const Selection two = linfen.with_people(2);
  EXPECT_EQ(two.people, 2u);
  EXPECT_EQ(two.rule, "默认");
  // 108 / 2 = 54, which is just the upper limit, so nothing is cut off.
  EXPECT_EQ(two.custom.hand, 54u);

  // The rule is dropped even when it is still an option at the new count.
  EXPECT_EQ(Selection::for_game("斗地主").with_rule("无 345").with_people(3).rule, "默认");
  // The count is not checked.
  EXPECT_EQ(Selection::for_game("跑得快").with_people(9).people, 9u);

  // With the automatic hand switched off, a hand the user typed has to survive a change of player
  // count.
  Selection fixed = Selection::for_game("自定义");
  fixed.custom.auto_hand = false;
  fixed.custom.hand = 5;
  EXPECT_EQ(fixed.with_people(2).custom.hand, 5u);
}

// The deck has 10 cards and a bottom of 12, so nothing is left to deal and the automatic hand is
// raised to 1. The 20 set here counts only once `auto_hand` is false.
TEST(Selection, WithCustom) {
  Custom small;
  small.counts = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
  small.bottom = 12;
  small.hand = 20;
  const Selection s = Selection::for_game("自定义");
  EXPECT_EQ(s.with_custom(small).custom.hand, 1u);
  small.auto_hand = false;
  EXPECT_EQ(s.with_custom(small).custom.hand, 20u);
  EXPECT_EQ(s.with_custom(small).people, 4u);
}

TEST(Selection, Sanitized) {
  Selection unknown = Selection::for_game("斗地主").with_people(2);
  // Set directly, so the player count of 2 stays behind. Equality with a fresh selection shows
  // that an unknown game discards everything, not just the name.
  unknown.game = "不存在";
  EXPECT_EQ(unknown.sanitized(), Selection::for_game("斗地主"));

  Selection pdk = Selection::for_game("跑得快");
  // Four players are not allowed here, so the count goes back to 3. That step resets the rule as
  // well, and 15张 is lost although three players could use it.
  pdk.people = 4;
  pdk.rule = "15张";
  const Selection pdk_fixed = pdk.sanitized();
  EXPECT_EQ(pdk_fixed.people, 3u);
  EXPECT_EQ(pdk_fixed.rule, "16张");

  // 无 34 is an option for two players only, so with three it is replaced. The game on the next
  // line has no options to compare with, and its rule text stays.
  EXPECT_EQ(Selection::for_game("斗地主").with_rule("无 34").sanitized().rule, "默认");
  EXPECT_EQ(Selection::for_game("掼蛋").with_rule("无 34").sanitized().rule, "无 34");

  Selection three_decks = Selection::for_game("斗地主");
  // Any number of decks other than 1 or 2 brings back the whole default deck. Its hand is 27 and
  // not 36, because the allowed player count of 3 causes no new calculation.
  three_decks.custom.decks = 3;
  three_decks.custom.hand = 5;
  EXPECT_EQ(three_decks.sanitized().custom, Custom::defaults());

  const Selection fine = Selection::for_game("斗地主").with_rule("临汾玩法");
  // A selection that is already valid must come back unchanged, including a rule that is not the
  // first option.
  EXPECT_EQ(fine.sanitized(), fine);
}

TEST(Selection, Label) {
  EXPECT_EQ(Selection::for_game("斗地主").label(), "斗地主 · 3 人");
  EXPECT_EQ(Selection::for_game("斗地主").with_rule("临汾玩法").label(),
            "斗地主 · 3 人 · 临汾玩法");
  EXPECT_EQ(Selection::for_game("掼蛋").label(), "掼蛋 · 4 人");
  // Only 默认 is hidden, so the first option of this game is shown even though nobody picked it.
  EXPECT_EQ(Selection::for_game("跑得快").label(), "跑得快 · 3 人 · 16张");
  Selection bare = Selection::for_game("掼蛋");
  // A count of 0 drops the whole player part, including its separator.
  bare.people = 0;
  EXPECT_EQ(bare.label(), "掼蛋");
}

// Rows whose rule belongs to another player count expect the plain variant, and a count without a
// variant expects no profile. The fields are set one by one because with_people would reset the
// rule.
TEST(Selection, RuntimeProfileOfRegistryGames) {
  struct Row {
    const char* game;
    std::uint32_t people;
    const char* rule;
    const char* identity;  // nullptr: no profile
  };
  const std::vector<Row> rows = {
      {"斗地主", 2, "无 34", "dou_dizhu/two_player_no_34"},
      {"斗地主", 2, "默认", "dou_dizhu/two_player"},
      {"斗地主", 2, "临汾玩法", "dou_dizhu/two_player"},
      {"斗地主", 3, "无 345", "dou_dizhu/three_player_no_345"},
      {"斗地主", 3, "临汾玩法", "dou_dizhu/three_player_linfen"},
      {"斗地主", 3, "默认", "dou_dizhu/three_player"},
      {"斗地主", 4, "无 34", "dou_dizhu/four_player"},
      {"斗地主", 5, "默认", nullptr},
      {"跑得快", 2, "15张", "pao_de_kuai/two_player_15"},
      {"跑得快", 2, "", "pao_de_kuai/two_player_16"},
      {"跑得快", 3, "15张", "pao_de_kuai/three_player_15"},
      {"跑得快", 3, "16张", "pao_de_kuai/three_player_16"},
      {"跑得快", 4, "16张", nullptr},
      {"unknown", 4, "", nullptr},
  };
  for (const Row& row : rows) {
    Selection s = Selection::for_game(row.game);
    s.people = row.people;
    s.rule = row.rule;
    const auto profile = s.runtime_profile();
    if (row.identity == nullptr) {
      EXPECT_FALSE(profile.has_value()) << row.game << " " << row.people;
    } else {
      ASSERT_TRUE(profile.has_value()) << row.identity;
      // Compares every field, so a right identity with altered rules would still fail.
      EXPECT_EQ(*profile, *registry().find_profile(row.identity));
    }
  }
}

// The identity lists players, hand and bottom, then one digit for each of the 15 card counts. 三打一
// thus reads 4, 12, 6 and ends in 11 for its two jokers.
TEST(Selection, RuntimeProfileOfFixedRuleGames) {
  struct Row {
    const char* game;
    const char* identity;
  };
  const std::vector<Row> rows = {
      {"510K", "custom/v1_4_27_0_888888888888822"},
      {"掼蛋", "custom/v1_4_27_0_888888888888822"},
      {"双扣", "custom/v1_4_27_0_888888888888822"},
      {"刨幺", "custom/v1_4_27_0_888888888888822"},
      {"A3纸牌", "custom/v1_4_13_0_444444444444400"},
      {"锄大地", "custom/v1_4_13_0_444444444444400"},
      {"三打一", "custom/v1_4_12_6_444444444444411"},
      {"三代", "custom/v1_3_17_0_344444444444400"},
      {"挖坑", "custom/v1_3_16_4_444444444444400"},
  };
  for (const Row& row : rows) {
    Selection s = Selection::for_game(row.game);
    // People, rule and deck play no part.
    s.people = 2;
    s.rule = "无 34";
    // In the custom game a hand of 0 is an error; here it must affect neither the profile nor
    // rule_error.
    s.custom.hand = 0;
    const auto profile = s.runtime_profile();
    ASSERT_TRUE(profile.has_value()) << row.game;
    EXPECT_EQ(profile->identity, row.identity);
    EXPECT_FALSE(s.rule_error().has_value());
  }
}

TEST(Selection, CustomGameProfileAndRuleError) {
  Selection s = Selection::for_game("自定义");
  auto profile = s.runtime_profile();
  ASSERT_TRUE(profile.has_value());
  EXPECT_EQ(profile->identity, "custom/v1_4_27_0_888888888888822");
  EXPECT_FALSE(s.rule_error().has_value());

  struct Row {
    const char* name;
    std::uint32_t people, hand, bottom;
    std::uint32_t first_count;  // the rest keep two full decks
    const char* error;
  };
  // The rows reach the three error texts in turn. Taking away the 8 cards of the first kind leaves
  // 100 of the 108 needed. Five players with 20 cards need only 100, so there is no shortage and
  // the general text appears.
  const std::vector<Row> rows = {
      {"short of cards", 4, 27, 0, 0, "4 人 × 27 张 + 底牌 0 张需要 108 张牌，当前只有 100 张"},
      {"hand 0", 4, 0, 0, 8, "手牌数量至少 1 张"},
      {"five players", 5, 20, 0, 8, "当前牌数配置无法记牌"},
      // 4 × 4,000,000,000 wraps in 32 bits to a number below the deck's 108 cards.
      {"huge hand", 4, 4000000000u, 0, 8,
       "4 人 × 4000000000 张 + 底牌 0 张需要 16000000000 张牌，当前只有 108 张"},
  };
  for (const Row& row : rows) {
    // Each row starts from the valid selection, so only its own values can cause the error.
    Selection t = s;
    t.people = row.people;
    t.custom.hand = row.hand;
    t.custom.bottom = row.bottom;
    t.custom.counts[0] = row.first_count;
    EXPECT_FALSE(t.runtime_profile().has_value()) << row.name;
    EXPECT_EQ(t.rule_error(), std::optional<std::string>(row.error)) << row.name;
  }

  // Counts near 2^32 sum past 32 bits: the text shows the true sum.
  Selection big = s;
  big.custom.counts.fill(4294967295u);
  big.custom.hand = 27;
  // Four hands of 27 need 108 cards, far fewer than the deck holds, so the refusal must not be
  // reported as a shortage.
  EXPECT_EQ(big.rule_error(), std::optional<std::string>("当前牌数配置无法记牌"));
  big.custom.hand = 4294967295u;
  // With 16 players the need is 17 × 4294967295 = 73014444015, more than the deck's 15 ×
  // 4294967295 = 64424509425, so the shortage text shows both large numbers.
  big.people = 16;
  big.custom.bottom = 4294967295u;
  EXPECT_EQ(big.rule_error(),
            std::optional<std::string>("16 人 × 4294967295 张 + 底牌 4294967295 张需要 "
                                       "73014444015 张牌，当前只有 64424509425 张"));
}

}  // namespace
}  // namespace vantorel::protocol
