/*
 * Exercises the preference record in memory, without files: how normalize repairs values, how rule
 * switches are looked up, and how switch_game trades the current selection with the remembered
 * ones. Most tests start from a default Prefs, damage or change a few fields, call one method and
 * compare the result. The rule list test also crosses into the protocol code, where the stored
 * switches are fetched by key.
 */
#include "prefs/prefs.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace vantorel::prefs {
namespace {

// Each row changes one field of a fresh record, so a failure points at a single bound, named by
// SCOPED_TRACE. Pairs are clamped element by element: {-5, 9000} becomes {0, 4000}.
TEST(Prefs, NormalizeClampsEveryBoundedNumber) {
  struct Case {
    const char* name;
    std::function<void(Prefs&)> set;
    std::function<void(const Prefs&)> check;
  };
  const std::vector<Case> cases = {
      {"side width above", [](Prefs& p) { p.side_width = 1000; },
       [](const Prefs& p) { EXPECT_EQ(p.side_width, 360.0f); }},
      {"side width below", [](Prefs& p) { p.side_width = 10; },
       [](const Prefs& p) { EXPECT_EQ(p.side_width, 260.0f); }},
      {"edge height", [](Prefs& p) { p.edge_height = 500; },
       [](const Prefs& p) { EXPECT_EQ(p.edge_height, 120.0f); }},
      {"edge height below", [](Prefs& p) { p.edge_height = -1; },
       [](const Prefs& p) { EXPECT_EQ(p.edge_height, 72.0f); }},
      {"corner lanes", [](Prefs& p) { p.corner_lanes = 100; },
       [](const Prefs& p) { EXPECT_EQ(p.corner_lanes, 160.0f); }},
      {"corner lanes above", [](Prefs& p) { p.corner_lanes = 561; },
       [](const Prefs& p) { EXPECT_EQ(p.corner_lanes, 560.0f); }},
      {"opacity", [](Prefs& p) { p.opacity = 0.1f; },
       [](const Prefs& p) { EXPECT_EQ(p.opacity, 0.6f); }},
      {"opacity above", [](Prefs& p) { p.opacity = 1.5f; },
       [](const Prefs& p) { EXPECT_EQ(p.opacity, 1.0f); }},
      {"corner scale", [](Prefs& p) { p.corner_scale = 1.5f; },
       [](const Prefs& p) { EXPECT_EQ(p.corner_scale, 1.0f); }},
      {"corner scale below", [](Prefs& p) { p.corner_scale = 0.1f; },
       [](const Prefs& p) { EXPECT_EQ(p.corner_scale, 0.6f); }},
      {"corner offset",
       [](Prefs& p) {
         p.corner_offset = {-5, 9000};
       },
       [](const Prefs& p) {
         EXPECT_EQ(p.corner_offset, (FloatPair{0.0f, 4000.0f}));
       }},
      {"bottom corner offset",
       [](Prefs& p) {
         p.corner_offset_bottom = {9000, -0.5f};
       },
       [](const Prefs& p) {
         EXPECT_EQ(p.corner_offset_bottom, (FloatPair{4000.0f, 0.0f}));
       }},
      {"values inside stay",
       [](Prefs& p) {
         // Values inside the range must come through unrounded, and the bounds themselves, 0 and
         // 4000, count as inside.
         p.side_width = 261.5f;
         p.opacity = 0.61f;
         p.corner_offset = {0, 4000};
       },
       [](const Prefs& p) {
         EXPECT_EQ(p.side_width, 261.5f);
         EXPECT_EQ(p.opacity, 0.61f);
         EXPECT_EQ(p.corner_offset, (FloatPair{0.0f, 4000.0f}));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Prefs prefs;
    c.set(prefs);
    prefs.normalize();
    c.check(prefs);
  }
}

TEST(Prefs, NormalizeRepairsFavorites) {
  using Names = std::vector<std::string>;
  struct Case {
    Names in, out;
  };
  // Names that are not known exactly are dropped, so a trailing space or a shortened name does not
  // match. Duplicates stay. The list is then cut to three, or filled from 斗地主, 跑得快, 自定义 in that
  // order, passing over those present: {自定义} gains 斗地主 and 跑得快. In the first row 不存在 goes, both 掼蛋
  // stay and 斗地主 takes the third place.
  const std::vector<Case> cases = {
      {{"掼蛋", "不存在", "掼蛋"}, {"掼蛋", "掼蛋", "斗地主"}},
      {{"自定义"}, {"自定义", "斗地主", "跑得快"}},
      {{"跑得快", "自定义"}, {"跑得快", "自定义", "斗地主"}},
      {{"挖坑", "三代", "双扣", "掼蛋"}, {"挖坑", "三代", "双扣"}},
      {{}, {"斗地主", "跑得快", "自定义"}},
      {{"斗地主 ", "斗地"}, {"斗地主", "跑得快", "自定义"}},
  };
  for (const Case& c : cases) {
    Prefs prefs;
    prefs.favorites = c.in;
    prefs.normalize();
    EXPECT_EQ(prefs.favorites, c.out);
  }
}

TEST(Prefs, NormalizeRepairsSelectionsAndKeepsRememberedKeys) {
  Prefs prefs;
  Selection odd = Selection::for_game("掼蛋");
  // Overwriting the game alone leaves the other fields belonging to 掼蛋. The repair replaces the
  // whole selection by that of 斗地主, yet the map key stays 掼蛋, so key and game may differ
  // afterwards.
  odd.game = "不存在";
  prefs.remembered["掼蛋"] = odd;
  Selection pdk = Selection::for_game("跑得快");
  // Here the game is known, so only the people count is repaired, from 4 to 3.
  pdk.people = 4;
  prefs.remembered["跑得快"] = pdk;
  prefs.selection = Selection::for_game("斗地主").with_rule("无 34");
  prefs.normalize();
  ASSERT_EQ(prefs.remembered.size(), 2u);
  EXPECT_EQ(prefs.remembered.at("掼蛋"), Selection::for_game("斗地主"));
  EXPECT_EQ(prefs.remembered.at("跑得快").people, 3u);
  EXPECT_EQ(prefs.selection.rule, "默认");
}

// With nothing stored, a built-in set of keys is on and other keys are off, including the empty
// one and one in capitals. A stored switch overrides this in either direction and affects its own
// key alone.
TEST(Prefs, AiRuleEnabled) {
  Prefs prefs;
  for (const char* key : {"dou_3_2", "dou_4_2", "pao_3_2", "pao_4_3", "pao_serial_3_2"}) {
    EXPECT_TRUE(prefs.ai_rule_enabled(key)) << key;
  }
  for (const char* key : {"pao_4_2", "pao_3", "pao_pass", "is_15", "", "DOU_3_2"}) {
    EXPECT_FALSE(prefs.ai_rule_enabled(key)) << key;
  }
  prefs.ai_rules["dou_3_2"] = false;
  prefs.ai_rules["pao_pass"] = true;
  EXPECT_FALSE(prefs.ai_rule_enabled("dou_3_2"));
  EXPECT_TRUE(prefs.ai_rule_enabled("dou_4_2"));
  EXPECT_FALSE(prefs.ai_rule_enabled("pao_4_2"));
  EXPECT_TRUE(prefs.ai_rule_enabled("pao_pass"));
}

TEST(Prefs, AiRuleListUsesTheStoredSwitches) {
  Prefs prefs;
  prefs.ai_rules["dou_4_2"] = false;
  const auto profile = prefs.selection.runtime_profile();
  ASSERT_TRUE(profile.has_value());
  const auto list = ai_rule_list(*profile, prefs);
  ASSERT_TRUE(list.has_value());
  // The list names fields, not stored keys: dou_4_2 set to false shows up as enable_4_2, and
  // enable_3_2 is true from the built-in default. The order is part of the comparison.
  EXPECT_EQ(list->rules, (std::vector<std::pair<std::string, bool>>{{"enable_3_2", true},
                                                                    {"enable_4_2", false}}));
}

// Leaving a game files its selection under that game's name; entering one brings back the filed
// selection, or a fresh for_game when there is none.
TEST(Prefs, SwitchGameRemembersTheSelectionLeft) {
  Prefs prefs;
  prefs.selection = Selection::for_game("斗地主").with_people(2).with_rule("无 34");
  const Selection left = prefs.selection;

  prefs.switch_game("跑得快");
  EXPECT_EQ(prefs.selection, Selection::for_game("跑得快"));
  EXPECT_EQ(prefs.remembered.at("斗地主"), left);

  // Changing the current selection does not touch the map by itself; 15张 is filed only by the
  // switch that follows.
  prefs.selection = prefs.selection.with_rule("15张");
  prefs.switch_game("斗地主");
  EXPECT_EQ(prefs.selection, left);
  EXPECT_EQ(prefs.remembered.at("跑得快").rule, "15张");

  // Switching to the current game must not reset its selection.
  prefs.switch_game("斗地主");
  EXPECT_EQ(prefs.selection, left);

  prefs.switch_game("挖坑");
  EXPECT_EQ(prefs.selection, Selection::for_game("挖坑"));
  // Only 斗地主 and 跑得快 have been left so far; 挖坑 gets its entry when it is left in turn.
  EXPECT_EQ(prefs.remembered.size(), 2u);
}

}  // namespace
}  // namespace vantorel::prefs
