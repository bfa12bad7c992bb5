/*
 * These tests follow the AI rule switches along their path. A profile and a preference lookup give
 * an ordered list, and that list becomes either typed flags or part of a digest, while the dialog
 * catalogue must offer the same keys that the registry's fields yield. Profiles come from the
 * shared registry through `shipped`, and a test that needs different registry data edits its own
 * copy, so the others are unaffected. Lookups are passed in as plain functions, which keeps stored
 * preferences out of the results.
 */
#include "protocol/ai_rules.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "protocol/custom_profile.h"
#include "protocol/selection.h"

namespace vantorel::protocol {
namespace {

using Pairs = std::vector<std::pair<std::string, bool>>;

// The preferences' defaults: on for five keys, off otherwise.
bool unset_default(std::string_view key) {
  // The set holds preference keys, not field names, so asking for "enable_3_2" would give false.
  // Its views point at string literals, which live as long as the program, so the set can be
  // static.
  static const std::set<std::string_view> on = {"dou_3_2", "dou_4_2", "pao_3_2", "pao_4_3",
                                                "pao_serial_3_2"};
  return on.contains(key);
}

// The reference points into the process-wide registry, so callers may keep it or take its address
// for the whole test.
const Profile& shipped(const char* identity) {
  const Profile* profile = registry().find_profile(identity);
  EXPECT_NE(profile, nullptr) << identity;
  return *profile;
}

TEST(AiRules, RuleKeys) {
  EXPECT_EQ(rule_key("dou_dizhu", "enable_3_2"), "dou_3_2");
  EXPECT_EQ(rule_key("pao_de_kuai", "enable_serial_3_2"), "pao_serial_3_2");
  // The prefix is removed repeatedly. Stripping it once would give "pao_enable_x".
  EXPECT_EQ(rule_key("pao_de_kuai", "enable_enable_x"), "pao_x");
  EXPECT_EQ(rule_key("pao_de_kuai", "is_15"), std::nullopt);
  EXPECT_EQ(rule_key("none", "enable_3_2"), std::nullopt);
}

TEST(AiRules, ListsOfSupportedProfilesWithNothingStored) {
  // Pairs are compared in order, so this must match the registry's field order exactly. The three
  // true entries are the "pao_" keys that `unset_default` switches on. "is_15" is left out because
  // it differs between profiles.
  const Pairs pao_base = {
      {"enable_3", false},           {"enable_3_1", false},      {"enable_3_2", true},
      {"enable_3_pair", false},      {"enable_aaa_bomb", false}, {"enable_serial_triple", false},
      {"enable_serial_3_2", true},   {"enable_4_2", false},      {"enable_4_3", true},
      {"enable_4_3_is_bomb", false}, {"enable_pass", false}};
  // "is_15" goes last because that is its place in the field order. Working on a copy lets the
  // same base serve both hand sizes.
  auto with_is_15 = [&](bool on) {
    Pairs pairs = pao_base;
    pairs.emplace_back("is_15", on);
    return pairs;
  };
  struct Row {
    const char* identity;
    AiRuleList list;
  };
  const std::vector<Row> rows = {
      {"dou_dizhu/three_player", {"dou_dizhu", {{"enable_3_2", true}, {"enable_4_2", true}}}},
      {"pao_de_kuai/two_player_16", {"pao_de_kuai", with_is_15(false)}},
      {"pao_de_kuai/two_player_15", {"pao_de_kuai", with_is_15(true)}},
      {"pao_de_kuai/three_player_16", {"pao_de_kuai", with_is_15(false)}},
      {"pao_de_kuai/three_player_15", {"pao_de_kuai", with_is_15(true)}},
  };
  // An unsupported profile would have no list at all, so support is checked beside the list to
  // show which of the two went wrong.
  for (const Row& row : rows) {
    const Profile& profile = shipped(row.identity);
    EXPECT_TRUE(profile.ai_supported()) << row.identity;
    EXPECT_EQ(ai_rule_list(profile, unset_default), row.list) << row.identity;
  }
}

TEST(AiRules, Is15FollowsTheHandWhateverIsStored) {
  auto all_on = [](std::string_view) { return true; };
  auto all_off = [](std::string_view) { return false; };
  // Each lookup answers the opposite of the expected value: all-off must still give true for the
  // 15-card hand, and all-on must give false for the 16-card one. A value taken from the lookup
  // would fail both checks. `back()` relies on "is_15" being the last pair.
  EXPECT_EQ(ai_rule_list(shipped("pao_de_kuai/two_player_15"), all_off)->rules.back(),
            (std::pair<std::string, bool>{"is_15", true}));
  EXPECT_EQ(ai_rule_list(shipped("pao_de_kuai/three_player_16"), all_on)->rules.back(),
            (std::pair<std::string, bool>{"is_15", false}));
}

TEST(AiRules, UnsupportedProfilesHaveNoList) {
  // The loop below stores the address of this local profile, so it has to stay alive until the
  // loop ends.
  const auto custom = Selection::for_game("锄大地").runtime_profile();
  ASSERT_TRUE(custom.has_value());
  for (const Profile* profile :
       {&shipped("dou_dizhu/four_player"), &shipped("dou_dizhu/two_player"), &*custom}) {
    EXPECT_FALSE(profile->ai_supported()) << profile->identity;
    EXPECT_EQ(ai_rule_list(*profile, unset_default), std::nullopt) << profile->identity;
  }

  // A kind the registry lists but the preferences have no keys for: supported, but no list.
  Registry extended = registry();
  extended.ai_digest.rule_field_order["none"] = {"enable_3_2"};
  // This profile was unsupported in the loop above, so the added "none" entry alone changes the
  // answer. The list still stays absent, because `rule_key` returns nothing for that kind.
  EXPECT_TRUE(ai_supported(extended, shipped("dou_dizhu/four_player")));
  EXPECT_EQ(ai_rule_list(extended, shipped("dou_dizhu/four_player"), unset_default), std::nullopt);
}

TEST(AiRules, FlagsFromList) {
  // No list means `enabled` is false and the variant holds `std::monostate`, which differs from a
  // list whose switches are all off: that one is enabled and holds a rules struct.
  EXPECT_EQ(AiRuleFlags::from_list(std::nullopt), AiRuleFlags{});

  // The pairs stand in the reverse of the struct's order and carry different values, so reading
  // them by position would swap the two switches and fail.
  const AiRuleList dou = {"dou_dizhu", {{"enable_4_2", true}, {"enable_3_2", false}}};
  EXPECT_EQ(AiRuleFlags::from_list(dou),
            (AiRuleFlags{true, DouDizhuRules{.enable_3_2 = false, .enable_4_2 = true}}));

  const AiRuleList pao =
      *ai_rule_list(shipped("pao_de_kuai/two_player_15"), [](std::string_view) { return true; });
  AiRuleList without_pass = pao;
  // A pair missing from the list leaves its switch at the default false, even though the lookup
  // had turned it on.
  std::erase_if(without_pass.rules, [](const auto& rule) { return rule.first == "enable_pass"; });
  const AiRuleFlags flags = AiRuleFlags::from_list(without_pass);
  EXPECT_TRUE(flags.enabled);
  // The values follow the declaration order of `PaoDeKuaiRules`: the eleventh is `enable_pass`,
  // false because its pair was erased, and the twelfth is `is_15`, true because of the 15-card
  // hand. Reordering the struct's fields would silently change what this line means.
  const PaoDeKuaiRules expected = {true, true, true, true, true,  true,
                                   true, true, true, true, false, true};
  EXPECT_EQ(std::get<PaoDeKuaiRules>(flags.rules), expected);

  // Any kind other than Dou Dizhu takes the Pao De Kuai form.
  const AiRuleList other = {"something_else", {{"enable_3", true}}};
  EXPECT_EQ(AiRuleFlags::from_list(other), (AiRuleFlags{true, PaoDeKuaiRules{.enable_3 = true}}));
}

// Each switch of the wire form comes from the pair of the same name and from no other.
TEST(AiRules, FlagsTakeEachSwitchFromItsOwnName) {
  using Member = bool PaoDeKuaiRules::*;
  // The names are tied to members by hand here, independently of the conversion under test, so two
  // switches crossed in the conversion show up as a mismatch.
  const std::vector<std::pair<const char*, Member>> pao = {
      {"enable_3", &PaoDeKuaiRules::enable_3},
      {"enable_3_1", &PaoDeKuaiRules::enable_3_1},
      {"enable_3_2", &PaoDeKuaiRules::enable_3_2},
      {"enable_3_pair", &PaoDeKuaiRules::enable_3_pair},
      {"enable_aaa_bomb", &PaoDeKuaiRules::enable_aaa_bomb},
      {"enable_serial_triple", &PaoDeKuaiRules::enable_serial_triple},
      {"enable_serial_3_2", &PaoDeKuaiRules::enable_serial_3_2},
      {"enable_4_2", &PaoDeKuaiRules::enable_4_2},
      {"enable_4_3", &PaoDeKuaiRules::enable_4_3},
      {"enable_4_3_is_bomb", &PaoDeKuaiRules::enable_4_3_is_bomb},
      {"enable_pass", &PaoDeKuaiRules::enable_pass},
      {"is_15", &PaoDeKuaiRules::is_15},
  };
  const auto& order = registry().ai_digest.rule_field_order.at("pao_de_kuai");
  // A field added to the registry without a row in the table stops the test here instead of going
  // unchecked.
  ASSERT_EQ(order.size(), pao.size());
  for (const auto& [name, member] : pao) {
    AiRuleList list = {"pao_de_kuai", {}};
    // Exactly one pair is true in each round. For "enable_3_1", for example, "enable_3" stays
    // false, so a switch that matched on a shared prefix or read its neighbour's pair would break
    // the equality below.
    for (const std::string& field : order) list.rules.emplace_back(field, field == name);
    PaoDeKuaiRules expected;
    expected.*member = true;
    EXPECT_EQ(AiRuleFlags::from_list(list), (AiRuleFlags{true, expected})) << name;
  }

  using DouMember = bool DouDizhuRules::*;
  const std::vector<std::pair<const char*, DouMember>> dou = {
      {"enable_3_2", &DouDizhuRules::enable_3_2}, {"enable_4_2", &DouDizhuRules::enable_4_2}};
  for (const auto& [name, member] : dou) {
    // The copy into a `std::string` matters: comparing `name` with a literal directly would
    // compare two pointers, not their text.
    const std::string on = name;
    const AiRuleList list = {
        "dou_dizhu", {{"enable_3_2", on == "enable_3_2"}, {"enable_4_2", on == "enable_4_2"}}};
    DouDizhuRules expected;
    expected.*member = true;
    EXPECT_EQ(AiRuleFlags::from_list(list), (AiRuleFlags{true, expected})) << name;
  }
}

TEST(AiRules, ProfileDigestKnownAnswer) {
  Registry test_registry = registry();
  // A fixed domain keeps the expected digest independent of the domain in the shipped registry.
  test_registry.ai_digest.domain = "test-ai-domain-0123456789ab";
  const Profile& profile = shipped("dou_dizhu/three_player");
  const AiRuleList both_on = {"dou_dizhu", {{"enable_3_2", true}, {"enable_4_2", true}}};
  // The texts run in a fixed order: domain, game code, variant code, "1" for an active list, the
  // rules kind, then a "1" for each switch that is on. Changing the order or dropping a text
  // changes the digest, and the grant check would no longer agree with the service.
  EXPECT_EQ(ai_profile_digest(test_registry, both_on, profile),
            field_digest({"test-ai-domain-0123456789ab", "dou_dizhu", "three_player", "1",
                          "dou_dizhu", "1", "1"}));
  // Without a list the flag is "0", and a single closing text takes the place of the kind and the
  // switches.
  EXPECT_EQ(
      ai_profile_digest(test_registry, std::nullopt, profile),
      field_digest({"test-ai-domain-0123456789ab", "dou_dizhu", "three_player", "0", "none"}));
  // The overload without a registry argument must use the shared registry, so the domain here is
  // the shipped one, not the test value.
  EXPECT_EQ(ai_profile_digest(both_on, profile),
            field_digest({registry().ai_digest.domain, "dou_dizhu", "three_player", "1",
                          "dou_dizhu", "1", "1"}));
}

TEST(AiRules, ProfileDigestChangesWithEverySwitch) {
  // The 16-card profile is needed because its "is_15" starts false. With a 15-card profile that
  // pair would already be true, so setting it would change nothing and the final count would come
  // out one short.
  const Profile& profile = shipped("pao_de_kuai/three_player_16");
  const AiRuleList all_off = *ai_rule_list(profile, [](std::string_view) { return false; });
  std::set<std::string> digests = {ai_profile_digest(std::nullopt, profile),
                                   ai_profile_digest(all_off, profile)};
  for (std::size_t i = 0; i < all_off.rules.size(); ++i) {
    AiRuleList flipped = all_off;
    flipped.rules[i].second = true;
    digests.insert(ai_profile_digest(flipped, profile));
  }
  // The set drops equal digests, so the full size proves that they all differ. With twelve
  // switches that is 12 + 2 = 14: one per flipped switch, one for all off and one for no list.
  EXPECT_EQ(digests.size(), all_off.rules.size() + 2);
}

TEST(AiRules, RuntimeRulesCarryTheDetectorRelease) {
  const Profile& profile = shipped("dou_dizhu/three_player_linfen");
  // The deal uses 3 * 16 + 4 = 52 cards. The rules come from the profile, but the manifest digest
  // comes from the registry's detector release and is not stored in the profile.
  const RuntimeRules rules = profile.runtime_rules();
  EXPECT_EQ(rules.game_code, "dou_dizhu");
  EXPECT_EQ(rules.variant_code, "three_player_linfen");
  EXPECT_EQ(rules.player_count, 3u);
  EXPECT_EQ(rules.hand_count, 16u);
  EXPECT_EQ(rules.bottom_count, 4u);
  EXPECT_EQ(rules.card_counts, profile.rules.card_counts);
  EXPECT_EQ(rules.detector_manifest_digest, registry().detector_release.manifest_digest);
}

TEST(AiRules, DialogGroups) {
  const auto pao = ai_rule_groups("跑得快");
  ASSERT_EQ(pao.size(), 3u);
  EXPECT_EQ(pao[0].title, "3 张牌型");
  // The dialog has its own order: both serial options follow the triples here, while the registry
  // puts "enable_aaa_bomb" between them. The keys are the preference form without "enable_", so a
  // choice can be stored directly under its key.
  EXPECT_EQ(pao[0].rules, (std::vector<AiRuleOption>{{"pao_3", "三不带"},
                                                     {"pao_3_1", "三带一"},
                                                     {"pao_3_2", "三带二"},
                                                     {"pao_3_pair", "三带一对"},
                                                     {"pao_serial_triple", "飞机不带翅膀"},
                                                     {"pao_serial_3_2", "飞机带翅膀"}}));
  EXPECT_EQ(pao[1].title, "4 张牌型");
  EXPECT_EQ(pao[1].rules, (std::vector<AiRuleOption>{{"pao_4_2", "四带二"},
                                                     {"pao_4_3", "四带三"},
                                                     {"pao_4_3_is_bomb", "四带三算炸弹"}}));
  EXPECT_EQ(pao[2].title, "特殊规则");
  EXPECT_EQ(pao[2].rules,
            (std::vector<AiRuleOption>{{"pao_pass", "允许不出"}, {"pao_aaa_bomb", "AAA算炸弹"}}));

  // Names other than 跑得快 get this one group, even a name that the picker does not list.
  const std::vector<AiRuleGroup> dou = {
      {"牌型规则", {{"dou_3_2", "允许三带一对"}, {"dou_4_2", "允许四带二"}}}};
  for (const char* game : {"斗地主", "掼蛋", "自定义", "anything"}) {
    EXPECT_EQ(ai_rule_groups(game), dou) << game;
  }

  // Every key the dialog shows is a key the registry's fields produce.
  std::set<std::string> keys;
  for (const auto& [kind, fields] : registry().ai_digest.rule_field_order) {
    for (const auto& field : fields) {
      // "is_15" yields no key and drops out, so the dialog must not offer it. That leaves eleven
      // "pao_" keys and two "dou_" keys.
      if (auto key = rule_key(kind, field)) keys.insert(*key);
    }
  }
  std::set<std::string> shown;
  for (const char* game : {"跑得快", "斗地主"}) {
    for (const auto& group : ai_rule_groups(game)) {
      for (const auto& rule : group.rules) shown.insert(std::string(rule.key));
    }
  }
  EXPECT_EQ(shown, keys);
}

}  // namespace
}  // namespace vantorel::protocol
