#include "ui/qt_window.h"
#include "ui/app.h"
#include "ui/element.h"
#include "ui/window.h"

#include <gtest/gtest.h>

namespace vantorel::ui {
namespace {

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
  EXPECT_EQ(w->qt_window()->requestedFormat().alphaBufferSize(), 8);
  QImage img = w->paint_to_image();
  EXPECT_EQ(img.pixel(10, 10), qRgb(0x33, 0x66, 0x99));
  app.close_window(*h);
  app.close_window(*h);
  EXPECT_EQ(app.window(*h), nullptr);
  EXPECT_TRUE(app.windows().empty());
}

}  // namespace
}  // namespace vantorel::ui
