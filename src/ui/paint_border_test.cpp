// Borders as painted: each side at its own width, dashes, per-corner radii and translucent
// colours, checked pixel by pixel on a box that lies on whole pixels.
#include "ui/paint.h"
#include "ui/testing/test_app.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace vantorel::ui {
namespace {

// The root view of the test window. Each render calls `build` again, so the callback must be able
// to produce a fresh element every time.
struct Page {
  std::function<Element()> build;
  Element render(Window&, Context<Page>&) { return build(); }
};

// One pixel to read from the screenshot, in device pixels from the top left corner, and the colour
// it should have.
struct Probe {
  int x, y;
  QRgb expected;
};

// `style` receives the box with its place, size and yellow background already set, so a case may
// add borders or replace the background. `what` names the case in failure output.
struct Case {
  const char* what;
  std::function<Element(Element)> style;
  std::vector<Probe> probes;
};

constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kBlue = 0xFF0000FF;
constexpr QRgb kYellow = 0xFFFFFF00;

// The largest difference among red, green and blue. Alpha is left out, so two colours that differ
// in alpha alone count as equal.
int channel_distance(QRgb a, QRgb b) {
  return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                   std::abs(qBlue(a) - qBlue(b))});
}

std::string hex(QRgb c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%06X", c & 0xFFFFFF);
  return buf;
}

// The box covers x 10..70 and y 10..50 of an 80 x 60 window painted on white.
QImage paint_box(const std::function<Element(Element)>& style, float scale = 1) {
  testing::TestApp t;
  // Holding `style` by reference is enough here: the app and its window are local, and the
  // screenshot is taken before this function returns.
  auto build = [&style] {
    return div().size_full().child(
        style(div().absolute().left(10).top(10).w(60).h(40).bg(rgb(0xFFFF00))));
  };
  Window& w =
      t.open_window({80, 60}, [&](Window&, App& app) { return app.new_entity_value(Page{build}); });
  // The layout stays in logical pixels while the image grows: at scale 2 the same box covers x
  // 20..140 and y 20..100 of a 160 x 120 image.
  w.set_scale_factor(scale);
  return t.screenshot(w);
}

TEST(PaintBorder, EachKindOfBorderCoversExactlyItsPixels) {
  // Half-transparent black over half-transparent red over white, and the red alone.
  const QRgb over_red = qRgb(128, 64, 64), red_on_white = qRgb(255, 128, 128);
  // The translucent values follow from alpha 0x80, about one half: red over white leaves green and
  // blue near 128, and black over that halves each channel again, to about 128, 64, 64. A border
  // pixel matching `over_red` therefore shows that the background extends beneath the border.
  const Case cases[] = {
      {"uniform, square corners",
       [](Element e) { return std::move(e).border_2().border_color(rgb(0x0000FF)); },
       {{10, 30, kBlue},
        {11, 30, kBlue},
        {12, 30, kYellow},
        {40, 10, kBlue},
        {40, 11, kBlue},
        {40, 12, kYellow},
        {69, 49, kBlue},
        {10, 10, kBlue},
        {9, 30, kWhite},
        {70, 30, kWhite}}},
      {"each side its own width",
       [](Element e) {
         // The top takes rows 10 to 12 and the bottom row 49 alone. With no right border, column
         // 69 is yellow at mid-height, yet still blue in row 10, because the top side runs the
         // full width.
         return std::move(e).border_t(3).border_r(0).border_b(1).border_l(2).border_color(
             rgb(0x0000FF));
       },
       {{40, 12, kBlue},
        {40, 13, kYellow},
        {11, 30, kBlue},
        {12, 30, kYellow},
        {69, 30, kYellow},
        {40, 49, kBlue},
        {40, 48, kYellow},
        {69, 10, kBlue}}},
      {"uniform, rounded",
       [](Element e) { return std::move(e).border_1().rounded(10).border_color(rgb(0x0000FF)); },
       {{40, 10, kBlue},
        {40, 11, kYellow},
        {10, 30, kBlue},
        {69, 30, kBlue},
        {40, 49, kBlue},
        {10, 10, kWhite},
        {69, 49, kWhite},
        {16, 16, kYellow}}},
      {"one rounded corner",
       [](Element e) { return std::move(e).border_1().rounded_tl(12).border_color(rgb(0x0000FF)); },
       {{10, 10, kWhite}, {69, 10, kBlue}, {69, 49, kBlue}, {10, 49, kBlue}, {40, 10, kBlue}}},
      {"wider at the bottom, rounded",
       [](Element e) {
         // `border_b(3)` has to follow `border_1()`, which sets all four sides. The bottom then
         // covers rows 47 to 49, and row 46 is background again.
         return std::move(e).border_1().border_b(3).rounded(8).border_color(rgb(0x0000FF));
       },
       {{40, 10, kBlue},
        {40, 11, kYellow},
        {40, 47, kBlue},
        {40, 49, kBlue},
        {40, 46, kYellow},
        {10, 30, kBlue},
        {11, 30, kYellow},
        {10, 49, kWhite}}},
      {"translucent, each side its own width",
       [](Element e) {
         // This background replaces the yellow one. Were the corner painted once per side, its
         // green would drop from about 64 to about 32, far beyond the tolerance of 2.
         return std::move(e)
             .border_t(2)
             .border_l(2)
             .border_b(1)
             .bg(rgba(0xFF000080))
             .border_color(rgba(0x00000080));
       },
       // The corner where two sides meet is covered once, not once per side.
       {{10, 10, over_red},
        {11, 11, over_red},
        {40, 11, over_red},
        {11, 30, over_red},
        {40, 49, over_red},
        {40, 12, red_on_white},
        {69, 30, red_on_white}}},
      {"translucent, uniform and rounded",
       [](Element e) {
         return std::move(e)
             .border_1()
             .rounded(8)
             .bg(rgba(0xFF000080))
             .border_color(rgba(0x00000080));
       },
       {{40, 10, over_red}, {10, 30, over_red}, {40, 30, red_on_white}, {10, 10, kWhite}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QImage img = paint_box(c.style);
    for (const Probe& p : c.probes) {
      QRgb got = img.pixel(p.x, p.y);
      // Two levels of slack absorb the rounding of translucent blending, while a pixel covered by
      // the wrong layer is off by far more.
      EXPECT_LE(channel_distance(got, p.expected), 2)
          << "at " << p.x << "," << p.y << ": " << hex(got) << ", expected " << hex(p.expected);
    }
  }
}

// Dashes alternate along every side; the gaps show the background.
TEST(PaintBorder, DashedBorderAlternatesAlongEachSide) {
  QImage img = paint_box([](Element e) {
    return std::move(e).border_1().border_dashed().border_color(rgb(0x0000FF));
  });
  struct Side {
    const char* name;
    int x0, y0, dx, dy, n;
  };
  // Each walk starts 4 pixels past a corner and stops before the next one, so the dashes of the
  // adjoining sides are not counted. The top, for example, is read from x 14 to 63 of a box
  // spanning 10 to 69.
  for (Side s : {Side{"top", 14, 10, 1, 0, 50}, Side{"right", 69, 14, 0, 1, 30},
                 Side{"bottom", 14, 49, 1, 0, 50}, Side{"left", 10, 14, 0, 1, 30}}) {
    SCOPED_TRACE(s.name);
    int dash = 0, gap = 0, runs = 0;
    bool in_dash = false;
    for (int i = 0; i < s.n; ++i) {
      QRgb c = img.pixel(s.x0 + i * s.dx, s.y0 + i * s.dy);
      // A pixel blended from both colours may match neither test. It then adds to neither total,
      // but it does end the current dash.
      bool blue = qBlue(c) > 200 && qRed(c) < 60;
      bool yellow = qRed(c) > 200 && qBlue(c) < 60;
      dash += blue;
      gap += yellow;
      if (blue && !in_dash) ++runs;
      in_dash = blue;
    }
    // For the 50 pixels of the top this asks for at least 13 blue, 13 yellow and 6 separate
    // dashes. A solid line fails on the gaps, and one long dash fails on the runs.
    EXPECT_GT(dash, s.n / 4);
    EXPECT_GT(gap, s.n / 4);
    EXPECT_GE(runs, s.n / 8);
  }
  // Inside the dashes nothing is drawn over the background.
  EXPECT_EQ(img.pixel(40, 30), kYellow);
}

// At twice the pixel density each side is twice as many device pixels wide.
TEST(PaintBorder, SidesScaleWithThePixelDensity) {
  QImage img = paint_box(
      [](Element e) {
        return std::move(e).border_t(2).border_l(1).border_b(0).border_r(0).border_color(
            rgb(0x0000FF));
      },
      2);
  // The top border of 2 becomes 4 rows, 20 to 23, and the left border of 1 becomes columns 20 and
  // 21. The last probe lies in the box's final column, 139, where a right border of 0 must leave
  // the background bare.
  EXPECT_EQ(img.pixel(80, 20), kBlue);
  EXPECT_EQ(img.pixel(80, 23), kBlue);
  EXPECT_EQ(img.pixel(80, 24), kYellow);
  EXPECT_EQ(img.pixel(21, 60), kBlue);
  EXPECT_EQ(img.pixel(22, 60), kYellow);
  EXPECT_EQ(img.pixel(139, 98), kYellow);
}

}  // namespace
}  // namespace vantorel::ui
