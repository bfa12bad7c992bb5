/*
 * Checks windows, mostly real Qt ones, from both sides. Some tests send hand-made Qt events to a
 * window and look at the text field, the focus or the event's accepted flag; others open windows
 * with given options and compare the flags, sizes and visibility that Qt reports. The rest cover
 * the file dialog, the clipboard and animation frames. Input tests rely on FieldWindow, which must
 * focus the field, activate the window and prepare a frame, in that order, before an event is
 * sent.
 */
#include "ui/qt_window.h"
#include "ui/app.h"
#include "ui/element.h"
#include "ui/testing/test_field.h"
#include "ui/window.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QKeyEvent>
#include <QScreen>
#include <QTemporaryDir>
#include <fstream>

namespace vantorel::ui {
namespace {

// Fills the window with one colour, which the first test reads back from an image as 0x33, 0x66,
// 0x99.
struct Plain {
  Element render(Window&, Context<Plain>&) { return div().size_full().bg(rgb(0x336699)); }
};

// Real Qt windows (on the offscreen platform in unit tests): flags, native handle, close.
TEST(QtWindow, OpensFramelessPopupWithANativeHandleAndClosesTolerantly) {
  App app;
  WindowOptions o;
  o.size = {120, 80};
  o.title_bar = TitleBar::none;
  o.kind = WindowKind::popup;
  o.focus = false;
  o.background = WindowBackground::transparent;
  o.always_on_top = true;
  std::uint64_t handle_during_build = 0;
  auto h = app.open_window(o, [&](Window& w, App& a) {
    // Read inside the builder, to show that the native window exists before its view does.
    handle_during_build = w.native_handle();
    return a.new_entity_value(Plain{});
  });
  ASSERT_TRUE(h.has_value());
  EXPECT_NE(handle_during_build, 0u);
  Window* w = app.window(*h);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->qt_window()->flags().testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(w->qt_window()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
  EXPECT_TRUE(w->qt_window()->flags().testFlag(Qt::WindowStaysOnTopHint));
  // A transparent background needs an alpha channel, so the surface must ask for 8 bits of it.
  EXPECT_EQ(w->qt_window()->requestedFormat().alphaBufferSize(), 8);
  QImage img = w->paint_to_image();
  EXPECT_EQ(img.pixel(10, 10), qRgb(0x33, 0x66, 0x99));
  app.close_window(*h);
  // The second close gets a handle whose window is gone and must have no effect.
  app.close_window(*h);
  EXPECT_EQ(app.window(*h), nullptr);
  EXPECT_TRUE(app.windows().empty());
}

// Runs the Qt event loop until `done` holds (at most `limit_ms` of real time, so a broken
// case fails instead of hanging).
bool pump_until(const std::function<bool()>& done, int limit_ms = 5000) {
  QElapsedTimer timer;
  timer.start();
  // The condition comes before the clock, so one that already holds gives true whatever the limit
  // is.
  while (!done()) {
    if (timer.elapsed() > limit_ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// An app with one window and a single text field, ready to receive input. The field handle is set
// by the builder inside open_window, so it is of no use before that call.
struct FieldWindow {
  App app;
  Entity<testing::TestField> field;
  Window* w = nullptr;
  FieldWindow() {
    WindowOptions o;
    o.size = {300, 40};
    auto h = app.open_window(o, [&](Window&, App& a) {
      field = a.new_entity_value(testing::TestField{});
      return field;
    });
    // ASSERT_TRUE contains a return statement that a constructor does not accept, hence
    // EXPECT_TRUE.
    EXPECT_TRUE(h);
    w = app.window(*h);
    // The field registers its input handler when a frame is prepared.
    field.read(app).focus.focus(*w);
    // Activated by hand, so the tests need not wait for a window manager. It comes before
    // prepare_frame, which then sees an active window with a focused field.
    w->set_active(true);
    w->prepare_frame();
  }
  // Refers to the live field, not a copy, so each call shows its state after the latest event.
  testing::TestField& f() { return *field.slot()->value; }
  QtWindow* q() { return w->qt_window(); }
};

TEST(QtWindow, InputMethodEventsAndQueriesReachTheFocusedField) {
  FieldWindow fw;
  // Asks for five properties in one event, as an input method may do, so the answer has to go
  // through all the bits.
  QInputMethodQueryEvent query(Qt::ImEnabled | Qt::ImCursorRectangle | Qt::ImSurroundingText |
                               Qt::ImCursorPosition | Qt::ImHints);
  QCoreApplication::sendEvent(fw.q(), &query);
  EXPECT_TRUE(query.value(Qt::ImEnabled).toBool());
  // With no text yet the caret is at x 0, with no width and a height of 20.
  EXPECT_EQ(query.value(Qt::ImCursorRectangle).toRectF(), QRectF(0, 0, 0, 20));

  QList<QInputMethodEvent::Attribute> attrs;
  // Puts the caret of the composition at 5, behind the last letter of "zhong".
  attrs << QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, 5, 1, QVariant());
  QInputMethodEvent composing(QStringLiteral("zhong"), attrs);
  QCoreApplication::sendEvent(fw.q(), &composing);
  EXPECT_EQ(fw.f().content, "zhong");
  ASSERT_TRUE(fw.f().marked);

  // During a composition the field's content holds "zhong", but the surrounding text leaves it
  // out, so the text is empty and the cursor 0. The rectangle spans the five composed letters at
  // 10 each, 50 in all.
  QInputMethodQueryEvent during(Qt::ImSurroundingText | Qt::ImCursorPosition |
                                Qt::ImCursorRectangle);
  QCoreApplication::sendEvent(fw.q(), &during);
  EXPECT_EQ(during.value(Qt::ImSurroundingText).toString(), QString());
  EXPECT_EQ(during.value(Qt::ImCursorPosition).toInt(), 0);
  // The candidate window goes by the composition.
  EXPECT_EQ(during.value(Qt::ImCursorRectangle).toRectF(), QRectF(0, 0, 50, 20));

  // A commit without a new composition replaces the marked "zhong" and ends the marking.
  QInputMethodEvent committing;
  committing.setCommitString(QStringLiteral("中文"));
  QCoreApplication::sendEvent(fw.q(), &committing);
  EXPECT_EQ(fw.f().content, "中文");
  EXPECT_FALSE(fw.f().marked);

  // A replacement relative to the caret: "文" becomes "字".
  QInputMethodEvent replacing;
  // The caret is at 2, behind "中文". Start -1 and length 1 cover the position from 1 to 2, which is
  // "文".
  replacing.setCommitString(QStringLiteral("字"), -1, 1);
  QCoreApplication::sendEvent(fw.q(), &replacing);
  EXPECT_EQ(fw.f().content, "中字");

  // Nothing is selected, so anchor and cursor are both 2. They count characters here, not the 6
  // bytes of the UTF-8 text, and the caret is drawn at 2 * 10 = 20.
  QInputMethodQueryEvent after(Qt::ImSurroundingText | Qt::ImCursorPosition | Qt::ImAnchorPosition |
                               Qt::ImCursorRectangle);
  QCoreApplication::sendEvent(fw.q(), &after);
  EXPECT_EQ(after.value(Qt::ImSurroundingText).toString(), QStringLiteral("中字"));
  EXPECT_EQ(after.value(Qt::ImCursorPosition).toInt(), 2);
  EXPECT_EQ(after.value(Qt::ImAnchorPosition).toInt(), 2);
  EXPECT_EQ(after.value(Qt::ImCursorRectangle).toRectF(), QRectF(20, 0, 0, 20));

  // Without a focused field the window takes no input-method text.
  fw.w->blur();
  // Only ImEnabled is asked, since it is what tells the input method to stay away.
  QInputMethodQueryEvent unfocused(Qt::ImEnabled);
  QCoreApplication::sendEvent(fw.q(), &unfocused);
  EXPECT_FALSE(unfocused.value(Qt::ImEnabled).toBool());
}

TEST(QtWindow, KeyEventsTypeAndDispatch) {
  FieldWindow fw;
  QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
  QCoreApplication::sendEvent(fw.q(), &a);
  QKeyEvent shifted(QEvent::KeyPress, Qt::Key_B, Qt::ShiftModifier, QStringLiteral("B"));
  QCoreApplication::sendEvent(fw.q(), &shifted);
  // Ctrl+C types nothing (Qt gives it the text "\x03").
  QKeyEvent ctrl(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, QStringLiteral("\x03"));
  QCoreApplication::sendEvent(fw.q(), &ctrl);
  // Key code 0 gives no keystroke, so this press takes the way that uses the text itself as the
  // key.
  QKeyEvent cjk(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("中"));
  QCoreApplication::sendEvent(fw.q(), &cjk);
  // Three of the four presses type something; the control character from Ctrl+C must not show up
  // between "B" and "中".
  EXPECT_EQ(fw.f().content, "aB中");

  // No key binding exists and the field does not use the key, so dispatch returns false and the
  // event must stay unaccepted.
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(fw.q(), &escape);
  EXPECT_FALSE(escape.isAccepted()) << "nobody wants it";
}

VANTOREL_UNIT_ACTION(Back, "test::Back");

// Two tab stops and a handler that moves the focus one stop back when the Back action arrives.
struct TwoStops {
  Element render(Window&, Context<TwoStops>&) {
    return div()
        .size_full()
        .flex_col()
        .on_action<Back>([](const Back&, EventContext& ecx) { ecx.window.focus_previous(); })
        .child(div().id("first").h(10).tab_index(1))
        .child(div().id("second").h(10).tab_index(2));
  }
};

TEST(QtWindow, BacktabIsShiftTab) {
  App app;
  ASSERT_TRUE(app.bind_keys({{"shift-tab", Back{}}}));
  auto h = app.open_window(WindowOptions{},
                           [](Window&, App& a) { return a.new_entity_value(TwoStops{}); });
  ASSERT_TRUE(h);
  Window* w = app.window(*h);
  w->set_active(true);
  w->prepare_frame();
  // Qt reports Shift+Tab as a key of its own, Key_Backtab. It has to be translated to "shift-tab",
  // or the binding above would not match.
  QKeyEvent backtab(QEvent::KeyPress, Qt::Key_Backtab, Qt::ShiftModifier);
  QCoreApplication::sendEvent(w->qt_window(), &backtab);
  EXPECT_TRUE(backtab.isAccepted());
  // Nothing had the focus before, so going back starts at the end, with tab index 2.
  EXPECT_EQ(w->focused_path(), "second");
}

TEST(QtWindow, ActivationFollowsTheWindowsFocusEvents) {
  FieldWindow fw;
  QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
  QCoreApplication::sendEvent(fw.q(), &out);
  EXPECT_FALSE(fw.w->is_active());
  // A field counts as focused only while its window is active.
  EXPECT_FALSE(fw.f().focus.is_focused(*fw.w));
  QFocusEvent in(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
  QCoreApplication::sendEvent(fw.q(), &in);
  EXPECT_TRUE(fw.w->is_active());
  // No one focused the field again, so the window must have remembered it while it was inactive.
  EXPECT_TRUE(fw.f().focus.is_focused(*fw.w));
}

TEST(QtWindow, OptionsAndSeveralWindowsAtOnce) {
  App app;
  WindowOptions owner_options;
  owner_options.size = {200, 100};
  owner_options.app_id = "app.vantorel.test";
  auto owner =
      app.open_window(owner_options, [](Window&, App& a) { return a.new_entity_value(Plain{}); });
  ASSERT_TRUE(owner);
  // The app id goes to a setting of the whole Qt application, not of the one window.
  EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("app.vantorel.test"));

  WindowOptions o;
  o.size = {320, 240};
  o.min_size = Size{160, 120};
  o.focus = false;
  auto child = app.open_window(o, [](Window&, App& a) { return a.new_entity_value(Plain{}); });
  ASSERT_TRUE(child);
  QtWindow* q = app.window(*child)->qt_window();
  EXPECT_EQ(q->minimumSize(), QSize(160, 120));
  // Not focused on open is not the same as never focused.
  EXPECT_FALSE(q->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
  // Centred on the primary display.
  QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
  // The offset is half of the 320 by 240 window, which puts its middle on the middle of the
  // available area. It equals the minimum size only in its numbers.
  EXPECT_EQ(q->position(), avail.center() - QPoint(160, 120));

  WindowOptions fixed;
  fixed.size = {100, 100};
  fixed.resizable = false;
  auto third = app.open_window(fixed, [](Window&, App& a) { return a.new_entity_value(Plain{}); });
  ASSERT_TRUE(third);
  EXPECT_EQ(app.windows().size(), 3u);
  // A window that cannot be resized has its maximum held at the size it was opened with.
  EXPECT_EQ(app.window(*third)->qt_window()->maximumSize(), QSize(100, 100));
  app.close_window(*owner);
  EXPECT_EQ(app.windows().size(), 2u);
  // Closing the first window must leave the others open, and their handles must still find them.
  EXPECT_NE(app.window(*child), nullptr);
}

// An overlay that no window-system thread places is shown and hidden by the UI itself, and a
// pop-up shown that way still takes no focus.
TEST(QtWindow, ShownAndHiddenWithoutTakingTheFocus) {
  // Each case names a window kind and whether it starts out shown; all then go through the same
  // steps of showing, hiding and activating.
  struct Case {
    const char* name;
    WindowKind kind;
    bool show_on_open;
  };
  App app;
  for (const Case& k : {Case{"hidden pop-up", WindowKind::popup, false},
                        Case{"shown pop-up", WindowKind::popup, true},
                        Case{"hidden normal window", WindowKind::normal, false}}) {
    SCOPED_TRACE(k.name);
    WindowOptions o;
    o.size = {80, 40};
    o.kind = k.kind;
    o.focus = false;
    o.show = k.show_on_open;
    auto h = app.open_window(o, [](Window&, App& a) { return a.new_entity_value(Plain{}); });
    ASSERT_TRUE(h);
    Window* w = app.window(*h);
    EXPECT_EQ(w->shown(), k.show_on_open);
    // The window's own flag and Qt's visibility are checked together, as they could drift apart.
    EXPECT_EQ(w->qt_window()->isVisible(), k.show_on_open);
    w->set_shown(true);
    EXPECT_TRUE(w->shown());
    EXPECT_TRUE(w->qt_window()->isVisible());
    // Turning the focus down applies to a later showing too, not just to the opening.
    EXPECT_FALSE(w->is_active());
    w->set_shown(false);
    EXPECT_FALSE(w->shown());
    EXPECT_FALSE(w->qt_window()->isVisible());
    w->set_shown(false);  // twice is once
    EXPECT_FALSE(w->qt_window()->isVisible());
    // Bringing the window forward shows it again.
    w->activate();
    EXPECT_TRUE(w->shown());
    EXPECT_TRUE(w->qt_window()->isVisible());
    app.close_window(*h);
  }
}

TEST(QtWindow, AHeadlessWindowOnlyRemembersWhetherItIsShown) {
  AppOptions options;
  options.headless = true;
  App headless(options);
  WindowOptions o;
  o.size = {80, 40};
  o.show = false;
  auto h = headless.open_window(o, [](Window&, App& a) { return a.new_entity_value(Plain{}); });
  ASSERT_TRUE(h);
  // There is no visible window to compare with in a headless app, so only the remembered flag is
  // checked, before and after the change.
  EXPECT_FALSE(headless.window(*h)->shown());
  headless.window(*h)->set_shown(true);
  EXPECT_TRUE(headless.window(*h)->shown());
}

TEST(QtWindow, FilePromptWithTheDesktopsDialog) {
  App app;
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string picture = dir.filePath(QStringLiteral("牌局.png")).toStdString();
  // The dialog is in ExistingFile mode, so the picture must really exist to be accepted. The
  // temporary stream closes at the end of the statement, which puts the file on disk before the
  // dialog opens.
  std::ofstream(picture) << "x";

  QtPathPrompt prompt;
  std::vector<PathPromptAnswer> answers;
  PathPromptOptions options;
  options.prompt = "打开牌局图片";
  prompt.prompt_for_paths(options, [&](PathPromptAnswer a) { answers.push_back(std::move(a)); });
  ASSERT_EQ(prompt.open_dialogs().size(), 1u);
  QFileDialog* dialog = prompt.open_dialogs().front();
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("打开牌局图片"));
  EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
  EXPECT_TRUE(answers.empty()) << "the prompt answers later, not inside the call";
  dialog->selectFile(QString::fromStdString(picture));
  // QFileDialog makes accept() protected while QDialog has it public. The call is virtual, so the
  // file dialog's own version still runs.
  static_cast<QDialog*>(dialog)->accept();
  // Checked without running the event loop: the finished signal calls the answer inside accept().
  ASSERT_EQ(answers.size(), 1u);
  // An answer has two layers: the result says whether a prompt could be shown, and the optional
  // inside says whether the user chose something.
  ASSERT_TRUE(answers[0]);
  ASSERT_TRUE(answers[0]->has_value());
  EXPECT_EQ(**answers[0], std::vector<std::string>{picture});

  prompt.prompt_for_paths(options, [&](PathPromptAnswer a) { answers.push_back(std::move(a)); });
  // The accepted dialog left the list when it finished, so front() is the new one.
  prompt.open_dialogs().front()->reject();
  ASSERT_EQ(answers.size(), 2u);
  // A cancel is still a successful result, only with an empty optional inside.
  ASSERT_TRUE(answers[1]);
  EXPECT_FALSE(answers[1]->has_value()) << "cancelled";
  EXPECT_TRUE(prompt.open_dialogs().empty());
}

TEST(QtWindow, ClipboardRoundTripThroughQt) {
  App app;
  QtClipboard board;
  // Chinese characters and ASCII together, so a wrong text conversion in either direction would
  // change what is read back.
  board.write_text("验证码 1234");
  EXPECT_EQ(board.read_text(), "验证码 1234");
}

// Frames of a view that animates for 150 ms of real time, then stops asking.
struct Fade {
  Instant start{};
  Duration length = std::chrono::milliseconds(150);
  int frames = 0;
  bool done = false;
  Element render(Window& w, Context<Fade>& cx) {
    ++frames;
    Instant now = cx.app().now();
    // A default Instant means not started yet. Time counts from the first render, so a slow
    // opening does not eat into the animation.
    if (start == Instant{}) start = now;
    // Progress from 0 to 1, cut off at the end: 75 ms after the start gives 0.5, and 200 ms gives
    // 1. The frame that reaches 1 is drawn at full opacity and asks for no further one.
    float t = std::min(
        1.f, std::chrono::duration<float>(now - start) / std::chrono::duration<float>(length));
    if (t < 1)
      w.request_animation_frame();
    else
      done = true;
    return div().size_full().opacity(t).bg(rgb(0x336699));
  }
};

TEST(QtWindow, AnimationFramesRunUntilTheAnimationEndsThenStop) {
  App app;
  WindowOptions o;
  o.size = {60, 60};
  Entity<Fade> fade;
  auto h = app.open_window(o, [&](Window&, App& a) {
    fade = a.new_entity_value(Fade{});
    return fade;
  });
  ASSERT_TRUE(h);
  Window* w = app.window(*h);
  // done is set during a render, so the loop has to keep delivering frames until the 150 ms are
  // over.
  ASSERT_TRUE(pump_until([&] { return fade.read(app).done; }));
  int frames = fade.read(app).frames;
  EXPECT_GT(frames, 2);
  EXPECT_FALSE(w->animation_frame_pending());
  // A timer left behind would keep waking the app after the animation has ended.
  EXPECT_FALSE(app.next_timer_deadline());
  // Nothing changes any more: no further frames.
  auto stats = w->stats();
  // Leaves up to 50 ms for a stray frame to arrive; both the view's own count and the window's
  // must stay the same.
  QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_EQ(fade.read(app).frames, frames);
  EXPECT_EQ(w->stats().renders, stats.renders);
}

}  // namespace
}  // namespace vantorel::ui
