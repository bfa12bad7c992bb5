// The demonstration: built-in data reaches the panel model, the strip and the tray without any
// service, and ending it closes the overlays.

#include <gtest/gtest.h>

#include <variant>

#include "console/console.h"
#include "console/testing/console_harness.h"

namespace vantorel::console {
namespace {

using fake::ConsoleHarness;

// Each test starts a ConsoleHarness in demonstration mode and reads back what reached the fake
// views, tray, session and account. Start-up runs load_demo, which fills the controller and opens
// the panel, and opens the strip if the stored preferences allow it. The fakes keep their records
// after the controller lets go of a view, so a test can still ask whether it was released.
TEST(Demo, ThePanelShowsRoundThreeWithItsCountsAndEachSeatsCardsLeft) {
  ConsoleHarness h;
  h.start(fake::start_options(true));
  ASSERT_EQ(h.world.views->panels.size(), 1u);
  const auto& panel = *h.world.views->panels[0];
  ASSERT_FALSE(panel.models.empty());
  const auto& model = panel.models.back();
  EXPECT_EQ(model.round_number, 3u);
  ASSERT_TRUE(model.remaining);
  EXPECT_EQ(*model.remaining, (board::RankCounts{1, 4, 4, 4, 0, 0, 2, 4, 1, 4, 1, 4, 3, 1, 1}));
  ASSERT_EQ(model.seats.size(), 3u);
  // The landlord ("上") has the 3 bottom cards on top of its 17 and has played 8.
  EXPECT_EQ(model.seats[0].label, "上");
  // 17 + 3 - 8 = 12; the two other seats start from 17, so 13 and 4 mean 4 and 13 cards played.
  EXPECT_EQ(model.seats[0].cards_left, 12u);
  EXPECT_EQ(model.seats[1].label, "我");
  EXPECT_EQ(model.seats[1].cards_left, 13u);
  EXPECT_EQ(model.seats[2].label, "下");
  EXPECT_EQ(model.seats[2].cards_left, 4u);
  EXPECT_EQ(model.title, "斗地主 · 3 人");
  EXPECT_FALSE(h.c().round) << "the demonstration runs no round";
  EXPECT_FALSE(h.c().session_id) << "the title bar still offers the login";
  ASSERT_TRUE(h.c().account);
  EXPECT_EQ(h.c().account->phone.size(), 11u);
  EXPECT_EQ(h.c().status, "已连接记牌服务");
  EXPECT_TRUE(h.world.session->rounds.empty());
  // start_up skips the login restore in demonstration mode, so the stored credential is not read.
  EXPECT_EQ(h.world.account->load_calls, 0);
}

// load_demo writes the three advice fields inside its ai_enabled branch, so here they keep the
// values they had before it ran.
TEST(Demo, AiAdviceOffOpensOnlyThePanelAndLeavesTheAdviceAlone) {
  ConsoleHarness h;
  h.start(fake::start_options(true));
  EXPECT_TRUE(h.world.views->strips.empty());
  EXPECT_FALSE(h.c().ai_this_round);
  EXPECT_EQ(h.c().ai_available, 2);
  EXPECT_TRUE(std::holds_alternative<tracking::AiAdviceState::Idle>(h.c().ai_advice.value));
}

TEST(Demo, AiAdviceOnShowsTheStripThoughNoFollowThreadPlacesIt) {
  ConsoleHarness h;
  // Set before start, because the controller loads its preferences in its constructor.
  h.world.prefs->stored.ai_enabled = true;
  h.start(fake::start_options(true));
  ASSERT_EQ(h.world.views->strips.size(), 1u);
  const auto& strip = *h.world.views->strips[0];
  const auto* items = std::get_if<tracking::AiAdviceState::Items>(&strip.opening.state.value);
  ASSERT_NE(items, nullptr);
  ASSERT_EQ(items->items.size(), 3u);
  EXPECT_EQ(std::get<tracking::AiAdviceItem::Play>(items->items[0].value).win_ppm, 624000u);
  EXPECT_FALSE(strip.opening.options.show);
  EXPECT_TRUE(h.world.threads->follows.empty()) << "there is no game window to follow";
  // The window is created hidden. Without a table window open_ai_strip finds no thread to place it
  // and, as the advice is not idle, shows it itself, once.
  EXPECT_EQ(strip.shown, (std::vector<bool>{true}));
  EXPECT_TRUE(h.c().ai_this_round);
  EXPECT_EQ(h.c().ai_available, 1);
}

TEST(Demo, TheTrayShowsTrackingWhileThePanelIsOpenAndEndingClosesTheOverlays) {
  ConsoleHarness h;
  h.world.prefs->stored.ai_enabled = true;
  h.start(fake::start_options(true));
  ASSERT_FALSE(h.world.tray->statuses().empty());
  EXPECT_EQ(h.world.tray->statuses().back().tooltip, "Vantorel · 记牌中 · 第 3 局 · ");
  EXPECT_TRUE(h.world.tray->statuses().back().active);
  // Ends the demonstration through the same call that ends tracking, although no round is running.
  h.act([](Console& c, auto& cx) { c.end_tracking(cx); });
  EXPECT_FALSE(h.c().panel);
  EXPECT_FALSE(h.c().ai_strip);
  EXPECT_TRUE(h.world.views->panels[0]->released);
  EXPECT_TRUE(h.world.views->strips[0]->released);
  EXPECT_EQ(h.world.tray->statuses().back().tooltip, "Vantorel");
  EXPECT_FALSE(h.world.tray->statuses().back().active);
  // Only the console window is left.
  EXPECT_EQ(h.t.app().windows().size(), 1u);
}

}  // namespace
}  // namespace vantorel::console
