// Backgrounds and borders drawn from kept images: the same pixels as drawing each one directly,
// wherever the box falls within a device pixel, at any opacity, density and clip.
#include "ui/paint.h"
#include "ui/testing/test_app.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <cmath>
#include <functional>
#include <string>

namespace vantorel::ui {
namespace {

struct Page {
  std::function<Element()> build;
  Element render(Window&, Context<Page>&) { return build(); }
};

constexpr Size kPage{240, 150};

// A row of boxes of each kind, each row starting a different fraction of a pixel to the right,
// some half hidden by a clipping box whose edge falls between pixels.
//
// Under partial opacity, a border drawn as a stroke (a dashed one, or a uniform one rounded at
// every corner) is not compared: drawn directly, its translucent colour was laid twice where
// dashes or curve pieces meet, a darker dot at each joint; from a kept image it is laid once.
Element boxes(float opacity) {
  const bool strokes = opacity >= 1;
  const std::function<Element(Element)> kinds[] = {
      [](Element e) {
        return std::move(e).rounded(6).bg(rgb(0xFFFFFF)).border_1().border_color(rgb(0xE6E5E1));
      },
      [](Element e) { return std::move(e).rounded(8).bg(rgba(0x1A6FC2B0)); },
      [](Element e) { return std::move(e).rounded_full().bg(rgb(0x1A6FC2)); },
      [](Element e) {
        return std::move(e).border_2().rounded(5).border_color(rgba(0x00000080)).bg(rgb(0xFF0000));
      },
      [](Element e) {
        return std::move(e).border_t(3).border_r(0).border_b(1).border_l(2).border_color(
            rgb(0x0000FF));
      },
      [](Element e) { return std::move(e).border_1().border_dashed().border_color(rgb(0x202020)); },
      [](Element e) {
        return std::move(e).border_1().rounded_tl(9).rounded_br(3).border_color(rgb(0x008000));
      },
  };
  Element page = div().size_full().bg(rgb(0xF7F7F5));
  const float fractions[] = {0, 0.2f, 0.5f, 0.77f};
  auto skipped = [strokes](int kind) { return !strokes && (kind == 0 || kind == 5); };
  for (int r = 0; r < 4; ++r) {
    for (int k = 0; k < 7; ++k) {
      if (skipped(k)) continue;
      page = std::move(page).child(kinds[k](div()
                                                .absolute()
                                                .left(4 + k * 33 + fractions[r])
                                                .top(4 + r * 24 + fractions[3 - r])
                                                .w(29.5f)
                                                .h(19)
                                                .opacity(opacity)));
    }
  }
  return std::move(page).child(
      div().absolute().left(3.3f).top(100.6f).w(120.4f).h(40).overflow_hidden().child(
          div().flex_row().gap(3).children([&, skipped] {
            std::vector<Element> row;
            for (int k = 0; k < 7; ++k)
              if (!skipped(k)) row.push_back(kinds[k](div().w(30).h(30).mt(20).opacity(opacity)));
            return row;
          }())));
}

QImage paint(Window& w, testing::TestApp& t, PaintCache& cache, float scale) {
  QImage image(static_cast<int>(std::ceil(kPage.width * scale)),
               static_cast<int>(std::ceil(kPage.height * scale)),
               QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(scale);
  image.fill(Qt::white);
  QPainter painter(&image);
  paint_tree(painter, *w.root_node(), cache, t.app(), scale, Bounds{{0, 0}, kPage});
  painter.end();
  return image;
}

TEST(PaintShapeCache, KeptShapesGiveThePixelsOfDirectDrawing) {
  for (float scale : {1.f, 1.25f, 2.f}) {
    for (float opacity : {1.f, 0.55f}) {
      SCOPED_TRACE(::testing::Message() << "scale " << scale << ", opacity " << opacity);
      testing::TestApp t;
      Window& w = t.open_window(kPage, [&](Window&, App& app) {
        return app.new_entity_value(Page{[opacity] { return boxes(opacity); }});
      });
      w.set_scale_factor(scale);
      t.run_until_idle();
      PaintCache direct, kept;
      direct.set_keep_shapes(false);
      const QImage expected = paint(w, t, direct, scale);
      paint(w, t, kept, scale);  // what is met once is drawn directly, and kept when met again
      const QImage first = paint(w, t, kept, scale);
      const std::size_t renders = kept.shape_renders();
      const QImage again = paint(w, t, kept, scale);
      EXPECT_GT(renders, 0u);
      EXPECT_EQ(kept.shape_renders(), renders) << "a later frame drew shapes again";
      EXPECT_EQ(direct.shape_renders(), 0u);
      EXPECT_TRUE(again == first) << "the kept images changed between frames";
      int worst = 0, differing = 0;
      for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
          QRgb a = expected.pixel(x, y), b = first.pixel(x, y);
          int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                            std::abs(qBlue(a) - qBlue(b))});
          if (d > worst) worst = d;
          differing += d > 0;
        }
      }
      // Blending a kept image rounds once more than blending the shape: a level or two.
      EXPECT_LE(worst, 2) << differing << " pixels differ";
    }
  }
}

// Boxes alike in size, colour and place within a pixel share one image, made when the second
// of them is met; a box met only once is drawn directly.
TEST(PaintShapeCache, AlikeBoxesShareAnImage) {
  testing::TestApp t;
  Window& w = t.open_window({200, 100}, [&](Window&, App& app) {
    return app.new_entity_value(Page{[] {
      std::vector<Element> tiles;
      for (int i = 0; i < 12; ++i)
        tiles.push_back(div()
                            .absolute()
                            .left(5 + 45 * (i % 4))
                            .top(5 + 25 * (i / 4))
                            .w(40)
                            .h(20)
                            .rounded(6)
                            .bg(rgb(0xFFFFFF))
                            .border_1()
                            .border_color(rgb(0xE6E5E1)));
      tiles.push_back(div().absolute().left(5).top(80).w(33).h(15).rounded(4).bg(rgb(0x1A6FC2)));
      return div().size_full().children(std::move(tiles));
    }});
  });
  t.run_until_idle();
  PaintCache cache;
  QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  paint_tree(painter, *w.root_node(), cache, t.app(), 1, Bounds{{0, 0}, {200, 100}});
  painter.end();
  EXPECT_EQ(cache.shape_renders(), 2u);  // the tiles' background and border
  EXPECT_EQ(cache.shapes(), 2u);
}

}  // namespace
}  // namespace vantorel::ui
