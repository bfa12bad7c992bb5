// The tray against real hosts under Xvfb: a StatusNotifierItem host of our own on a private
// session bus (it reads the icon, tooltip and exported menu over D-Bus and clicks like a panel),
// and trayer as an XEmbed system tray; global hotkeys by XTest key presses.
//
// Qt decides once per process which kind of tray to speak, and connects to the session bus when
// its application starts, so each test needs a process of its own (as ctest runs them).
#include "tray/qt_tray.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QThread>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/x11_init.h"
#include "support/sni_host/private_session_bus.h"
#include "support/sni_host/sni_host_process.h"
#include "support/x_input/x_input.h"
#include "support/xembed_host/xembed_host.h"
#include "tray/tray_menu.h"

namespace vantorel::tray {
namespace {

using namespace std::chrono_literals;
using platform::TrayCommand;
using platform::TrayStatus;
using test_support::SniMenuEntry;

TrayStatus status(std::string tooltip, bool active, bool hidden = false,
                  std::optional<std::uint8_t> dock = std::nullopt) {
  TrayStatus s;
  s.tooltip = std::move(tooltip);
  s.active = active;
  s.panel_hidden = hidden;
  s.dock_mode = dock;
  return s;
}

std::vector<std::string> ctrl_alt(const std::string& key) { return {"Control_L", "Alt_L", key}; }

// Runs the UI thread's events until `done` holds or `timeout` passed.
bool turn_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QThread::msleep(5);
  }
  return true;
}

void turn() {
  turn_until([] { return false; }, 50ms);
}

class TrayDesktopTest : public ::testing::Test {
 protected:
  // `with_sni_host`: a StatusNotifierItem host is on the bus before the application starts;
  // `with_trayer`: an XEmbed tray runs before it starts (one that starts later makes Qt dock the
  // icon anew, which the tests of that case look at).
  void start_desktop(bool with_sni_host, bool with_trayer = false) {
    static bool process_used = false;
    if (process_used) GTEST_SKIP() << "needs a process of its own (run it through ctest)";
    process_used = true;
    platform::linux_x11::init_threads();
    bus_ = std::make_unique<test_support::PrivateSessionBus>();
    ASSERT_TRUE(bus_->ok()) << "no private session bus (dbus-daemon)";
    if (with_sni_host) {
      host_ = std::make_unique<test_support::SniHostProcess>();
      ASSERT_TRUE(host_->ready()) << host_->failure();
    }
    if (with_trayer) {
      trayer_ = std::make_unique<test_support::TrayerProcess>();
      ASSERT_TRUE(trayer_->ready()) << trayer_->failure();
    }
    static int argc = 1;
    static char name[] = "vantorel_tray_display_tests";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
    platform::linux_x11::install_error_handlers();
    ASSERT_TRUE(input_.ok()) << input_.failure();
  }

  void TearDown() override {
    if (!app_) return;
    // The tray's objects go before the application object, as at the program's end.
    tray_.post_tray_message(platform::WM_TRAY_QUIT, 0);
    turn();
    app_.reset();
  }

  void start_tray() { ASSERT_TRUE(tray_.start_tray(std::move(queue_.sender))); }

  std::optional<TrayCommand> next_command(std::chrono::milliseconds timeout = 5s) {
    std::optional<TrayCommand> got;
    turn_until([&] { return (got = queue_.receiver.try_receive().item).has_value(); }, timeout);
    return got;
  }

  // Whether nothing more arrives in a short while; used only after a sentinel proved the path
  // works, so a slow machine cannot make it pass wrongly.
  bool nothing_more() { return !next_command(300ms); }

  // The hotkeys are taken from the X server's point of view.
  bool wait_hotkeys(bool held) {
    return turn_until([&] { return test_support::key_combination_free('h') != held; });
  }

  std::unique_ptr<test_support::PrivateSessionBus> bus_;
  std::unique_ptr<test_support::SniHostProcess> host_;
  std::unique_ptr<test_support::TrayerProcess> trayer_;
  std::unique_ptr<QApplication> app_;
  test_support::XInput input_;
  QtTray tray_;
  Queue<TrayCommand> queue_ = platform::make_tray_command_queue();
};

// ---- StatusNotifierItem ------------------------------------------------------------------------

class SniTrayTest : public TrayDesktopTest {
 protected:
  void SetUp() override {
    start_desktop(true);
    if (IsSkipped() || HasFatalFailure()) return;
    start_tray();
    ASSERT_TRUE(host_->wait_item()) << "the icon never registered with the host";
  }

  std::vector<SniMenuEntry> layout() {
    turn();
    auto entries = host_->layout();
    EXPECT_TRUE(entries.has_value()) << "the host could not read the menu";
    return entries.value_or(std::vector<SniMenuEntry>{});
  }

  // The host's id of menu item `item` (0 the title .. 8).
  int host_id(int item) {
    int next = 0;
    for (const SniMenuEntry& e : layout()) {
      if (e.separator) continue;
      if (next++ == item) return e.id;
    }
    ADD_FAILURE() << "no menu entry for item " << item;
    return -1;
  }
};

TEST_F(SniTrayTest, TheHostSeesTheIconItsTooltipAndMenu) {
  EXPECT_EQ(host_->tooltip(), std::optional<std::string>("Vantorel"));
  EXPECT_GT(host_->icon_images().value_or(0), 0) << "the icon has no picture";

  const TrayStatus statuses[] = {
      status("", false),
      status("Vantorel · 记牌中 · 第 3 局 · 桌面", true, false, 0),
      status("Vantorel · 记牌中 · 桌面", true, true, 1),
      status("Vantorel", false, true, 2),
  };
  for (const TrayStatus& s : statuses) {
    SCOPED_TRACE(s.tooltip);
    tray_.set_tray_status(s);
    const std::vector<SniMenuEntry> shown = layout();
    const std::vector<TrayMenuEntry> expected = tray_menu_entries(s);
    ASSERT_EQ(shown.size(), expected.size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
      SCOPED_TRACE(::testing::Message() << "entry " << i);
      EXPECT_EQ(shown[i].separator, expected[i].separator());
      if (expected[i].separator()) continue;
      EXPECT_EQ(shown[i].label, expected[i].text);
      EXPECT_EQ(shown[i].enabled, expected[i].enabled);
      EXPECT_EQ(shown[i].toggle_state, expected[i].checkable ? (expected[i].checked ? 1 : 0) : -1);
    }
    EXPECT_EQ(host_->tooltip(),
              std::optional<std::string>(s.tooltip.empty() ? "Vantorel" : s.tooltip));
  }
}

TEST_F(SniTrayTest, ALongTooltipReachesTheHostCutAfter127Units) {
  const std::string emoji = "\xF0\x9F\x83\x8F";
  struct Case {
    std::string tooltip;
    std::string shown;
  };
  std::string han_200, han_127;
  for (int i = 0; i < 200; ++i) han_200 += "局";
  for (int i = 0; i < 127; ++i) han_127 += "局";
  const Case cases[] = {
      {han_200, han_127},
      // A lone half of a pair would not even be valid text on the bus.
      {std::string(126, 'a') + emoji, std::string(126, 'a')},
  };
  for (const Case& c : cases) {
    tray_.set_tray_status(status(c.tooltip, false));
    turn();
    EXPECT_EQ(host_->tooltip(), std::optional<std::string>(c.shown));
  }
}

TEST_F(SniTrayTest, ClickedMenuItemsSendTheirCommands) {
  tray_.set_tray_status(status("", true));
  const std::pair<int, TrayCommand> items[] = {
      {1, TrayCommand::ShowConsole}, {2, TrayCommand::TogglePanel}, {3, TrayCommand::DockSide},
      {4, TrayCommand::DockEdge},    {5, TrayCommand::DockCorner},  {6, TrayCommand::ResetRound},
      {7, TrayCommand::EndTracking}, {8, TrayCommand::Quit},
  };
  for (const auto& [item, command] : items) {
    ASSERT_TRUE(host_->click(host_id(item)));
    EXPECT_EQ(next_command(), std::optional<TrayCommand>(command)) << "item " << item;
  }
  EXPECT_TRUE(nothing_more());
}

TEST_F(SniTrayTest, GrayedItemsAndTheTitleSendNothing) {
  for (int item : {0, 2, 6, 7}) ASSERT_TRUE(host_->click(host_id(item)));
  ASSERT_TRUE(host_->click(host_id(8)));
  EXPECT_EQ(next_command(), std::optional<TrayCommand>(TrayCommand::Quit))
      << "a grayed item sent a command";
  EXPECT_TRUE(nothing_more());
}

TEST_F(SniTrayTest, ALeftClickShowsTheConsoleARightClickSendsNothing) {
  ASSERT_TRUE(host_->context_menu());
  ASSERT_TRUE(host_->activate());
  EXPECT_EQ(next_command(), std::optional<TrayCommand>(TrayCommand::ShowConsole));
  EXPECT_TRUE(nothing_more());
}

TEST_F(SniTrayTest, HotkeysWorkWhileARoundIsTracked) {
  ASSERT_TRUE(test_support::key_combination_free('h'));
  ASSERT_TRUE(input_.chord(ctrl_alt("h")));

  tray_.set_tray_status(status("Vantorel · 记牌中 · 桌面", true));
  ASSERT_TRUE(wait_hotkeys(true)) << "the hotkeys were not grabbed";
  const std::pair<std::string, TrayCommand> keys[] = {{"r", TrayCommand::ResetRound},
                                                      {"h", TrayCommand::TogglePanel},
                                                      {"m", TrayCommand::ToggleRackOnly}};
  for (const auto& [key, command] : keys) {
    ASSERT_TRUE(input_.chord(ctrl_alt(key)));
    EXPECT_EQ(next_command(), std::optional<TrayCommand>(command)) << "Ctrl+Alt+" << key;
  }
  ASSERT_TRUE(input_.set_locks({.num_lock = true}));
  ASSERT_TRUE(input_.chord(ctrl_alt("h")));
  EXPECT_EQ(next_command(), std::optional<TrayCommand>(TrayCommand::TogglePanel))
      << "Ctrl+Alt+H with NumLock on";
  ASSERT_TRUE(input_.set_locks({}));

  // A status update that keeps the round tracked keeps the hotkeys.
  tray_.set_tray_status(status("Vantorel · 记牌中 · 第 2 局 · 桌面", true, true));
  turn();
  tray_.set_tray_status(status("Vantorel", false));
  ASSERT_TRUE(wait_hotkeys(false)) << "the hotkeys stayed grabbed after tracking ended";
  ASSERT_TRUE(input_.chord(ctrl_alt("m")));
  EXPECT_TRUE(nothing_more());
}

TEST_F(SniTrayTest, AHotkeyAnotherProgramHoldsIsSimplyUnavailable) {
  test_support::ForeignKeyGrab taken('r');
  ASSERT_TRUE(taken.held());
  tray_.set_tray_status(status("", true));
  ASSERT_TRUE(wait_hotkeys(true));
  ASSERT_TRUE(input_.chord(ctrl_alt("r")));
  ASSERT_TRUE(input_.chord(ctrl_alt("m")));
  EXPECT_EQ(next_command(), std::optional<TrayCommand>(TrayCommand::ToggleRackOnly));
  EXPECT_TRUE(nothing_more());
  // The tray goes on as before.
  tray_.set_tray_status(status("after", true));
  turn();
  EXPECT_EQ(host_->tooltip(), std::optional<std::string>("after"));
}

TEST_F(SniTrayTest, QuitTakesTheIconAwayAndEndsEverything) {
  tray_.set_tray_status(status("", true));
  ASSERT_TRUE(wait_hotkeys(true));
  tray_.post_tray_message(platform::WM_TRAY_QUIT, 0);
  turn();
  EXPECT_TRUE(host_->wait_gone()) << "the icon is still registered";
  EXPECT_TRUE(wait_hotkeys(false)) << "the hotkeys outlived the tray";
  tray_.set_tray_status(status("late", true));
  tray_.post_tray_message(platform::WM_TRAY_HOTKEYS, 1);
  turn();
  EXPECT_TRUE(test_support::key_combination_free('h'));
  auto again = platform::make_tray_command_queue();
  EXPECT_FALSE(tray_.start_tray(std::move(again.sender)));
}

TEST_F(SniTrayTest, TheHostGoingAwayStopsNothing) {
  host_->kill();
  tray_.set_tray_status(status("no host", true));
  ASSERT_TRUE(wait_hotkeys(true));
  ASSERT_TRUE(input_.chord(ctrl_alt("h")));
  EXPECT_EQ(next_command(), std::optional<TrayCommand>(TrayCommand::TogglePanel));
  tray_.post_tray_message(platform::WM_TRAY_QUIT, 0);
  EXPECT_TRUE(wait_hotkeys(false));
}

// ---- XEmbed ------------------------------------------------------------------------------------

// No StatusNotifierItem host on the bus: Qt docks the icon in the XEmbed tray.
class XembedTrayTest : public TrayDesktopTest {
 protected:
  // The icon's own X window (Qt's tray icon is a small top-level widget of its own).
  static std::uint64_t icon_window() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (widget->objectName() == "QSystemTrayIconSys" &&
          widget->testAttribute(Qt::WA_WState_Created)) {
        return widget->winId();
      }
    }
    return 0;
  }

  static bool wait_docked(const test_support::TrayerProcess& trayer,
                          std::chrono::milliseconds timeout = 10s) {
    return turn_until([&] { return icon_window() != 0 && trayer.holds(icon_window()); }, timeout);
  }

  void click_icon(int button) {
    const auto box = test_support::shown_window_box(icon_window());
    ASSERT_TRUE(box.has_value()) << "the icon is not shown";
    ASSERT_TRUE(input_.click(box->x + box->width / 2, box->y + box->height / 2, button));
  }

  static QMenu* menu() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (auto* m = qobject_cast<QMenu*>(widget); m && m->objectName() == "VantorelTray") return m;
    }
    return nullptr;
  }
  static bool wait_menu_shown(bool shown, std::chrono::milliseconds timeout = 10s) {
    return turn_until([&] { return menu() != nullptr && menu()->isVisible() == shown; }, timeout);
  }

  // Right-clicks the icon until its menu shows: a click right after a menu closed can reach the
  // closing menu's pointer grab instead of the icon, as it would for a user.
  bool open_menu() {
    for (int attempt = 0; attempt < 5; ++attempt) {
      click_icon(3);
      if (wait_menu_shown(true, 2s)) return true;
    }
    return false;
  }
};

class XembedTrayWithTrayerTest : public XembedTrayTest {
 protected:
  void SetUp() override {
    start_desktop(false, true);
    if (IsSkipped() || HasFatalFailure()) return;
    start_tray();
    ASSERT_TRUE(wait_docked(*trayer_)) << "the icon never docked in the tray";
  }
};

TEST_F(XembedTrayWithTrayerTest, ALeftClickShowsTheConsole) {
  // Right after docking, the tray may still be moving the icon into place, so a click can land
  // beside it; a user would click again.
  std::optional<TrayCommand> got;
  for (int attempt = 0; attempt < 5 && !got; ++attempt) {
    click_icon(1);
    got = next_command(2s);
  }
  EXPECT_EQ(got, std::optional<TrayCommand>(TrayCommand::ShowConsole));
  EXPECT_TRUE(nothing_more());
}

TEST_F(XembedTrayWithTrayerTest, ARightClickOpensTheMenuAndEscapeSendsNothing) {
  tray_.set_tray_status(status("Vantorel · 记牌中 · 桌面", true));
  ASSERT_TRUE(open_menu()) << "no menu on a right click";
  ASSERT_TRUE(input_.chord({"Escape"}));
  ASSERT_TRUE(wait_menu_shown(false)) << "Escape did not close the menu";
  EXPECT_TRUE(nothing_more());

  // From the bottom up, the first item that can be chosen is "退出", the next "结束记牌".
  ASSERT_TRUE(open_menu());
  ASSERT_TRUE(input_.chord({"Up"}));
  ASSERT_TRUE(input_.chord({"Up"}));
  ASSERT_TRUE(input_.chord({"Return"}));
  EXPECT_EQ(next_command(), std::optional<TrayCommand>(TrayCommand::EndTracking));
  EXPECT_TRUE(wait_menu_shown(false));
}

TEST_F(XembedTrayWithTrayerTest, GrayedItemsAreSkippedInTheMenu) {
  // Not tracking: "结束记牌" and "重新记牌" are grayed, so the second item from the bottom that
  // can be chosen is "角落悬浮".
  ASSERT_TRUE(open_menu());
  for (const char* key : {"Up", "Up", "Return"}) ASSERT_TRUE(input_.chord({key}));
  EXPECT_EQ(next_command(), std::optional<TrayCommand>(TrayCommand::DockCorner));
}

TEST_F(XembedTrayWithTrayerTest, QuitTakesTheIconOutOfTheTray) {
  const std::uint64_t window = icon_window();
  tray_.post_tray_message(platform::WM_TRAY_QUIT, 0);
  EXPECT_TRUE(turn_until([&] { return !trayer_->holds(window) && icon_window() == 0; }))
      << "the icon stayed in the tray";
}

TEST_F(XembedTrayWithTrayerTest, ATrayThatGoesAwayAndComesBackGetsTheIconAgain) {
  trayer_->kill();
  turn();
  tray_.set_tray_status(status("no tray", true));
  ASSERT_TRUE(wait_hotkeys(true));
  ASSERT_TRUE(input_.chord(ctrl_alt("r")));
  EXPECT_EQ(next_command(), std::optional<TrayCommand>(TrayCommand::ResetRound));
  test_support::TrayerProcess again;
  ASSERT_TRUE(again.ready()) << again.failure();
  EXPECT_TRUE(wait_docked(again)) << "the icon did not come to the new tray";
}

TEST_F(XembedTrayTest, ATrayThatStartsLaterGetsTheIcon) {
  start_desktop(false);
  if (IsSkipped() || HasFatalFailure()) return;
  ASSERT_FALSE(test_support::tray_selection_owned()) << "a tray runs outside the test";
  // No tray yet, but the hotkeys work: the tray exists.
  start_tray();
  turn();
  test_support::TrayerProcess trayer;
  ASSERT_TRUE(trayer.ready()) << trayer.failure();
  EXPECT_TRUE(wait_docked(trayer)) << "the icon never docked in the tray that came later";
}

}  // namespace
}  // namespace vantorel::tray
