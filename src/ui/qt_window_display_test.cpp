// Windows on a real X server with a window manager (scripts/with_display): ownership by a
// native window, activation and the input method's focus object.
#include "ui/app.h"
#include "ui/qt_window.h"
#include "ui/testing/test_field.h"
#include "ui/window.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QInputMethod>

namespace vantorel::ui {
namespace {

// Runs the Qt event loop in slices of about 5 ms and returns false once limit_ms has passed. The
// condition is tested before the clock, so one that already holds succeeds without handling an
// event.
bool pump_until(const std::function<bool()>& done, int limit_ms = 5000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > limit_ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

struct Plain {
  Element render(Window&, Context<Plain>&) { return div().size_full().bg(rgb(0x336699)); }
};

TEST(QtWindowOnX, OwnedByANativeWindow) {
  App app;
  WindowOptions o;
  o.size = {200, 120};
  auto owner = app.open_window(o, [](Window&, App& a) { return a.new_entity_value(Plain{}); });
  ASSERT_TRUE(owner);
  std::uint64_t native = app.window(*owner)->native_handle();
  ASSERT_NE(native, 0u);
  WindowOptions owned;
  owned.size = {100, 60};
  owned.kind = WindowKind::popup;
  owned.focus = false;
  // The owner is named by its native id, not by its window handle in the app.
  owned.owner_native = native;
  auto child = app.open_window(owned, [](Window&, App& a) { return a.new_entity_value(Plain{}); });
  ASSERT_TRUE(child);
  QWindow* parent = app.window(*child)->qt_window()->transientParent();
  ASSERT_NE(parent, nullptr);
  // Compared by id, since the parent need not be the same QWindow object that the owner uses.
  EXPECT_EQ(static_cast<std::uint64_t>(parent->winId()), native);
  app.close_window(*child);
  app.close_window(*owner);
}

TEST(QtWindowOnX, AfterTheNextScreenPaintRunsOnceAndNotForImages) {
  App app;
  WindowOptions o;
  o.size = {200, 120};
  auto h = app.open_window(o, [](Window&, App& a) { return a.new_entity_value(Plain{}); });
  ASSERT_TRUE(h);
  Window* w = app.window(*h);
  int calls = 0;
  std::size_t paints_seen = 0;
  w->after_next_screen_paint([&] {
    ++calls;
    paints_seen = w->stats().paints;
  });
  (void)w->paint_to_image();  // a paint into an image is not on the screen
  EXPECT_EQ(calls, 0);
  ASSERT_TRUE(pump_until([&] { return calls > 0; })) << "the window is painted once shown";
  // By then two paints must be counted: the one into the image and the one on the screen.
  EXPECT_GE(paints_seen, 2u);
  w->qt_window()->requestUpdate();
  // The condition never holds, so this simply runs the loop for 300 ms, time enough for the
  // requested paint to call the callback a second time if it were still registered.
  pump_until([] { return false; }, 300);
  EXPECT_EQ(calls, 1);
  app.close_window(*h);
}

TEST(QtWindowOnX, ActivationReachesTheFieldAndTheInputMethod) {
  App app;
  WindowOptions o;
  o.size = {300, 40};
  Entity<testing::TestField> field;
  auto h = app.open_window(o, [&](Window&, App& a) {
    field = a.new_entity_value(testing::TestField{});
    return field;
  });
  ASSERT_TRUE(h);
  Window* w = app.window(*h);
  ASSERT_TRUE(pump_until([&] { return w->is_active(); })) << "the window manager activates it";
  EXPECT_EQ(QGuiApplication::focusWindow(), w->qt_window());
  field.read(app).focus.focus(*w);
  // The input handler is registered when a frame is prepared, so the loop has to run after the
  // focus call.
  ASSERT_TRUE(pump_until([&] { return w->input_handler() != nullptr; }));
  // Qt's input method asks the window, which answers for the focused field.
  EXPECT_EQ(QGuiApplication::focusObject(), w->qt_window());
  // Asked through Qt's input method instead of the window, which covers the whole way: focus
  // object, query event, answer for the field.
  EXPECT_TRUE(QGuiApplication::inputMethod()->queryFocusObject(Qt::ImEnabled, QVariant()).toBool());
  EXPECT_TRUE(field.read(app).focus.is_focused(*w));

  // A pop-up opened meanwhile takes neither the activation nor the focus.
  WindowOptions popup;
  popup.size = {80, 40};
  popup.kind = WindowKind::popup;
  popup.focus = false;
  auto p = app.open_window(popup, [](Window&, App& a) { return a.new_entity_value(Plain{}); });
  ASSERT_TRUE(p);
  // Gives the window manager up to 200 ms to activate the pop-up, so that the checks below do not
  // pass merely because it had no time to.
  QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
  EXPECT_FALSE(app.window(*p)->is_active());
  EXPECT_TRUE(w->is_active());
}

}  // namespace
}  // namespace vantorel::ui
