// gtest comes before Xlib, whose macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "base/async_queue.h"
#include "platform/linux/x11_hotkeys.h"
#include "platform/linux/x11_init.h"
#include "support/x_input/x_input.h"

namespace vantorel::platform::linux_x11 {
namespace {

using namespace std::chrono_literals;
using test_support::ForeignKeyGrab;
using test_support::LockState;
using test_support::XInput;

const std::vector<std::string> kCtrlAlt{"Control_L", "Alt_L"};

std::vector<std::string> ctrl_alt(const std::string& key) { return {"Control_L", "Alt_L", key}; }

// Gives each test a running set of three hotkeys, H as 1, R as 2 and M as 3, with nothing
// registered yet. M serves as the sentinel. Presses travel from the hotkey thread through the
// queue to the test.
class X11HotkeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    init_threads();
    ASSERT_TRUE(input_.ok()) << input_.failure();
    hotkeys_ = start({{1, 'h'}, {2, 'r'}, {3, 'm'}});
    ASSERT_NE(hotkeys_, nullptr);
  }

  // ASSERT macros need a function returning void, so a failure is recorded with ADD_FAILURE and
  // null is returned for the caller to check. The callback owns a copy of the sender, as it runs
  // on the hotkey thread.
  std::unique_ptr<GlobalHotkeys> start(std::vector<GlobalHotkey> keys) {
    auto started = start_x11_hotkeys(
        std::move(keys), [sender = presses_.sender](int id) mutable { sender.try_send(id); });
    if (!started) {
      ADD_FAILURE() << started.error().full_text();
      return nullptr;
    }
    return std::move(*started);
  }

  // Waits for the thread, so that the chords that follow meet the new state. A failed ASSERT here
  // leaves only this helper; the test itself goes on.
  void set_registered(bool registered) {
    hotkeys_->set_registered(registered);
    ASSERT_TRUE(hotkeys_->wait_settled(5s)) << "the hotkey thread did not carry out the request";
  }

  // The next hotkey pressed, or nothing within the time.
  std::optional<int> next_press(std::chrono::milliseconds timeout = 3s) {
    return presses_.receiver.receive_for(timeout).item;
  }

  // Presses Ctrl+Alt+M and expects it to be the next hotkey seen: whatever was pressed before
  // and did not arrive by then never will (the thread handles key events in order).
  void expect_nothing_before_sentinel() {
    ASSERT_TRUE(input_.chord(ctrl_alt("m")));
    EXPECT_EQ(next_press(), std::optional<int>(3));
  }

  Queue<int> presses_ = unbounded_queue<int>();
  XInput input_;
  // Declared last and so destroyed first: the hotkey thread has ended before the queue and the
  // input go away.
  std::unique_ptr<GlobalHotkeys> hotkeys_;
};

TEST_F(X11HotkeysTest, PressesArriveOnlyWhileRegistered) {
  EXPECT_TRUE(hotkeys_->registered_hotkeys().empty());
  // Pressed before registering. Had it been delivered, the first next_press below would return 1
  // instead of 2.
  ASSERT_TRUE(input_.chord(ctrl_alt("h")));

  set_registered(true);
  EXPECT_EQ(hotkeys_->registered_hotkeys(), (std::vector<int>{1, 2, 3}));
  EXPECT_FALSE(test_support::key_combination_free('h'));
  ASSERT_TRUE(input_.chord(ctrl_alt("r")));
  EXPECT_EQ(next_press(), std::optional<int>(2)) << "a press before registering arrived";
  ASSERT_TRUE(input_.chord(ctrl_alt("h")));
  EXPECT_EQ(next_press(), std::optional<int>(1));

  set_registered(false);
  EXPECT_TRUE(hotkeys_->registered_hotkeys().empty());
  EXPECT_TRUE(test_support::key_combination_free('h')) << "released hotkeys are still grabbed";
  ASSERT_TRUE(input_.chord(ctrl_alt("h")));
  // Registered again only so that the sentinel can arrive; if it comes first, the H pressed while
  // released was not reported.
  set_registered(true);
  expect_nothing_before_sentinel();
}

// Every lock state must give the same id, which needs both the grabs for each lock combination and
// the masking of lock bits in the event.
TEST_F(X11HotkeysTest, LockStatesDoNotMatter) {
  set_registered(true);
  const LockState states[] = {
      {.num_lock = true}, {.caps_lock = true}, {.num_lock = true, .caps_lock = true}, {}};
  for (const LockState& locks : states) {
    SCOPED_TRACE(::testing::Message()
                 << "NumLock " << locks.num_lock << ", CapsLock " << locks.caps_lock);
    ASSERT_TRUE(input_.set_locks(locks));
    ASSERT_TRUE(input_.chord(ctrl_alt("h")));
    EXPECT_EQ(next_press(), std::optional<int>(1));
  }
}

TEST_F(X11HotkeysTest, OtherCombinationsAreNotTheHotkey) {
  set_registered(true);
  // Each chord misses the hotkey in its own way: no Alt, no Ctrl, an extra Shift, a letter not
  // registered, no modifiers at all.
  const std::vector<std::string> chords[] = {
      {"Control_L", "h"},          {"Alt_L", "h"}, {"Control_L", "Alt_L", "Shift_L", "h"},
      {"Control_L", "Alt_L", "j"}, {"h"},
  };
  for (const auto& chord : chords) ASSERT_TRUE(input_.chord(chord));
  expect_nothing_before_sentinel();
}

// Expects exactly two reports, one for the long hold and one for the separate press after it. The
// sentinel then shows that the repeats added no third.
TEST_F(X11HotkeysTest, HoldingTheKeysCountsOnePress) {
  set_registered(true);
  for (const auto& key : kCtrlAlt) ASSERT_TRUE(input_.press(key));
  // The server repeats the held letter a dozen times or more meanwhile.
  ASSERT_TRUE(input_.hold_repeating("h", 400ms));
  ASSERT_TRUE(input_.press("h"));
  ASSERT_TRUE(input_.release("h"));
  for (const auto& key : kCtrlAlt) ASSERT_TRUE(input_.release(key));
  EXPECT_EQ(next_press(), std::optional<int>(1));
  EXPECT_EQ(next_press(), std::optional<int>(1)) << "a second press after the release was lost";
  expect_nothing_before_sentinel();
}

TEST_F(X11HotkeysTest, ACombinationAnotherClientHoldsIsUnavailable) {
  {
    ForeignKeyGrab taken('r');
    ASSERT_TRUE(taken.held()) << "Ctrl+Alt+R is held by a client outside the test";
    set_registered(true);
    // The refused R is left out while the others are still held: one failed grab does not undo the
    // rest.
    EXPECT_EQ(hotkeys_->registered_hotkeys(), (std::vector<int>{1, 3}));
    // R goes first on purpose: had it been reported, 2 would come out of the queue before 1.
    ASSERT_TRUE(input_.chord(ctrl_alt("r")));
    ASSERT_TRUE(input_.chord(ctrl_alt("h")));
    EXPECT_EQ(next_press(), std::optional<int>(1)) << "the other client's combination arrived";
  }
  // Once the other program lets go, the next registration takes it.
  set_registered(true);
  // The state was already registered, but the repeated request makes the thread try the missing
  // grab again, while 1 and 3 are kept as they are.
  EXPECT_EQ(hotkeys_->registered_hotkeys(), (std::vector<int>{1, 2, 3}));
  ASSERT_TRUE(input_.chord(ctrl_alt("r")));
  EXPECT_EQ(next_press(), std::optional<int>(2));
}

TEST_F(X11HotkeysTest, FollowsAChangedKeyboardMapping) {
  set_registered(true);
  // The mapping changes reach the thread asynchronously: press until the new key works.
  auto arrives_within_attempts = [&](auto press) {
    // Up to 40 waits of 250 ms allow about ten seconds. Presses made before the thread has
    // followed the mapping are simply lost, so one wait is not enough.
    for (int attempt = 0; attempt < 40; ++attempt) {
      if (!press()) return false;
      if (next_press(250ms) == std::optional<int>(1)) return true;
    }
    return false;
  };
  {
    test_support::MovedKey moved('h');
    ASSERT_TRUE(moved.ok()) << "no free key code to move the letter to";
    EXPECT_TRUE(arrives_within_attempts([&] {
      return input_.chord_code(kCtrlAlt, moved.new_code());
    })) << "Ctrl+Alt+H on its new key code never arrived";
  }
  // The mapping change at the end of the scope has to be followed too, so this also polls.
  EXPECT_TRUE(arrives_within_attempts([&] { return input_.chord(ctrl_alt("h")); }))
      << "Ctrl+Alt+H on its own key code again never arrived";
}

TEST_F(X11HotkeysTest, DroppingReleasesTheGrabs) {
  set_registered(true);
  ASSERT_FALSE(test_support::key_combination_free('m'));
  hotkeys_.reset();
  // Can be checked at once: the destructor joins the thread, which ungrabs the keys and syncs with
  // the server before it ends.
  EXPECT_TRUE(test_support::key_combination_free('m'));
}

TEST(X11HotkeysStart, WithoutADisplayReportsAnError) {
  init_threads();
  const char* saved = std::getenv("DISPLAY");
  // Copied because setenv may invalidate the pointer that getenv returned.
  const std::string display = saved != nullptr ? saved : "";
  setenv("DISPLAY", ":9876", 1);
  auto started = start_x11_hotkeys({{1, 'h'}}, [](int) {});
  // Put back before the assertions, since a failing ASSERT returns from the test at once.
  if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
  ASSERT_FALSE(started);
  EXPECT_NE(started.error().full_text().find(":9876"), std::string::npos)
      << started.error().full_text();
}

}  // namespace
}  // namespace vantorel::platform::linux_x11
