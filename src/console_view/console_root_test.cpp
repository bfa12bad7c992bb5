// The console root: the account chip's forms, the modal layers' guard over clicks and the
// keyboard, Escape, the title bar's clicks, the window's tab order and its animation frames, and
// the update dialog with the title bar's update entry.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "console_view/testing/console_view_harness.h"

namespace vantorel::console_view {
namespace {

using console::Console;
using testing::tab_stops;
using testing::texts_under;
using testing::ViewHarness;

TEST(ConsoleRoot, AccountChipTakesTheFormOfTheLoginState) {
  struct Case {
    const char* name;
    // False leaves the stored login still being restored when the chip is examined.
    bool settle_login;
    std::optional<std::string> session;
    std::optional<std::string> label;
    std::string text;
    bool clickable;
  };
  const std::vector<Case> cases = {
      {"restoring", false, std::nullopt, std::nullopt, "正在恢复登录…", false},
      {"logged out", true, std::nullopt, std::nullopt, "登录", true},
      {"logged in with a label", true, "s-1", "138****0000", "138****0000", true},
      {"logged in without a label", true, "s-1", std::nullopt, "已登录", true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ViewHarness v;
    v.start({}, k.settle_login);
    v.act([&](Console& c, auto& cx) {
      // Session and label are written directly rather than through log_in, so the chip's form is
      // tested apart from the login flow, including a session that has no label.
      c.session_id = k.session;
      c.prefs.account_label = k.label;
      cx.notify();
    });
    ui::ElementNode* chip = v.find("account");
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(texts_under(*chip), k.text);
    // The click handler, the tab stop and the hand cursor must come and go together; a chip with
    // just some of them would look usable without being so, or the reverse.
    EXPECT_EQ(!chip->click.empty(), k.clickable);
    EXPECT_EQ(chip->tab_index.has_value(), k.clickable);
    EXPECT_EQ(chip->frame.style.cursor == ui::CursorStyle::pointing_hand, k.clickable);
    // In these cases the arrow is expected exactly where there is a session. It must be the chip's
    // third child, so a chip with fewer parts counts as having no arrow.
    const bool down_arrow = texts_under(*chip) != "登录" && k.session.has_value();
    EXPECT_EQ(chip->children.size() == 3 && chip->children[2].node().svg_path == "icons/down.svg",
              down_arrow);
  }
}

// One way to bring up a modal layer; open runs inside the harness's act on a console that is
// already logged in.
struct Overlay {
  const char* name;
  std::function<void(Console&, ui::Context<Console>&)> open;
};

const std::vector<Overlay>& overlays() {
  static const std::vector<Overlay> list = {
      {"rules dialog", [](Console& c, auto& cx) { c.on_ai_rules_click("斗地主", cx); }},
      {"update dialog",
       [](Console& c, auto& cx) {
         // Both the state and the open flag are needed: a flag on a flow with nothing to show
         // draws no dialog.
         console::fake::set_update_state<update::UpdateState::Failed>(
             c.update, console::fake::release_offer());
         c.update.open_dialog();
         cx.notify();
       }},
      {"login view", [](Console& c, auto& cx) { c.on_login_click(cx); }},
  };
  return list;
}

TEST(ConsoleRoot, UnderAModalLayerNothingBeneathTakesClicksOrTheFocus) {
  for (const Overlay& o : overlays()) {
    SCOPED_TRACE(o.name);
    ViewHarness v;
    v.start();
    // Logged in, the account chip would open its menu on a click, so the check that the menu stays
    // closed has something to catch.
    v.log_in();
    v.act(o.open);
    // Read after the layer has opened, because opening it may itself move the focus.
    const std::string focused_before = v.h.t.focused(v.w());
    // The pointer lands on the backdrop, whatever is drawn under it.
    EXPECT_TRUE(v.h.t.click(v.w(), "settings"));
    EXPECT_TRUE(v.h.t.click(v.w(), "account"));
    EXPECT_TRUE(v.h.t.click(v.w(), "start"));
    EXPECT_TRUE(v.h.t.hover(v.w(), "settings"));
    // Settings windows open through a queued job. Without this run the check below would pass even
    // if the click had got through.
    v.h.run_jobs();
    EXPECT_TRUE(v.h.world.settings_windows->empty());
    EXPECT_FALSE(v.c().account_menu_open);
    EXPECT_FALSE(v.c().picker_open);
    EXPECT_FALSE(v.w().is_hovered("settings"));
    // Tab and Shift+Tab move nothing, and no tab stop is made beneath the layer.
    EXPECT_TRUE(v.h.t.key(v.w(), "tab"));
    EXPECT_TRUE(v.h.t.key(v.w(), "shift-tab"));
    EXPECT_EQ(v.h.t.focused(v.w()), focused_before);
    // The indices are those of the root's own stops: 60 for start, 69 for the update entry, 71 for
    // settings and 72 for account. Stops with other indices, such as those inside the layer, are
    // allowed.
    for (const auto& [id, index] : tab_stops(v.w()))
      EXPECT_TRUE(index != 60 && index != 69 && index != 71 && index != 72) << id << " " << index;
    // The window's own buttons and drag area are beneath the backdrop too.
    const std::size_t moves = v.w().system_moves_started();
    // A press on the minimize button must leave no control area pressed. The release ends this
    // press before the drag area is tried.
    EXPECT_TRUE(v.h.t.mouse_down(v.w(), "title-min"));
    EXPECT_FALSE(v.w().pressed_control_area().has_value());
    v.h.t.mouse_up(v.w(), "title-min");
    EXPECT_TRUE(v.h.t.mouse_down(v.w(), "title-drag"));
    v.h.t.mouse_up(v.w(), "title-drag");
    EXPECT_EQ(v.w().system_moves_started(), moves);
  }
}

// The counterpart of the modal test: the same presses do register when no layer is open, which
// shows that the zero effects seen there come from the backdrop.
TEST(ConsoleRoot, WindowButtonsActWithoutALayer) {
  ViewHarness v;
  v.start();
  EXPECT_TRUE(v.h.t.mouse_down(v.w(), "title-min"));
  EXPECT_EQ(v.w().pressed_control_area(), ui::WindowControlArea::minimize);
  v.h.t.mouse_up(v.w(), "title-min");
  const std::size_t moves = v.w().system_moves_started();
  EXPECT_TRUE(v.h.t.mouse_down(v.w(), "title-drag"));
  // Compared with the count taken just before, so the result does not depend on moves started
  // earlier.
  EXPECT_EQ(v.w().system_moves_started(), moves + 1);
}

// Escape belongs to the light menu; a modal dialog has to be left through its own buttons.
TEST(ConsoleRoot, EscapeClosesTheAccountMenuButNoModalLayer) {
  struct Case {
    const char* name;
    bool account_menu;
    bool rules_dialog;
    bool account_menu_after;
    bool rules_dialog_after;
  };
  const std::vector<Case> cases = {
      {"account menu", true, false, false, false},
      {"rules dialog", false, true, false, true},
      {"nothing open", false, false, false, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ViewHarness v;
    v.start();
    // The root draws the account menu only while a session exists, so without a login the menu
    // would be missing even with its flag set.
    v.log_in();
    v.act([&](Console& c, auto& cx) {
      c.account_menu_open = k.account_menu;
      if (k.rules_dialog) c.open_rules_dialog("斗地主");
      cx.notify();
    });
    // Confirms that the menu really was drawn before Escape, so its absence afterwards means it
    // closed.
    EXPECT_EQ(v.has("account-menu"), k.account_menu);
    EXPECT_TRUE(v.h.t.key(v.w(), "escape"));
    EXPECT_EQ(v.c().account_menu_open, k.account_menu_after);
    // The controller's state and the drawn tree are checked separately, because a dialog could
    // vanish from one and stay in the other.
    EXPECT_EQ(v.c().rules_edit.has_value(), k.rules_dialog_after);
    EXPECT_EQ(v.has("rules-dialog"), k.rules_dialog_after);
  }
}

TEST(ConsoleRoot, TitleBarClicks) {
  {
    SCOPED_TRACE("account chip, logged in");
    ViewHarness v;
    v.start();
    v.log_in();
    EXPECT_TRUE(v.h.t.click(v.w(), "account"));
    EXPECT_TRUE(v.c().account_menu_open);
    EXPECT_TRUE(v.has("account-menu"));
    // A press inside the menu keeps it open; one on the backdrop closes it.
    EXPECT_TRUE(v.h.t.mouse_down(v.w(), "account-menu"));
    v.h.t.mouse_up(v.w(), "account-menu");
    EXPECT_TRUE(v.c().account_menu_open);
    const ui::Bounds menu = v.bounds("account-menu");
    // The menu hangs at y 40 with its right edge 108 in from the window's: 760 - 108 = 652. With a
    // width of 260 its left edge is at 392.
    EXPECT_EQ(menu.origin.y, 40);
    EXPECT_EQ(menu.origin.x + menu.size.width, 760 - 108);
    EXPECT_EQ(menu.size.width, 260);
    // The menu closes on the press itself, with no release needed.
    EXPECT_TRUE(v.h.t.mouse_down(v.w(), "account-backdrop"));
    EXPECT_FALSE(v.c().account_menu_open);
    EXPECT_FALSE(v.has("account-backdrop"));
  }
  {
    SCOPED_TRACE("account chip, logged out");
    ViewHarness v;
    v.start();
    EXPECT_TRUE(v.h.t.click(v.w(), "account"));
    ASSERT_TRUE(v.c().login != nullptr);
    ui::ElementNode* login = v.find("login");
    ASSERT_NE(login, nullptr);
    // The login view fills a card made by the root, so the width and position are read from its
    // parent.
    const ui::ElementNode* card = login->frame.parent;
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->frame.bounds.size.width, 380);
    // Half of the card's 380 is 190, so this asks for the card's middle to be at 380, the middle
    // of the 760 wide window; the card then starts at x 190.
    EXPECT_FLOAT_EQ(card->frame.bounds.origin.x + 190, 380);
  }
  {
    SCOPED_TRACE("settings chip");
    ViewHarness v;
    v.start();
    v.log_in();
    v.act([](Console& c, auto& cx) { c.toggle_account_menu(cx); });
    // The menu's backdrop takes the press; close it first, as the user would.
    v.act([](Console& c, auto& cx) { c.close_account_menu(cx); });
    EXPECT_TRUE(v.h.t.click(v.w(), "settings"));
    // The click only queues the opening of the window, so the jobs run before the windows are
    // counted.
    v.h.run_jobs();
    EXPECT_EQ(v.h.world.settings_windows->size(), 1u);
    EXPECT_FALSE(v.c().account_menu_open);
  }
  {
    SCOPED_TRACE("sign-out");
    ViewHarness v;
    v.start();
    v.log_in("138****0000", "80012");
    v.act([](Console& c, auto& cx) { c.toggle_account_menu(cx); });
    EXPECT_TRUE(v.h.t.click(v.w(), "menu-sign-out"));
    // Runs the queued part of the sign-out before the session and the chip's text are read.
    v.h.run_jobs();
    EXPECT_FALSE(v.c().account_menu_open);
    EXPECT_FALSE(v.c().session_id.has_value());
    EXPECT_EQ(texts_under(*v.find("account")), "登录");
  }
}

// texts_under joins the texts without a separator, so a label and an id read as "138****0000ID
// 80012". Without a label the header falls back to "已登录", as the chip does.
TEST(ConsoleRoot, AccountMenuShowsTheUserIdOnlyWhenTheRecordHasOne) {
  struct Case {
    const char* name;
    std::optional<std::string> label;
    std::optional<std::string> user_id;
    std::string header;
  };
  const std::vector<Case> cases = {
      {"label and id", "138****0000", "80012", "138****0000ID 80012"},
      {"no id", "138****0000", std::nullopt, "138****0000"},
      {"no label", std::nullopt, "7", "已登录ID 7"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ViewHarness v;
    v.start();
    v.log_in(k.label, k.user_id);
    v.act([](Console& c, auto& cx) { c.toggle_account_menu(cx); });
    ui::ElementNode* menu = v.find("account-menu");
    ASSERT_NE(menu, nullptr);
    // The header is the menu's first child; reading it alone keeps the texts of the menu's other
    // rows out of the comparison.
    EXPECT_EQ(texts_under(menu->children.at(0).node()), k.header);
  }
}

// Tab walks every tab stop of the window by index (tree order among equal ones) and wraps; the
// window's own stops are there exactly in the states that offer them.
TEST(ConsoleRoot, TabOrderOfTheWindow) {
  struct Case {
    const char* name;
    std::function<void(ViewHarness&)> arrange;
    // The root's stops in order of index. Start is absent while a round runs or the first frame is
    // awaited, and account is absent while the login is being restored.
    std::vector<std::pair<std::string, int>> own_stops;
  };
  const std::vector<Case> cases = {
      {"logged out",
       [](ViewHarness& v) { v.start(); },
       {{"start", 60}, {"settings", 71}, {"account", 72}}},
      {"restoring the login",
       [](ViewHarness& v) { v.start({}, false); },
       {{"start", 60}, {"settings", 71}}},
      {"a round runs",
       [](ViewHarness& v) {
         v.start();
         console::fake::start_round_on_window(v.h);
       },
       {{"settings", 71}, {"account", 72}}},
      {"waiting for the first frame",
       [](ViewHarness& v) {
         v.start();
         v.log_in();
         v.act([](Console& c, auto& cx) {
           c.capture_status = console::CaptureStatus::WaitingFirstFrame;
           cx.notify();
         });
       },
       {{"settings", 71}, {"account", 72}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ViewHarness v;
    k.arrange(v);
    std::vector<std::pair<std::string, int>> stops = tab_stops(v.w());
    std::vector<std::pair<std::string, int>> own;
    // Indices from 60 up belong to the root's own controls. Lower ones come from the page content,
    // which this list leaves out but the walk below includes.
    for (const auto& s : stops)
      if (s.second >= 60) own.push_back(s);
    // A plain sort is enough here, since the expected stops have distinct indices.
    std::sort(own.begin(), own.end(),
              [](const auto& a, const auto& b) { return a.second < b.second; });
    EXPECT_EQ(own, k.own_stops);
    // Must be stable: stops with equal indices have to keep their tree order, which is the order
    // in which Tab visits them.
    std::stable_sort(stops.begin(), stops.end(),
                     [](const auto& a, const auto& b) { return a.second < b.second; });
    ASSERT_FALSE(stops.empty());
    std::vector<std::string> want, seen;
    for (const auto& s : stops) want.push_back(s.first);
    // The first stop is appended again to check the wrap: with three stops Tab is pressed four
    // times, and the fourth must land on the first.
    want.push_back(stops.front().first);
    for (std::size_t i = 0; i < want.size(); ++i) {
      ASSERT_TRUE(v.h.t.key(v.w(), "tab"));
      const std::string path = v.h.t.focused(v.w());
      // Keeps the last part of the focus path. Without a slash, rfind gives npos, and npos + 1 is
      // 0, so the whole path is kept.
      seen.push_back(path.substr(path.rfind('/') + 1));
    }
    EXPECT_EQ(seen, want);
    // Moving by keyboard has turned the focus rings on.
    EXPECT_TRUE(*v.c().focus_visible);
    // A press anywhere hides the rings again.
    v.h.t.mouse_down(v.w(), "title-drag");
    EXPECT_FALSE(*v.c().focus_visible);
  }
}

TEST(ConsoleRoot, AsksForFramesOnlyWhileSomethingAnimates) {
  ViewHarness v;
  v.start();
  v.log_in();
  // Lets animations started by the opening and the login finish, so that the next check sees a
  // window at rest.
  v.h.t.advance(std::chrono::seconds(1));
  EXPECT_FALSE(v.w().animation_frame_pending());
  // The switch slides over 140 ms.
  v.act([](Console& c, auto& cx) { c.toggle_ai(cx); });
  EXPECT_TRUE(v.w().animation_frame_pending());
  // Halfway through the 140 ms slide, so another frame must still be asked for.
  v.h.t.advance(std::chrono::milliseconds(70));
  EXPECT_TRUE(v.w().animation_frame_pending());
  // Brings the total to 270 ms, well past the end. The idle run lets the last frame be drawn, and
  // that frame must not ask for another.
  v.h.t.advance(std::chrono::milliseconds(200));
  v.h.t.run_until_idle();
  EXPECT_FALSE(v.w().animation_frame_pending());
}

TEST(UpdateLayer, TheDialogFollowsTheStateAndOnlyAQuietUpdateCanBeDismissed) {
  struct Case {
    const char* name;
    // A mandatory update has no button to dismiss its dialog; a quiet one has.
    bool mandatory;
    bool ready;  // else downloading
    bool dismissible;
  };
  const std::vector<Case> cases = {
      {"quiet download", false, false, true},
      {"quiet ready", false, true, true},
      {"mandatory download", true, false, false},
      {"mandatory ready", true, true, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ViewHarness v;
    v.start();
    v.act([&](Console& c, auto& cx) {
      if (k.ready)
        console::fake::set_update_state<update::UpdateState::Ready>(
            c.update, console::fake::release_offer(), k.mandatory);
      else
        c.update.download_update(console::fake::release_offer(), k.mandatory, true);
      // Opened explicitly in each case, so what is tested is how the dialog can be left rather
      // than what brought it up.
      c.update.open_dialog();
      cx.notify();
    });
    ASSERT_TRUE(v.has("update-backdrop"));
    // The backdrop takes the press and nothing closes.
    EXPECT_TRUE(v.h.t.click(v.w(), "update-backdrop"));
    EXPECT_TRUE(v.h.t.key(v.w(), "escape"));
    EXPECT_TRUE(v.c().update.dialog_shown());
    // The dismissing button has a different id in each state: "update-later" once ready,
    // "update-close" while downloading. A mandatory case checks that its state's button is absent.
    const char* dismiss = k.ready ? "update-later" : "update-close";
    EXPECT_EQ(v.has(dismiss), k.dismissible);
    // Mandatory cases end here, since there is nothing to click; the rest covers what follows a
    // dismissal.
    if (!k.dismissible) continue;
    EXPECT_TRUE(v.h.t.click(v.w(), dismiss));
    EXPECT_FALSE(v.has("update-backdrop"));
    // dialog_open is the bare flag, whereas dialog_shown above also needs something to show.
    // Dismissing must clear the flag itself.
    EXPECT_FALSE(v.c().update.dialog_open());
    // The update goes on: a ready one is announced by the title bar's entry, which opens it again.
    EXPECT_EQ(v.has("update-entry"), k.ready);
    // A dismissed download has no title bar entry yet, so only the ready case can go on to reopen
    // the dialog.
    if (!k.ready) continue;
    EXPECT_TRUE(v.h.t.click(v.w(), "update-entry"));
    EXPECT_TRUE(v.has("update-backdrop"));
  }
}

TEST(UpdateLayer, TheEntryIsATabStopUnlessAModalLayerIsDrawn) {
  ViewHarness v;
  v.start();
  // Reads the tab stops anew on each call, so it can be asked before and after the dialog opens.
  // 69 is the entry's index.
  auto entry_stop = [&] {
    for (const auto& [id, index] : tab_stops(v.w()))
      if (index == 69) return true;
    return false;
  };
  v.act([](Console& c, auto& cx) {
    console::fake::set_update_state<update::UpdateState::Ready>(c.update,
                                                                console::fake::release_offer());
    cx.notify();
  });
  EXPECT_TRUE(entry_stop());
  v.act([](Console& c, auto& cx) { c.open_update_dialog(cx); });
  // The update is still ready, so the stop has gone because the dialog covers the title bar and
  // not because the update has.
  EXPECT_FALSE(entry_stop());
  // A flag with nothing to show, as a forced check leaves it, draws nothing and blocks nothing.
  v.act([](Console& c, auto& cx) {
    // A new flow with just the open flag set: the flag is on, yet there is no update to draw.
    c.update = update::UpdateFlow();
    c.update.open_dialog();
    cx.notify();
  });
  EXPECT_FALSE(v.has("update-backdrop"));
  // The focus is recorded to prove that Tab moves it; under a real modal layer the same key would
  // leave it in place.
  const std::string before = v.h.t.focused(v.w());
  EXPECT_TRUE(v.h.t.key(v.w(), "tab"));
  EXPECT_NE(v.h.t.focused(v.w()), before) << "Tab moves the focus";
  EXPECT_TRUE(v.h.t.click(v.w(), "settings"));
  v.h.run_jobs();
  // The click reached the settings chip, so the leftover flag did not make the click handlers
  // refuse it either.
  EXPECT_EQ(v.h.world.settings_windows->size(), 1u);
}

}  // namespace
}  // namespace vantorel::console_view
