// The tray's objects under Qt's offscreen platform (no tray host, no X server), with hotkeys of
// the tests' own: the rules between the status, the menu, the hotkeys and the command queue.
// Real hosts and real key presses are in qt_tray_display_test.cpp.
#include "tray/qt_tray.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QSystemTrayIcon>

#include <memory>
#include <thread>
#include <vector>

#include "platform/testing/fake_global_hotkeys.h"
#include "tray/tray_menu.h"
#include "tray/tray_shared.h"

namespace vantorel::tray {
namespace {

using platform::TrayCommand;
using platform::TrayStatus;
using platform::testing::FakeGlobalHotkeys;
using platform::testing::FakeHotkeysState;

// Qt allows one application object per process and keeps referring to `argc` and `argv`, so all
// three are static. The application is never deleted, which lets the tests share it without
// depending on the order of static destruction.
QApplication& qt_app() {
  static int argc = 1;
  static char name[] = "vantorel_tray_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

TrayStatus status(std::string tooltip, bool active, bool hidden = false,
                  std::optional<std::uint8_t> dock = std::nullopt) {
  TrayStatus s;
  s.tooltip = std::move(tooltip);
  s.active = active;
  s.panel_hidden = hidden;
  s.dock_mode = dock;
  return s;
}

class QtTrayTest : public ::testing::Test {
 protected:
  void SetUp() override { qt_app(); }

  QtTrayOptions fake_hotkeys() {
    // The lambda holds its own reference to the state, so a test can still read `destroyed` or
    // `registered` after the tray has deleted the fake.
    return {
        [state = hotkeys_](
            std::vector<platform::GlobalHotkey> keys,
            platform::HotkeyHandler handler) -> Result<std::unique_ptr<platform::GlobalHotkeys>> {
          return std::make_unique<FakeGlobalHotkeys>(state, std::move(keys), std::move(handler));
        }};
  }

  // Starts `tray_` with the fixture's queue.
  void start() { ASSERT_TRUE(tray_.start_tray(std::move(queue_.sender))); }

  // Lets the UI thread handle what was posted, deferred deletions included.
  static void turn() {
    QCoreApplication::processEvents();
    // Outside a running event loop `processEvents` leaves `deleteLater` requests pending, so they
    // are flushed here; without this a menu or icon that was told to go could still be found.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  static QMenu* menu() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (auto* m = qobject_cast<QMenu*>(widget); m && m->objectName() == "VantorelTray") return m;
    }
    return nullptr;
  }
  static QSystemTrayIcon* icon() {
    // The window is looked up again on each call as a direct child of the application, so the
    // result is null before the tray is built and after it quits.
    QObject* window = qApp->findChild<QObject*>("VantorelTray", Qt::FindDirectChildrenOnly);
    return window != nullptr ? window->findChild<QSystemTrayIcon*>() : nullptr;
  }
  // The menu's action for item `id` (0 the title .. 8).
  static QAction* action(int id) {
    QMenu* m = menu();
    if (m == nullptr) return nullptr;
    int next = 0;
    for (QAction* a : m->actions()) {
      // Separators do not count: with title, separator, item, the item has id 1 although it is the
      // third action.
      if (a->isSeparator()) continue;
      if (next++ == id) return a;
    }
    return nullptr;
  }

  std::vector<TrayCommand> received() {
    std::vector<TrayCommand> out;
    // Never waits: the loop ends at the first empty result, so a test must let the UI thread run
    // first when the command depends on a posted event.
    for (auto r = receiver_.try_receive(); r.item; r = receiver_.try_receive())
      out.push_back(*r.item);
    return out;
  }

  std::shared_ptr<FakeHotkeysState> hotkeys_ = std::make_shared<FakeHotkeysState>();
  // Must be declared after `hotkeys_`, because `fake_hotkeys()` copies that pointer while this
  // member is being initialised.
  QtTray tray_{fake_hotkeys()};
  Queue<TrayCommand> queue_ = platform::make_tray_command_queue();
  // Refers into `queue_`, so it has to follow it. `start()` moves only the sender out, which
  // leaves this end usable.
  platform::TrayCommandReceiver& receiver_ = queue_.receiver;
};

TEST_F(QtTrayTest, StartsOnceAndDropsLaterSenders) {
  start();
  auto second = platform::make_tray_command_queue();
  EXPECT_FALSE(tray_.start_tray(std::move(second.sender)));
  // The receiver counts as closed once its sender is gone, which shows that the refused call did
  // not store it.
  EXPECT_TRUE(second.receiver.is_closed()) << "the second sender was kept";
  EXPECT_FALSE(receiver_.is_closed());
  EXPECT_NE(menu(), nullptr);
}

TEST_F(QtTrayTest, WithoutHostOrHotkeysThereIsNoTray) {
  // A separate tray whose hotkeys fail to start; with the offscreen platform offering no tray host
  // either, both reasons to keep a tray are absent.
  QtTray tray({[](auto, auto) -> Result<std::unique_ptr<platform::GlobalHotkeys>> {
    return fail("无法连接到 X 显示服务器");
  }});
  EXPECT_FALSE(tray.start_tray(std::move(queue_.sender)));
  EXPECT_TRUE(receiver_.is_closed());
  EXPECT_EQ(menu(), nullptr);
  // The failed start published no shared record, so both calls must return without touching
  // anything.
  tray.set_tray_status(status("x", true));
  tray.post_tray_message(platform::WM_TRAY_TOOLTIP, 0);
  turn();
  auto again = platform::make_tray_command_queue();
  // One attempt uses up the object even when it failed, so a fresh queue does not help.
  EXPECT_FALSE(tray.start_tray(std::move(again.sender)));
}

// Stands in for the tray window and keeps the messages in order, so the shared record can be
// tested without any Qt objects.
class RecordingSink : public TrayMessageSink {
 public:
  void post(std::uint32_t message, std::uintptr_t wparam) override {
    posts.emplace_back(message, wparam);
  }
  std::vector<std::pair<std::uint32_t, std::uintptr_t>> posts;
};

TEST(TrayShared, StatusChangesPostTooltipAndHotkeysWhenActiveChanges) {
  using platform::WM_TRAY_HOTKEYS;
  using platform::WM_TRAY_TOOLTIP;
  using Posts = std::vector<std::pair<std::uint32_t, std::uintptr_t>>;
  struct Step {
    TrayStatus status;
    Posts expected;
  };
  // The steps build on each other: hotkey messages depend on the previous step's `active`. Going
  // from "b" to "c" both are active, so only the tooltip message is due; the last step keeps the
  // text "c" but still posts a tooltip message along with hotkeys 0.
  const Step steps[] = {
      {status("a", false), {{WM_TRAY_TOOLTIP, 0}}},
      {status("b", true), {{WM_TRAY_TOOLTIP, 0}, {WM_TRAY_HOTKEYS, 1}}},
      {status("c", true, true, 2), {{WM_TRAY_TOOLTIP, 0}}},
      {status("c", false, true, 2), {{WM_TRAY_TOOLTIP, 0}, {WM_TRAY_HOTKEYS, 0}}},
  };
  auto queue = platform::make_tray_command_queue();
  TrayShared shared(std::move(queue.sender));
  RecordingSink sink;
  // Before the tray objects exist the status is kept and nothing is posted.
  shared.set_status(status("early", true));
  EXPECT_EQ(shared.status(), status("early", true));
  // Puts `active` back to false before the sink is attached, so the first step starts from an
  // inactive round and expects no hotkey message.
  shared.set_status(status("", false));
  shared.attach(&sink);
  // Attaching does not replay the stored status; whoever attaches has to apply it, as the tray
  // does with `apply_status`.
  EXPECT_TRUE(sink.posts.empty());
  for (const Step& step : steps) {
    sink.posts.clear();
    shared.set_status(step.status);
    EXPECT_EQ(sink.posts, step.expected) << step.status.tooltip;
    EXPECT_EQ(shared.status(), step.status);
  }
  shared.detach(&sink);
  sink.posts.clear();
  // Going from inactive to active would post two messages if the sink were still attached.
  shared.set_status(status("late", true));
  shared.post(platform::WM_TRAY_QUIT, 0);
  EXPECT_TRUE(sink.posts.empty());
}

TEST_F(QtTrayTest, AStatusStoredBeforeTheTrayExistsIsApplied) {
  // Started off the UI thread, the objects come a turn later; the controller has already said
  // a round is tracked by then.
  std::thread controller([&] {
    EXPECT_TRUE(tray_.start_tray(std::move(queue_.sender)));
    tray_.set_tray_status(status("Vantorel · 记牌中 · 桌面", true));
  });
  // Joining before the UI thread takes its turn fixes the order: the status is stored first, and
  // the window is created only in `turn()`.
  controller.join();
  EXPECT_EQ(menu(), nullptr);
  turn();
  ASSERT_NE(menu(), nullptr);
  // No hotkey message was posted for this status, since nothing was attached when it arrived;
  // registration has to come from applying the stored status.
  EXPECT_TRUE(hotkeys_->registered) << "the hotkeys of a round tracked early were lost";
  EXPECT_EQ(icon()->toolTip(), QString::fromUtf8("Vantorel · 记牌中 · 桌面"));
  EXPECT_TRUE(action(6)->isEnabled());
}

TEST_F(QtTrayTest, MenuAndTooltipFollowTheStatus) {
  start();
  EXPECT_EQ(icon()->toolTip(), QStringLiteral("Vantorel"));
  const TrayStatus statuses[] = {
      status("", false),
      status("Vantorel · 记牌中 · 第 3 局 · 桌面", true, false, 0),
      status("Vantorel · 记牌中 · 桌面", true, true, 1),
      status(std::string(200, 'x'), false, false, 2),
  };
  for (const TrayStatus& s : statuses) {
    SCOPED_TRACE(s.tooltip);
    tray_.set_tray_status(s);
    turn();
    // Comparing with `tray_tooltip` covers the cases where the shown text differs from the status,
    // such as the 200-character one.
    EXPECT_EQ(icon()->toolTip(), QString::fromStdU16String(tray_tooltip(s.tooltip)));
    for (const TrayMenuEntry& entry : tray_menu_entries(s)) {
      if (entry.separator()) continue;
      QAction* a = action(entry.id);
      ASSERT_NE(a, nullptr) << entry.id;
      EXPECT_EQ(a->text().toStdString(), entry.text) << entry.id;
      EXPECT_EQ(a->isEnabled(), entry.enabled) << entry.id;
      EXPECT_EQ(a->isChecked(), entry.checked) << entry.id;
    }
  }
  // Nine items with ids 0 to 8 plus four separators. It also shows that repeated updates change
  // the existing actions and do not append new ones.
  EXPECT_EQ(menu()->actions().size(), 13);
}

TEST_F(QtTrayTest, TheTitleShowsAmpersandsAndTabsAsText) {
  start();
  tray_.set_tray_status(status("Vantorel · 记牌中 · R&D\t桌面", true));
  turn();
  // In an action's text a single `&` marks a mnemonic and a tab starts the shortcut column, so the
  // title doubles the first and replaces the second with a space. The tooltip has no such rules
  // and keeps both as they are.
  EXPECT_EQ(action(0)->text(), QString::fromUtf8("Vantorel · 记牌中 · R&&D 桌面"));
  EXPECT_TRUE(QKeySequence::mnemonic(action(0)->text()).isEmpty());
  EXPECT_EQ(icon()->toolTip(), QString::fromUtf8("Vantorel · 记牌中 · R&D\t桌面"));
}

TEST_F(QtTrayTest, ChoosingAnItemSendsItsCommand) {
  start();
  tray_.set_tray_status(status("", true));
  turn();
  // Nine triggers give eight commands: the title, id 0, is disabled and sends nothing.
  for (int id = 0; id <= 8; ++id) action(id)->trigger();
  EXPECT_EQ(received(), (std::vector<TrayCommand>{
                            TrayCommand::ShowConsole, TrayCommand::TogglePanel,
                            TrayCommand::DockSide, TrayCommand::DockEdge, TrayCommand::DockCorner,
                            TrayCommand::ResetRound, TrayCommand::EndTracking, TrayCommand::Quit}));
}

TEST_F(QtTrayTest, GrayedItemsSendNothing) {
  start();
  // No status was set, so no round is active: the title, the panel toggle, the reset and the end
  // item are all disabled.
  for (int id : {0, 2, 6, 7}) action(id)->trigger();
  EXPECT_TRUE(received().empty());
  // The menu still shows a tracked round, but the controller has said it ended.
  tray_.set_tray_status(status("", true));
  turn();
  // There is deliberately no `turn()` after this: the stored status changes at once while the menu
  // update is still queued. Item 6 therefore looks enabled, and its command must be held back by
  // the stored status.
  tray_.set_tray_status(status("", false));
  ASSERT_TRUE(action(6)->isEnabled());
  action(6)->trigger();
  // Shows that commands still get through, so the missing reset is not just a dead queue.
  action(1)->trigger();
  EXPECT_EQ(received(), (std::vector<TrayCommand>{TrayCommand::ShowConsole}));
}

TEST_F(QtTrayTest, DockingMarksShowTheStatusNotTheClick) {
  start();
  tray_.set_tray_status(status("", false, false, 0));
  turn();
  action(5)->trigger();
  EXPECT_EQ(received(), (std::vector<TrayCommand>{TrayCommand::DockCorner}));
  // Triggering a checkable action normally moves its mark at once. Here the mark must stay on item
  // 3, matching dock mode 0, until a status with mode 2 moves it to item 5.
  EXPECT_TRUE(action(3)->isChecked());
  EXPECT_FALSE(action(5)->isChecked());
  tray_.set_tray_status(status("", false, false, 2));
  turn();
  EXPECT_FALSE(action(3)->isChecked());
  EXPECT_TRUE(action(5)->isChecked());
}

TEST_F(QtTrayTest, OnlyALeftClickOnTheIconShowsTheConsole) {
  start();
  for (auto why : {QSystemTrayIcon::Context, QSystemTrayIcon::DoubleClick,
                   QSystemTrayIcon::MiddleClick, QSystemTrayIcon::Unknown}) {
    // The signal is emitted by hand because the offscreen platform has no icon to click. The
    // results are read without a `turn()`, so the handler has to run within the emit.
    Q_EMIT icon()->activated(why);
  }
  EXPECT_TRUE(received().empty());
  Q_EMIT icon()->activated(QSystemTrayIcon::Trigger);
  EXPECT_EQ(received(), (std::vector<TrayCommand>{TrayCommand::ShowConsole}));
}

TEST_F(QtTrayTest, HotkeysWorkOnlyWhileARoundIsTracked) {
  start();
  EXPECT_FALSE(hotkeys_->press(1));
  tray_.set_tray_status(status("", true));
  turn();
  ASSERT_TRUE(hotkeys_->registered);
  for (int id : {1, 2, 3}) EXPECT_TRUE(hotkeys_->press(id));
  // Hotkey ids have their own numbering, unrelated to menu ids: 1 toggles the panel, 2 resets the
  // round and 3 toggles rack-only.
  EXPECT_EQ(received(), (std::vector<TrayCommand>{TrayCommand::TogglePanel, TrayCommand::ResetRound,
                                                  TrayCommand::ToggleRackOnly}));
  // Unchanged activity registers nothing again.
  tray_.set_tray_status(status("x", true, true));
  turn();
  // Two active statuses leave a single registration request, because only a change of `active`
  // posts a hotkey message.
  EXPECT_EQ(hotkeys_->requests, (std::vector<bool>{true}));
  tray_.set_tray_status(status("", false));
  turn();
  EXPECT_FALSE(hotkeys_->registered);
  EXPECT_FALSE(hotkeys_->press(1));
}

TEST_F(QtTrayTest, QuitRemovesTheTrayAndLaterPostsDoNothing) {
  start();
  tray_.set_tray_status(status("", true));
  turn();
  tray_.post_tray_message(platform::WM_TRAY_QUIT, 0);
  // Queued behind the quit: handled by nothing.
  tray_.set_tray_status(status("late", true));
  turn();
  EXPECT_EQ(menu(), nullptr);
  EXPECT_EQ(icon(), nullptr);
  // Readable although the fake is gone, since the fixture shares its state.
  EXPECT_TRUE(hotkeys_->destroyed) << "the hotkeys were not released";
  // The tray still owns its shared record after the quit, so these calls reach it but find no
  // window to act on; hotkeys 1 must not register anything again.
  tray_.post_tray_message(platform::WM_TRAY_HOTKEYS, 1);
  tray_.post_tray_message(platform::WM_TRAY_ICON, 0);
  turn();
  EXPECT_FALSE(hotkeys_->registered);
  auto again = platform::make_tray_command_queue();
  EXPECT_FALSE(tray_.start_tray(std::move(again.sender)));
}

}  // namespace
}  // namespace vantorel::tray
