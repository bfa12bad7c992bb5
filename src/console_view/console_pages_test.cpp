// The console window's tree in each of its states, compared with golden dumps, and a picture of
// each for a person to look at.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "console_view/testing/console_view_harness.h"

namespace vantorel::console_view {
namespace {

using console::Console;
using testing::ViewHarness;

// One window state. The name becomes both a heading in the golden dump and part of a PNG file
// name, so it must be unique and fit for a file name; renaming a state changes the golden text
// too.
struct PageState {
  std::string name;
  std::function<void(ViewHarness&)> arrange;
};

// A release with notes in two paragraphs.
update::UpdateOffer release_notes() {
  update::UpdateOffer o = console::fake::release_offer();
  o.release_notes = "修复了记牌偶尔漏记的问题\n\n新增跑得快的自定义牌副";
  return o;
}

// Fills the hand with equal cards, since these pages need a hand of a given size rather than
// particular cards.
tracking::GameSnapshot snapshot_of(std::size_t hand, std::uint64_t game_count) {
  tracking::GameSnapshot s;
  s.hand_cards.assign(hand, 3);
  s.game_count = game_count;
  return s;
}

// Both tests walk this list. Its order is the order of the sections in the golden dump, so moving
// an entry changes the expected text.
const std::vector<PageState>& page_states() {
  static const std::vector<PageState> states = {
      {"restoring-login", [](ViewHarness& v) { v.start({}, false); }},
      {"idle-logged-out", [](ViewHarness& v) { v.start(); }},
      {"idle-logged-in-ai-on",
       [](ViewHarness& v) {
         v.start();
         v.log_in();
         // Fields written directly are followed by cx.notify() to ask for a redraw; the
         // arrangements that go through a Console method hand it cx instead.
         v.act([](Console& c, auto& cx) {
           c.prefs.ai_enabled = true;
           c.error = "读取窗口失败，没有权限";
           cx.notify();
         });
       }},
      {"account-menu",
       [](ViewHarness& v) {
         v.start();
         v.log_in("138****0000", "80012");
         v.act([](Console& c, auto& cx) { c.toggle_account_menu(cx); });
       }},
      {"rules-dialog",
       [](ViewHarness& v) {
         v.start();
         v.log_in();
         v.act([](Console& c, auto& cx) {
           // The selected game is set first so that the page under the dialog agrees with the game
           // whose rules are opened.
           c.prefs.selection.game = "跑得快";
           c.on_ai_rules_click("跑得快", cx);
         });
       }},
      {"login-view",
       [](ViewHarness& v) {
         v.start();
         v.act([](Console& c, auto& cx) { c.on_login_click(cx); });
       }},
      {"update-dialog",
       [](ViewHarness& v) {
         v.start();
         v.act([](Console& c, auto& cx) {
           console::fake::set_update_state<update::UpdateState::Ready>(c.update, release_notes());
           c.update.open_dialog();
           cx.notify();
         });
       }},
      {"update-mandatory-download",
       [](ViewHarness& v) {
         v.start();
         v.act([](Console& c, auto& cx) {
           // Starts from a fresh flow, so that no earlier update state can influence whether the
           // download starts.
           c.update = update::UpdateFlow();
           update::UpdateOffer offer = release_notes();
           // 104,857,600 bytes is 100 MiB and the progress reported below is 52,428,800, so the
           // dialog is captured at exactly 50 %.
           offer.asset_byte_size = 104'857'600;
           auto started = c.update.download_update(offer, true, true);
           // Progress is reported under the generation that download_update returned, so the
           // download must have started before this line reads it.
           c.update.apply_progress(started.start->generation, 52'428'800);
           cx.notify();
         });
       }},
      {"update-failed",
       [](ViewHarness& v) {
         v.start();
         v.act([](Console& c, auto& cx) {
           console::fake::set_update_state<update::UpdateState::Failed>(
               c.update, console::fake::release_offer());
           c.update.open_dialog();
           cx.notify();
         });
       }},
      {"update-entry",
       [](ViewHarness& v) {
         v.start();
         v.act([](Console& c, auto& cx) {
           // The same Ready state as in "update-dialog", but open_dialog is not called, which
           // leaves the title bar's entry to be captured instead of the dialog.
           console::fake::set_update_state<update::UpdateState::Ready>(
               c.update, console::fake::release_offer());
           cx.notify();
         });
       }},
      {"tracking",
       [](ViewHarness& v) {
         v.start();
         console::fake::start_round_on_window(v.h);
         // Puts the round at 125 seconds, or 2 minutes 5 seconds; settle adds one more second
         // before the dump is taken.
         v.h.t.advance(std::chrono::seconds(125));
         v.act([](Console& c, auto& cx) {
           // Written after the clock has moved, so that work done during those 125 seconds cannot
           // replace the snapshot.
           c.snapshot = snapshot_of(17, 3);
           c.ai_this_round = true;
           c.ai_available = 1;
           c.prefs.ai_position = prefs::AiPosition::Right;
           cx.notify();
         });
       }},
      {"demo", [](ViewHarness& v) { v.start(console::fake::start_options(true)); }},
  };
  return states;
}

// Lets every animation of the state end, as a user would see the window a moment later.
void settle(ViewHarness& v) {
  // One second is far longer than the console's short transitions, such as the 140 ms switch; the
  // idle run then handles the work that the step left behind.
  v.h.t.advance(std::chrono::seconds(1));
  v.h.t.run_until_idle();
}

TEST(ConsolePages, EveryStateMatchesItsGoldenDump) {
  // The dumps are joined under "== name ==" headings and compared once, so a failure reports the
  // differences of several states together.
  std::string all;
  for (const PageState& s : page_states()) {
    // A new harness for each state keeps logins, open dialogs and clock time from leaking into the
    // next one.
    ViewHarness v;
    s.arrange(v);
    settle(v);
    all += "== " + s.name + " ==\n" + v.dump();
  }
  const std::string difference = testing::golden("console_pages.txt", all);
  EXPECT_TRUE(difference.empty()) << difference;
}

// No pixels are compared: the test passes when the picture has the window's size and can be saved.
TEST(ConsolePages, ScreenshotsOfEveryStateForAPersonToLookAt) {
  for (const PageState& s : page_states()) {
    ViewHarness v;
    s.arrange(v);
    settle(v);
    QImage image = v.h.t.screenshot(v.w());
    // An ASSERT ends the whole test, so after a wrong size the remaining states get no picture.
    ASSERT_EQ(image.width(), 760) << s.name;
    ASSERT_EQ(image.height(), 620) << s.name;
    const std::string path = std::string(VANTOREL_BINARY_DIR) + "/console_" + s.name + ".png";
    ASSERT_TRUE(image.save(path.c_str())) << path;
  }
}

}  // namespace
}  // namespace vantorel::console_view
