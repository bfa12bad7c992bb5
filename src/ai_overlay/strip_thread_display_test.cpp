// The strip's follow thread on a real display: a game window of another process, a strip window
// of ours opened without being shown, and the window manager between them.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ai_overlay/strip_thread.h"
#include "panel/dock_thread.h"
#include "platform/linux/x11_init.h"
#include "support/x_probe/x_probe.h"
#include "support/x_test_client/x_test_client_process.h"

namespace vantorel::ai_overlay {
namespace {

using namespace std::chrono_literals;
using test_support::OverlayWindowOptions;
using test_support::ProbeRect;
using test_support::wait_until;
using test_support::XProbe;
using test_support::XTestClientProcess;

const tracking::AiAdviceState kComputing{tracking::AiAdviceState::Computing{}};
const tracking::AiAdviceState kIdle{tracking::AiAdviceState::Idle{}};

// Each test gets its own game process and an unmapped strip. The tests either spawn the follow
// thread into thread_ or drive a ticker themselves.
class StripThreadDisplayTest : public ::testing::Test {
 protected:
  // Runs before any fixture object exists, and so before probe_ is constructed.
  static void SetUpTestSuite() { platform::linux_x11::init_threads(); }
  void SetUp() override {
    ASSERT_TRUE(probe_.connected());
    game_ = std::make_unique<XTestClientProcess>(
        std::vector<std::string>{"--size", "1000x700", "--position", "200,150"});
    ASSERT_TRUE(game_->started()) << game_->failure();
    OverlayWindowOptions unshown;
    unshown.map = false;
    strip_ = probe_.create_overlay({0, 0, 140, 132}, unshown);
  }
  void TearDown() override {
    // The flag is null when a test spawned no thread or SetUp failed early. The thread is
    // detached, so it is asked to stop and not joined.
    if (thread_.stop) thread_.stop->store(true);
  }

  std::uint64_t game() const { return game_->window(); }

  // The compact panel's place: flush with the client's right edge, centred vertically.
  ProbeRect compact_place() {
    // Read from the display at each call, so after a move it gives the new place.
    const ProbeRect c = *probe_.client_rect(game());
    return {c.x + c.width - 140, c.y + (c.height - 132) / 2, 140, 132};
  }
  // Polls, because the thread places the strip in its own time. The expected place is worked out
  // once, before the wait.
  bool shown_at(const ProbeRect& where) {
    return wait_until(
        [&] { return probe_.viewable(strip_) && probe_.client_rect(strip_) == where; });
  }
  // Higher means nearer the top. A strip missing from the order gives −1, which can never be one
  // above the game.
  long stack_index(std::uint64_t window) {
    const auto order = probe_.stacking();
    const auto at = std::find(order.begin(), order.end(), window);
    return at == order.end() ? -1 : at - order.begin();
  }

  XProbe probe_;
  std::unique_ptr<XTestClientProcess> game_;
  std::uint64_t strip_ = 0;
  StripThread thread_;
};

// Geometry stays absent, as the compact position does not use it.
StripContents compact(bool hidden) {
  StripContents c;
  c.size = {140, 132};
  c.compact = true;
  c.hidden = hidden;
  return c;
}

TEST_F(StripThreadDisplayTest, ShownAboveTheGameOnlyWhileThereIsAdviceAndClicksPassThrough) {
  thread_ = spawn_strip_thread(game(), strip_, compact(true),
                               platform::overlay_platform_factory(nullptr));
  // Idle: never shown, whatever the game does.
  ASSERT_TRUE(game_->command("move 220,160"));
  std::this_thread::sleep_for(50ms);  // a few ticks
  EXPECT_FALSE(probe_.viewable(strip_));

  // Size and look are unchanged; the step from idle to computing alone makes the strip appear.
  thread_.shared->set_layout(true, {140, 132}, kComputing);
  EXPECT_TRUE(shown_at(compact_place())) << "not shown at the right edge";
  EXPECT_EQ(probe_.input_rectangles(strip_), 0) << "the strip takes clicks";
  // Waited for separately, because a tick restacks the strip only after showing it.
  EXPECT_TRUE(wait_until([&] { return stack_index(strip_) == stack_index(game()) + 1; }))
      << "not directly above the game";
  EXPECT_NE(probe_.focus(), strip_);

  ASSERT_TRUE(game_->command("move 400,200"));
  EXPECT_TRUE(shown_at(compact_place())) << "did not follow the game";

  thread_.shared->set_layout(true, {140, 132}, kIdle);
  EXPECT_TRUE(wait_until([&] { return !probe_.viewable(strip_); })) << "shown while idle";
  thread_.shared->set_layout(true, {140, 132}, kComputing);
  EXPECT_TRUE(shown_at(compact_place()));

  // The advice is still there, so it is the game's state that has to hide the strip.
  ASSERT_TRUE(game_->command("iconify"));
  EXPECT_TRUE(wait_until([&] { return !probe_.viewable(strip_); })) << "shown while minimised";
  ASSERT_TRUE(game_->command("map"));
  EXPECT_TRUE(shown_at(compact_place())) << "not back with the game";
  // Checked again, since a window that is mapped anew may come back at another height in the
  // stack.
  EXPECT_TRUE(wait_until([&] { return stack_index(strip_) == stack_index(game()) + 1; }));
  EXPECT_EQ(probe_.input_rectangles(strip_), 0);
}

// Drives the ticker without a thread, so that the result of tick() can be seen. The game either
// destroys its window on command or has its whole process killed, each with the strip shown and
// hidden.
TEST_F(StripThreadDisplayTest, TickerEndsOnceTheGameIsGoneEvenWhileHidden) {
  struct Case {
    const char* how;
    bool hidden;
  } cases[] = {{"destroy", false}, {"kill", false}, {"destroy", true}, {"kill", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.how) + (c.hidden ? ", hidden" : ", shown"));
    // The first case uses the game from SetUp; each later one needs a new game, as the case before
    // dropped its own. The strip window is reused, and the new ticker attaches it to the new game.
    if (!game_) {
      game_ = std::make_unique<XTestClientProcess>(std::vector<std::string>{"--size", "600x400"});
      ASSERT_TRUE(game_->started());
    }
    auto platform = platform::open_overlay_platform(nullptr);
    ASSERT_TRUE(platform);
    StripTicker ticker(**platform, game(), strip_,
                       std::make_shared<StripShared>(compact(c.hidden)));
    ticker.start();
    // Has to succeed, so that a later false can be put down to the game's end.
    ASSERT_TRUE(ticker.tick());
    if (std::string(c.how) == "kill") {
      game_->kill();
    } else {
      ASSERT_TRUE(game_->command(c.how));
    }
    bool ended = false;
    // The end of another process's window takes time to become visible here. 400 ticks of 12 ms
    // allow about 4.8 s.
    for (int i = 0; i < 400 && !ended; ++i) {
      (*platform)->sleep_for(panel::kOverlayTick);
      ended = !ticker.tick();
    }
    EXPECT_TRUE(ended) << "the ticker did not end within 400 ticks";
    game_.reset();
  }
}

}  // namespace
}  // namespace vantorel::ai_overlay
