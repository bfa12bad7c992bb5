// What painting skips and where it stops: elements out of sight are not painted (but what may
// still show of them is), and a clipping box stops its content at its exact edges.
#include "ui/paint.h"
#include "ui/testing/test_app.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <cmath>

namespace vantorel::ui {
namespace {

struct Page {
  std::function<Element()> build;
  Element render(Window&, Context<Page>&) { return build(); }
};

Window& open(testing::TestApp& t, Size size, std::function<Element()> build, float scale = 1) {
  Window& w =
      t.open_window(size, [&](Window&, App& app) { return app.new_entity_value(Page{build}); });
  w.set_scale_factor(scale);
  return w;
}

// A box whose right edge falls `fraction` of a device pixel past pixel column 20, clipping a
// red child far wider than itself.
TEST(PaintClip, ContentStopsAtAClipEdgeBetweenDevicePixels) {
  struct Case {
    float scale;
    float fraction;
  };
  for (Case c : {Case{1, 0.25f}, Case{1, 0.5f}, Case{1, 0.75f}, Case{1.25f, 0.25f},
                 Case{1.25f, 0.5f}, Case{1.25f, 0.75f}, Case{1.5f, 0.5f}}) {
    SCOPED_TRACE(::testing::Message() << "scale " << c.scale << ", edge at 20 + " << c.fraction);
    testing::TestApp t;
    const float right = (20 + c.fraction) / c.scale;  // logical pixels
    Window& w = open(
        t, {40, 20},
        [right] {
          return div().size_full().child(
              div().absolute().left(2).top(2).w(right - 2).h(12).overflow_hidden().child(
                  div().absolute().left(0).top(0).w(200).h(12).bg(rgb(0xFF0000))));
        },
        c.scale);
    QImage img = t.screenshot(w);
    const int y = static_cast<int>(std::floor(6 * c.scale));
    // Inside: red. The pixel the edge crosses: red by the part of it inside. Past it: nothing.
    EXPECT_EQ(img.pixel(19, y), qRgb(255, 0, 0));
    const int expected_green = static_cast<int>(std::lround(255 * (1 - c.fraction)));
    EXPECT_NEAR(qGreen(img.pixel(20, y)), expected_green, 8);
    EXPECT_EQ(img.pixel(21, y), qRgb(255, 255, 255));
  }
}

// Whether a shadowed box placed at `top` in a scrolled list is painted: the shadow is blurred
// only when painted, so the count of blurs tells.
TEST(PaintClip, OnlyWhatCanShowOfAScrolledListIsPainted) {
  struct Case {
    const char* what;
    float top;       // in the list's content; the list shows content 200..300
    float offset_y;  // of the shadow
    bool painted;
    int shown_at;  // a window row where its box shows, or -1
  };
  const Case cases[] = {
      {"far above", 100, 0, false, -1},
      {"above, its shadow ending short of the edge", 170, 0, false, -1},
      {"cut by the top edge", 190, 0, true, 5},
      {"inside", 240, 0, true, 50},
      {"cut by the bottom edge", 290, 0, true, 95},
      {"below, its shadow reaching in", 305, -12, true, -1},
      {"far below", 400, 0, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TestApp t;
    Window& w = open(t, {120, 100}, [&c] {
      return div().size_full().child(div().id("list").w(120).h(100).overflow_y_scroll().child(
          div().relative().h(600).flex_none().child(
              div()
                  .absolute()
                  .left(10)
                  .top(c.top)
                  .w(60)
                  .h(20)
                  .bg(rgb(0x3060C0))
                  .shadow({BoxShadow{rgba(0x00000066), {0, c.offset_y}, 4, 0}}))));
    });
    ASSERT_TRUE(t.scroll(w, "list", 200));
    t.run_until_idle();
    ASSERT_FLOAT_EQ(w.scroll_offset("list"), 200);
    QImage image(120, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    PaintCache cache;
    QPainter painter(&image);
    paint_tree(painter, *w.root_node(), cache, t.app(), 1, Bounds{{0, 0}, {120, 100}});
    painter.end();
    EXPECT_EQ(cache.shadow_renders(), c.painted ? 1u : 0u);
    // What shows of a box cut by an edge is painted; nothing of the box shows past the edges.
    if (c.shown_at >= 0) {
      EXPECT_EQ(image.pixel(40, c.shown_at), qRgb(0x30, 0x60, 0xC0));
    }
    int box_pixels = 0;
    for (int y = 0; y < 100; ++y) box_pixels += image.pixel(40, y) == qRgb(0x30, 0x60, 0xC0);
    const int visible_rows =
        static_cast<int>(std::max(0.f, std::min(c.top + 20, 300.f) - std::max(c.top, 200.f)));
    EXPECT_EQ(box_pixels, visible_rows);
  }
}

// Painting that reaches past an element's box still shows when the box itself is out of sight:
// text wider than its box, and a canvas, which may draw anywhere.
TEST(PaintClip, InkReachingInFromOutOfSightIsPainted) {
  testing::TestApp t;
  Window& w = open(t, {100, 60}, [] {
    return div()
        .size_full()
        .text_size(20)
        .text_color(rgb(0x000000))
        .child(
            div().absolute().left(-60).top(5).w(40).h(24).whitespace_nowrap().child("WWWWWWWWWW"))
        .child(canvas(nullptr,
                      [](PaintContext& cx, const Bounds& b) {
                        cx.fill_rect({{b.origin.x + 80, b.origin.y}, {10, 10}}, rgb(0x0000FF));
                      })
                   .absolute()
                   .left(-40)
                   .top(40)
                   .w(20)
                   .h(10));
  });
  QImage img = t.screenshot(w);
  int dark = 0;
  for (int y = 5; y < 29; ++y)
    for (int x = 0; x < 100; ++x) dark += qRed(img.pixel(x, y)) < 128;
  EXPECT_GT(dark, 50) << "the overflowing text is missing";
  EXPECT_EQ(img.pixel(45, 45), qRgb(0, 0, 255));
}

}  // namespace
}  // namespace vantorel::ui
