// What is tracked: the game and its favourites, players, rule and decks, the custom counts with
// the count menu, and the AI rules dialog.

#include <gtest/gtest.h>

#include <chrono>

#include "console/console.h"
#include "console/testing/console_harness.h"

namespace vantorel::console {
namespace {

using namespace std::chrono_literals;
using fake::ConsoleHarness;

using Favorites = std::vector<std::string>;

TEST(GamePicker, FavouritesChangeOnlyForPicksFromTheFullList) {
  struct Case {
    const char* name;
    bool full_list;
    const char* game;
    Favorites favorites;
  };
  const Case cases[] = {
      {"a favourite from the full list", true, "自定义", {"斗地主", "跑得快", "自定义"}},
      {"a fourth game from the full list", true, "掼蛋", {"掼蛋", "斗地主", "跑得快"}},
      {"from the favourites", false, "自定义", {"斗地主", "跑得快", "自定义"}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    ConsoleHarness h;
    h.start();
    h.act([&](Console& c, auto& cx) {
      c.show_all_games = k.full_list;
      c.on_game_tile_click(k.game, cx);
    });
    EXPECT_EQ(h.c().prefs.favorites, k.favorites);
    EXPECT_FALSE(h.c().show_all_games);
    EXPECT_EQ(h.c().prefs.selection.game, k.game);
    EXPECT_EQ(h.world.prefs->saves.back().favorites, k.favorites);
  }
}

TEST(GamePicker, TheSameGameKeepsItsSelectionButStillSavesAndPushes) {
  ConsoleHarness h;
  h.start(fake::start_options(true));
  auto panel = h.world.views->panels.back();
  h.act([](Console& c, auto& cx) {
    c.prefs.selection = c.prefs.selection.with_people(2);
    c.select_game("斗地主", cx);
  });
  EXPECT_EQ(h.c().prefs.selection.people, 2u);
  EXPECT_TRUE(h.c().prefs.remembered.empty());
  EXPECT_EQ(h.world.prefs->saves.size(), 1u);
  EXPECT_EQ(panel->models.back().title, "斗地主 · 2 人");
  // Another game remembers this one's selection and comes back to it.
  h.act([](Console& c, auto& cx) {
    c.select_game("跑得快", cx);
    c.select_game("斗地主", cx);
  });
  EXPECT_EQ(h.c().prefs.selection.people, 2u);
}

TEST(GamePicker, PlayersAndRuleAlwaysCommitAndANewPlayerCountResetsTheRule) {
  ConsoleHarness h;
  h.start();
  h.act([](Console& c, auto& cx) {
    c.set_rule("临汾玩法", cx);
    c.set_rule("临汾玩法", cx);
  });
  EXPECT_EQ(h.c().prefs.selection.rule, "临汾玩法");
  EXPECT_EQ(h.world.prefs->saves.size(), 2u);
  h.act([](Console& c, auto& cx) { c.set_people(3, cx); });
  EXPECT_EQ(h.world.prefs->saves.size(), 3u);
  EXPECT_EQ(h.c().prefs.selection.rule, "默认");
}

TEST(CustomDeck, DeckCountsAndTheAutomaticHand) {
  struct Case {
    const char* name;
    std::uint32_t people;
    std::uint32_t bottom;
    bool auto_hand;
    std::uint32_t decks;
    std::uint32_t hand;
  };
  const Case cases[] = {
      {"one deck, three players", 3, 3, true, 1, 17},
      {"one deck, hand kept when not automatic", 3, 3, false, 1, 20},
      {"one deck, bottom beyond the deck", 3, 60, true, 1, 1},
      {"two decks, two players: capped", 2, 0, true, 2, 54},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    ConsoleHarness h;
    h.start();
    h.act([&](Console& c, auto& cx) {
      auto s = protocol::Selection::for_game("自定义").with_people(k.people);
      s.custom.decks = 3 - k.decks;  // the other count, so the choice is a change
      s.custom.bottom = k.bottom;
      s.custom.auto_hand = k.auto_hand;
      s.custom.hand = 20;
      s.custom.counts[0] = 1;  // an earlier per-kind edit
      c.prefs.selection = s;
      c.set_decks(k.decks, cx);
    });
    const auto& custom = h.c().prefs.selection.custom;
    EXPECT_EQ(custom.decks, k.decks);
    EXPECT_EQ(custom.counts[0], 4 * k.decks);
    EXPECT_EQ(custom.counts[12], 4 * k.decks);
    EXPECT_EQ(custom.counts[13], k.decks);
    EXPECT_EQ(custom.counts[14], k.decks);
    EXPECT_EQ(custom.hand, k.hand);
    EXPECT_EQ(h.world.prefs->saves.size(), 1u);
    h.act([&](Console& c, auto& cx) { c.set_decks(k.decks, cx); });
    EXPECT_EQ(h.world.prefs->saves.size(), 1u) << "the current count changes nothing";
  }
}

TEST(CustomDeck, CountEditsAndTheHandFollowTheCounts) {
  ConsoleHarness h;
  h.start();
  h.act([](Console& c, auto&) {
    c.prefs.selection = protocol::Selection::for_game("自定义").with_people(2);
  });
  auto custom = [&] { return h.c().prefs.selection.custom; };
  h.act([](Console& c, auto& cx) { c.edit_custom_counts(CountTarget::kBottom, 0, true, 8, cx); });
  EXPECT_EQ(custom().bottom, 8u);
  EXPECT_EQ(custom().hand, std::min<std::uint32_t>((108 - 8) / 2, 54));
  h.act([](Console& c, auto& cx) { c.edit_custom_counts(CountTarget::kRank, 14, true, 0, cx); });
  EXPECT_EQ(custom().counts[14], 0u);
  h.act([](Console& c, auto& cx) { c.edit_custom_counts(CountTarget::kHand, 0, true, 10, cx); });
  EXPECT_EQ(custom().hand, 10u);
  EXPECT_FALSE(custom().auto_hand);
  h.act([](Console& c, auto& cx) { c.edit_custom_counts(CountTarget::kBottom, 0, true, 200, cx); });
  EXPECT_EQ(custom().hand, 10u) << "a hand chosen by hand stays";
  h.act([](Console& c, auto& cx) { c.edit_custom_counts(CountTarget::kHand, 0, false, 0, cx); });
  EXPECT_TRUE(custom().auto_hand);
  EXPECT_EQ(custom().hand, 1u) << "the bottom exceeds the deck";
  EXPECT_EQ(h.world.prefs->saves.size(), 5u);
}

TEST(CountMenu, ClosesOneHundredFortyMillisecondsAfterTheLastEdit) {
  ConsoleHarness h;
  h.start();
  h.act([](Console& c, auto& cx) {
    c.prefs.selection = protocol::Selection::for_game("自定义");
    c.toggle_count_menu(CountTarget::rank(3), cx);
    c.edit_custom_counts(CountTarget::kRank, 3, true, 2, cx);
  });
  const auto first = h.c().count_menu->stamp;
  h.t.advance(100ms);
  h.act([](Console& c, auto& cx) { c.edit_custom_counts(CountTarget::kRank, 3, true, 1, cx); });
  EXPECT_GT(h.c().count_menu->stamp, first);
  h.t.advance(40ms);
  EXPECT_FALSE(h.c().count_menu->closing) << "the first edit's timer is stale";
  h.t.advance(100ms);
  EXPECT_TRUE(h.c().count_menu->closing);
  // A menu reopened after an edit is not closed by that edit's timer.
  h.act([](Console& c, auto& cx) {
    c.count_menu.reset();
    c.edit_custom_counts(CountTarget::kRank, 3, true, 3, cx);
    c.toggle_count_menu(CountTarget::rank(4), cx);
  });
  h.t.advance(200ms);
  EXPECT_FALSE(h.c().count_menu->closing);
}

TEST(Selection, EveryChangeIsRefusedDuringARoundButTheMenuStillCloses) {
  ConsoleHarness h;
  fake::start_round_on_window(h);
  const auto before = h.c().prefs;
  const auto saves = h.world.prefs->saves.size();
  h.act([](Console& c, auto& cx) {
    c.count_menu = CountMenu{CountTarget::hand(), 0, false};
    c.select_game("跑得快", cx);
    c.set_people(2, cx);
    c.set_rule("临汾玩法", cx);
    c.set_decks(1, cx);
    c.edit_custom_counts(CountTarget::kHand, 0, true, 5, cx);
    c.on_ai_rules_click("斗地主", cx);
    c.toggle_count_menu(CountTarget::bottom(), cx);
  });
  EXPECT_EQ(h.c().prefs, before);
  EXPECT_EQ(h.world.prefs->saves.size(), saves);
  EXPECT_FALSE(h.c().rules_edit);
  EXPECT_EQ(h.c().count_menu->target, CountTarget::hand());
  h.t.advance(140ms);
  EXPECT_TRUE(h.c().count_menu->closing);
}

TEST(RulesDialog, DefaultsPresetsToggleCancelAndSave) {
  ConsoleHarness h;
  h.world.prefs->stored.ai_rules = {{"dou_3_2", false}, {"dou_4_2", true}};
  h.start();
  h.act([](Console& c, auto& cx) { c.on_ai_rules_click("跑得快", cx); });
  ASSERT_TRUE(h.c().rules_edit);
  const std::map<std::string, bool> defaults = {
      {"pao_3", false},
      {"pao_3_1", false},
      {"pao_3_2", true},
      {"pao_3_pair", false},
      {"pao_serial_triple", false},
      {"pao_serial_3_2", true},
      {"pao_4_2", false},
      {"pao_4_3", true},
      {"pao_4_3_is_bomb", false},
      {"pao_pass", false},
      {"pao_aaa_bomb", false},
  };
  EXPECT_EQ(*h.c().rules_edit, defaults);
  h.act([](Console& c, auto& cx) { c.apply_rule_preset(true, cx); });
  for (const auto& [key, on] : *h.c().rules_edit) EXPECT_TRUE(on) << key;
  h.act([](Console& c, auto& cx) { c.apply_rule_preset(false, cx); });
  EXPECT_EQ(*h.c().rules_edit, defaults) << "the classic preset is the defaults";
  fake::NotifyCounter notified(h.t.app(), h.weak);
  h.act([](Console& c, auto& cx) { c.toggle_edit_rule("dou_3_2", cx); });
  EXPECT_EQ(notified.count(), 1) << "a key the dialog does not hold still redraws";
  h.act([](Console& c, auto& cx) { c.toggle_edit_rule("pao_pass", cx); });
  EXPECT_EQ(h.c().rules_edit->count("dou_3_2"), 0u);
  EXPECT_TRUE(h.c().rules_edit->at("pao_pass"));
  h.act([](Console& c, auto& cx) { c.save_rules_edit(cx); });
  EXPECT_FALSE(h.c().rules_edit);
  const auto& saved = h.world.prefs->saves.back().ai_rules;
  EXPECT_TRUE(saved.at("pao_pass"));
  EXPECT_FALSE(saved.at("dou_3_2")) << "the other game's switches stay";
  EXPECT_TRUE(saved.at("dou_4_2"));
  h.act([](Console& c, auto& cx) {
    c.on_ai_rules_click("斗地主", cx);
    c.toggle_edit_rule("dou_4_2", cx);
    c.cancel_rules_dialog(cx);
  });
  EXPECT_FALSE(h.c().rules_edit);
  EXPECT_TRUE(h.c().prefs.ai_rules.at("dou_4_2"));
}

TEST(RulesDialog, AnOpenDialogStillSavesDuringARound) {
  ConsoleHarness h;
  h.start();
  h.act([](Console& c, auto& cx) { c.on_ai_rules_click("斗地主", cx); });
  fake::start_round_on_window(h);
  h.act([](Console& c, auto& cx) {
    c.toggle_edit_rule("dou_3_2", cx);
    c.save_rules_edit(cx);
  });
  EXPECT_FALSE(h.c().prefs.ai_rules.at("dou_3_2"));
}

TEST(GamePicker, TilesIgnoreClicksUnderTheLoginRulesOrUpdateDialog) {
  ConsoleHarness h;
  h.start();
  h.act([](Console& c, auto& cx) {
    c.rules_edit.emplace();
    c.on_game_tile_click("跑得快", cx);
    c.rules_edit.reset();
    fake::show_update_dialog(c);
    c.on_game_tile_click("跑得快", cx);
  });
  EXPECT_EQ(h.c().prefs.selection.game, "斗地主");
}

}  // namespace
}  // namespace vantorel::console
