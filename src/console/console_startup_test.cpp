// The start-up tasks: the release timer, the login restore and the `--target` search.

#include <gtest/gtest.h>

#include <chrono>

#include "console/console.h"
#include "console/testing/console_harness.h"

namespace vantorel::console {
namespace {

using namespace std::chrono_literals;
using fake::candidate;
using fake::ConsoleHarness;

TEST(ReleaseTimer, FirstCheckAfterFiveSecondsThenEverySixHours) {
  ConsoleHarness h;
  h.start();
  h.t.advance(4999ms);
  EXPECT_TRUE(h.world.update->checks.empty());
  h.t.advance(1ms);
  EXPECT_EQ(h.world.update->checks.size(), 1u);
  h.t.advance(21600s - 1ms);
  EXPECT_EQ(h.world.update->checks.size(), 1u);
  h.t.advance(1ms);
  EXPECT_EQ(h.world.update->checks.size(), 2u);
}

TEST(ReleaseTimer, EndsWithTheController) {
  ConsoleHarness h;
  h.start();
  h.t.app().close_window(h.window);
  h.t.run_until_idle();
  ASSERT_FALSE(h.alive());
  h.t.advance(30s);
  EXPECT_TRUE(h.world.update->checks.empty());
}

TEST(LoginRestore, EveryOutcomeEndsTheRestoreAndAsksForTheAccount) {
  struct Case {
    const char* name;
    Result<std::optional<std::string>> stored;
    std::optional<std::string> session_before;  // set while the read runs
    std::optional<std::string> session_after;
    bool account_requested;
  };
  const Case cases[] = {
      {"stored id", std::optional<std::string>("sid-7"), {}, "sid-7", true},
      {"nothing stored", std::optional<std::string>{}, "sid-old", {}, false},
      {"read error", fail("无法读取钥匙串"), "sid-old", "sid-old", true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    ConsoleHarness h;
    h.world.account->stored = k.stored;
    h.start();
    EXPECT_TRUE(h.c().restoring_login);
    h.act([&](Console& c, auto&) { c.session_id = k.session_before; });
    h.run_jobs();
    EXPECT_FALSE(h.c().restoring_login);
    EXPECT_EQ(h.c().session_id, k.session_after);
    EXPECT_EQ(h.world.account->info_requests.size(), k.account_requested ? 1u : 0u);
    EXPECT_FALSE(h.c().error) << "a read error is dropped without a message";
  }
}

TEST(LoginRestore, AResultAfterTheControllerIsGoneChangesNothing) {
  ConsoleHarness h;
  h.world.account->stored = std::optional<std::string>("sid-7");
  h.start();
  h.t.app().close_window(h.window);
  h.t.run_until_idle();
  h.run_jobs();
  EXPECT_TRUE(h.world.account->info_requests.empty());
}

TEST(TargetSearch, TheFirstMatchingWindowInListOrderIsCapturedWhenItAppears) {
  ConsoleHarness h;
  h.start(fake::start_options(true, "斗地主"));
  EXPECT_EQ(h.world.capture->list_calls, 1);
  h.t.advance(500ms);
  EXPECT_EQ(h.world.capture->list_calls, 2);
  EXPECT_TRUE(h.world.views->panels.empty()) << "no demonstration before the window is found";
  h.world.capture->listing =
      std::vector{candidate(0x1, "记事本", false), candidate(0x2, "微信 斗地主 A"),
                  candidate(0x3, "微信 斗地主 B")};
  h.t.advance(500ms);
  EXPECT_EQ(h.world.capture->list_calls, 3);
  ASSERT_EQ(h.world.capture->workers.size(), 1u);
  EXPECT_EQ(h.world.capture->last_window()->candidate.hwnd, 0x2u);
  EXPECT_EQ(h.world.views->panels.size(), 1u);
  h.t.advance(10s);
  EXPECT_EQ(h.world.capture->list_calls, 3) << "the search ends with its success";
}

TEST(TargetSearch, AnEmptyTextMatchesTheFirstWindow) {
  ConsoleHarness h;
  h.world.capture->listing = std::vector{candidate(0x5, "任意窗口", false)};
  h.start(fake::start_options(false, ""));
  ASSERT_EQ(h.world.capture->workers.size(), 1u);
  EXPECT_EQ(h.world.capture->last_window()->candidate.hwnd, 0x5u);
}

TEST(TargetSearch, GivesUpSilentlyAfterThirtyAttemptsHalfASecondApart) {
  ConsoleHarness h;
  h.start(fake::start_options(false, "没有"));
  for (int i = 1; i < 30; ++i) {
    EXPECT_EQ(h.world.capture->list_calls, i);
    h.t.advance(499ms);
    EXPECT_EQ(h.world.capture->list_calls, i);
    h.t.advance(1ms);
  }
  EXPECT_EQ(h.world.capture->list_calls, 30);
  h.t.advance(60s);
  EXPECT_EQ(h.world.capture->list_calls, 30);
  EXPECT_TRUE(h.world.capture->workers.empty());
  EXPECT_FALSE(h.c().error);
}

TEST(TargetSearch, StopsWhenTheControllerIsGone) {
  ConsoleHarness h;
  h.start(fake::start_options(false, "没有"));
  h.t.app().close_window(h.window);
  h.t.run_until_idle();
  h.t.advance(5s);
  EXPECT_EQ(h.world.capture->list_calls, 1);
}

TEST(TargetSearch, AListingFailureShowsItsErrorAndTheSearchGoesOn) {
  ConsoleHarness h;
  h.world.capture->listing = fail("无法连接显示服务");
  h.start(fake::start_options(false, "斗地主"));
  EXPECT_EQ(h.c().error, "读取窗口失败，无法连接显示服务");
  h.world.capture->listing = std::vector{candidate(0x2, "微信 斗地主")};
  h.t.advance(500ms);
  EXPECT_EQ(h.world.capture->workers.size(), 1u);
  EXPECT_FALSE(h.c().error);
}

TEST(TargetSearch, AWindowFoundDuringARoundDoesNotReplaceTheRoundWithTheDemonstration) {
  ConsoleHarness h;
  h.start(fake::start_options(true, "斗地主"));
  // The user picks a picture and starts a real round before the window appears.
  h.run_jobs();
  h.act([](Console& c, auto& cx) {
    c.session_id = "sid";
    c.prefs.selection = protocol::Selection::for_game("跑得快");
    c.start_capture({capture::CaptureSource::Image{"/tmp/t.png"}}, cx);
  });
  h.world.capture->last().frame(true);
  ASSERT_TRUE(h.settle_until([&] { return h.c().frame.has_value(); }));
  h.act([](Console& c, auto& cx) { c.start_tracking(cx); });
  ASSERT_TRUE(h.c().round);
  const auto panels = h.world.views->panels.size();
  h.world.capture->listing = std::vector{candidate(0x2, "微信 斗地主")};
  h.t.advance(500ms);
  EXPECT_EQ(h.c().prefs.selection.game, "跑得快");
  EXPECT_FALSE(h.c().snapshot) << "no demonstration snapshot in a real round";
  EXPECT_FALSE(h.c().account);
  EXPECT_EQ(h.world.views->panels.size(), panels) << "the round's panel stays";
  EXPECT_EQ(h.world.capture->workers.size(), 1u) << "no capture starts during a round";
}

}  // namespace
}  // namespace vantorel::console
