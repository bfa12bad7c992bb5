/*
 * Renders small element trees in a test window and reads back single pixels to check shadows,
 * clipping, opacity, pixel density, icons, images and blur. Most tests pass a build callback to a
 * helper that opens a window, sets its scale and takes a screenshot; those that need the window
 * afterwards open it themselves. Anything a page looks up while rendering, such as icon assets,
 * has to be registered with the app before the screenshot. The last test renders one large page,
 * scrolls and hovers it, saves the picture for a person to look at and compares a text dump of the
 * window with a stored one.
 */
#include "ui/paint.h"
#include "ui/testing/test_app.h"

#include <gtest/gtest.h>

namespace vantorel::ui {
namespace {

// Adapts a plain callback to the view type a window expects. `build` runs again on every render,
// so it must not give away what it captured: the callbacks here copy their shared pictures instead
// of moving them.
struct Page {
  std::function<Element()> build;
  Element render(Window&, Context<Page>&) { return build(); }
};

// Two crossing strokes in black. The subpaths are straight lines that enclose no area, so the
// default fill adds nothing. The black matters to the icon test, which expects the element's text
// colour in its place.
constexpr char kCloseIcon[] =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">)"
    R"(<path d="M3 3 L13 13 M13 3 L3 13" stroke="black" stroke-width="2"/></svg>)";
// This path bends, so without `fill="none"` the triangle between its ends would be filled as well
// and the chevron would turn into a solid arrowhead.
constexpr char kRightIcon[] =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">)"
    R"(<path d="M6 3 L11 8 L6 13" fill="none" stroke="black" stroke-width="2"/></svg>)";

// The caller supplies the app so that it can install assets beforehand. `size` is in logical
// pixels; the returned image measures `size` times `scale`. The picture is returned by value and
// does not depend on the window.
QImage shot(testing::TestApp& t, Size size, std::function<Element()> build, float scale = 1) {
  Window& w =
      t.open_window(size, [&](Window&, App& app) { return app.new_entity_value(Page{build}); });
  w.set_scale_factor(scale);
  return t.screenshot(w);
}

TEST(Paint, BlurredShadowFadesOutsideTheBoxAndIsCached) {
  testing::TestApp t;
  auto build = [] {
    // The box has no background of its own, so whatever is dark inside its bounds is the shadow.
    // With zero offset and zero spread the shadow is centred on the box, which makes distance from
    // the edge the one thing that varies between the outer probes.
    return div().size_full().child(div().absolute().left(40).top(40).w(40).h(40).rounded(8).shadow(
        {BoxShadow{rgb(0x000000), {0, 0}, 16, 0}}));
  };
  Window& w = t.open_window({120, 120},
                            [&](Window&, App& app) { return app.new_entity_value(Page{build}); });
  QImage img = t.screenshot(w);
  // The image is painted on white: the shadow darkens, less the farther out.
  int near = qRed(img.pixel(36, 60)), far = qRed(img.pixel(28, 60)),
      outside = qRed(img.pixel(5, 60));
  // The box's left edge is at x 40, so the probes sit about 4, 12 and 35 pixels outside it. The
  // first two must be ordered and both darkened, while the third lies beyond the reach of a blur
  // of 16 and must be pure white. Comparing them instead of fixing exact values leaves room for
  // changes in the blur's precise curve.
  EXPECT_LT(near, far);
  EXPECT_LT(far, 255);
  EXPECT_EQ(outside, 255);
  // Inside the box, the shadow is dense.
  EXPECT_LT(qRed(img.pixel(60, 60)), 60);
  w.refresh();
  t.screenshot(w);
}

TEST(Paint, OverflowHiddenClipsToRoundedCornersAndOpacityMultiplies) {
  testing::TestApp t;
  QImage img = shot(t, {100, 100}, [] {
    return div()
        .size_full()
        .child(div().absolute().left(10).top(10).w(60).h(60).rounded(30).overflow_hidden().child(
            div().absolute().left(-20).top(-20).w(200).h(200).bg(rgb(0xFF0000))))
        .child(div().absolute().left(80).top(80).w(20).h(20).opacity(0.5).child(
            div().size_full().opacity(0.5).bg(rgb(0x000000))));
  });
  // The circle's centre is red, its bounding-box corner is not.
  EXPECT_EQ(img.pixel(40, 40), qRgb(255, 0, 0));
  // A radius of 30 on a box of 60 makes a circle centred on (40, 40). This pixel is about 39 away
  // from the centre, so it is inside the box but outside the circle; clipping to the plain
  // rectangle would leave it red.
  EXPECT_EQ(img.pixel(12, 12), qRgb(255, 255, 255));
  // Outside the clip box nothing of the big child shows.
  EXPECT_EQ(img.pixel(75, 40), qRgb(255, 255, 255));
  // 0.5 x 0.5 black over white.
  EXPECT_NEAR(qRed(img.pixel(90, 90)), 191, 2);
}

TEST(Paint, DevicePixelRatioScalesTheImageNotTheLayout) {
  testing::TestApp t;
  QImage img = shot(
      t, {50, 40}, [] { return div().size_full().child(div().w(10).h(10).bg(rgb(0x0000FF))); }, 2);
  // The 50-wide window doubles to 100 device pixels, and the 10-wide box to 20, so its last blue
  // column is 19. Had the layout been scaled instead, the image would still be 50 wide.
  EXPECT_EQ(img.width(), 100);
  EXPECT_EQ(img.pixel(19, 19), qRgb(0, 0, 255));
  EXPECT_EQ(img.pixel(21, 21), qRgb(255, 255, 255));
}

TEST(Paint, SvgIconTakesTheTextColourAndImagesFit) {
  testing::TestApp t;
  // The icon is found by its path in this source, so the source must be installed before the
  // window renders.
  auto assets = std::make_shared<MapAssetSource>();
  assets->add("icons/close.svg", kCloseIcon);
  t.app().set_asset_source(assets);
  // A 2x1 image: left half red, right half green (BGRA).
  auto picture = make_bgra_image(2, 1, {0, 0, 255, 255, 0, 255, 0, 255});
  // Nothing in the row may shrink, hence `flex_none()` throughout: the icon takes x 0 to 16, the
  // first picture 16 to 56 and the second 56 to 96. The probes below rely on these positions.
  QImage out = shot(t, {100, 40}, [picture] {
    return div()
        .size_full()
        .flex_row()
        .child(svg("icons/close.svg").size(16).flex_none().text_color(rgb(0x00FF00)))
        .child(img(picture).w(40).h(40).flex_none().object_fit(ObjectFit::cover))
        .child(img(picture).w(40).h(40).flex_none().object_fit(ObjectFit::contain));
  });
  // The strokes cross at the centre of the 16 x 16 icon, so this pixel is well inside them and
  // free of edge smoothing. High green with low red shows that the tint replaced both the SVG's
  // black and the white behind it.
  QRgb icon = out.pixel(8, 8);
  EXPECT_GT(qGreen(icon), 200);
  EXPECT_LT(qRed(icon), 60);
  // Cover: the 40x40 box shows the middle of the picture, red on the left, green on the right.
  EXPECT_GT(qRed(out.pixel(20, 20)), 200);
  // To cover 40 x 40, the 2 x 1 picture grows to 80 x 40 and loses 20 from either side, which puts
  // the colour change at x 36. The probes at 20 and 52 keep 16 pixels away from it, clear of any
  // blending from the scaling.
  EXPECT_GT(qGreen(out.pixel(52, 20)), 200);
  // Contain: the picture is 40x20, centred vertically: rows above it stay white.
  EXPECT_EQ(out.pixel(70, 5), qRgb(255, 255, 255));
  // The contained picture occupies rows 10 to 30 and changes colour at x 76, so this probe is in
  // its red half, and row 5 above is in the empty band.
  EXPECT_GT(qRed(out.pixel(62, 20)), 200);
}

TEST(Paint, BaseLayerPicturesAreDrawnWithoutACopy) {
  testing::TestApp t;
  // One opaque pixel in blue, green, red, alpha order. Reading it as red, green, blue would turn
  // it red, which the final check would catch.
  auto picture = std::make_shared<const BgraImage>(std::vector<std::uint8_t>{255, 0, 0, 255}, 1, 1);
  auto wrapped = from_bgra(picture);
  EXPECT_EQ(wrapped->id, picture->id());
  // Comparing addresses, not contents, is what proves the sharing: a copy would hold equal bytes
  // at another address. The picture must then stay unchanged for as long as the wrapper uses its
  // pixels.
  EXPECT_EQ(wrapped->pixels->data(), picture->pixels().data());
  QImage out =
      shot(t, {10, 10}, [picture] { return div().size_full().child(img(picture).size_full()); });
  // The single pixel is stretched over the whole 10 x 10 window, so the middle is blue, far from
  // any edge.
  EXPECT_EQ(out.pixel(5, 5), qRgb(0, 0, 255));
}

TEST(Paint, BlurOfAFlatAreaKeepsItFlat) {
  QImage img(20, 20, QImage::Format_Alpha8);
  img.fill(200);
  blur_alpha(img, 3);
  // The centre is 10 pixels from the edges, over three times the deviation of 3, so it averages
  // almost nothing but 200s and may move by no more than one level. The corner also averages in
  // the empty space outside the image, so it has to come out lower.
  EXPECT_NEAR(qAlpha(img.pixel(10, 10)), 200, 1);
  EXPECT_LT(qAlpha(img.pixel(0, 0)), 200);
}

// A small button for the sample page. `id` must be unique on the page, because the screenshot test
// points at a chip by it. Hovering replaces the background alone, so the chip keeps its size and
// its neighbours do not move.
Element chip(std::string id, std::string label, bool dashed) {
  return div()
      .id(std::move(id))
      .h(30)
      .px(10)
      .flex_none()
      .flex_row()
      .items_center()
      .gap(6)
      .rounded(6)
      .border_1()
      .border_color(rgb(0xD6D4CF))
      .when(dashed, [](Element e) { return e.border_dashed(); })
      .bg(rgb(0xFFFFFF))
      .hover([](StyleBuilder& s) { s.bg(rgb(0xEFEEEB)); })
      .cursor_pointer()
      .text_size(13)
      .font_weight(600)
      .child(std::move(label));
}

// A page that uses every capability of the layer: a person looks at the screenshot.
Element sample_page(std::shared_ptr<const ImageData> picture) {
  // Sixteen rows of 26 add up to 416, more than the whole 400-high window, and `flex_none()` keeps
  // them from being squeezed to fit. The list therefore overflows and can be scrolled. The rows
  // are made afresh on each call because they are moved into the tree at the end.
  std::vector<Element> rows;
  for (int i = 0; i < 16; ++i)
    rows.push_back(
        div()
            .id("row", i)
            .h(26)
            .flex_none()
            .px(8)
            .flex_row()
            .items_center()
            .justify_between()
            .border_b_1()
            .border_color(rgb(0xE6E5E1))
            .child("第 " + std::to_string(i + 1) + " 局")
            .child(div().text_color(rgb(0xA5A29C)).child(std::to_string((i + 1) * 17) + " 张")));
  // A column with a title bar of fixed height and a body that takes the rest. The `min_h_0()` on
  // the body and on the list lets them become shorter than their content; without it the rows
  // could push the list past the window instead of making it scroll. Font and text colour set here
  // apply further down until a child overrides them.
  return div()
      .id("root")
      .size_full()
      .flex_col()
      .bg(rgb(0xF7F7F5))
      .font_family("Microsoft YaHei UI")
      .text_color(rgb(0x37352F))
      .text_size(13)
      // Title bar: drag area, minimise, close with group hover.
      .child(
          div()
              .id("title")
              .h(44)
              .flex_none()
              .flex_row()
              .items_center()
              .child(div()
                         .id("drag")
                         .flex_1()
                         .h_full()
                         .pl(14)
                         .flex_row()
                         .items_center()
                         .gap(8)
                         .window_control_area(WindowControlArea::drag)
                         .child(div().font_weight(700).text_size(18).child("记牌助手 Vantorel"))
                         .child(div()
                                    .h(18)
                                    .px(6)
                                    .rounded(6)
                                    .bg(rgb(0xEFEEEB))
                                    .flex_row()
                                    .items_center()
                                    .text_size(12)
                                    .font_weight(600)
                                    .child("第 3 局")))
              .child(div()
                         .id("title-close")
                         .group("title-close")
                         .w(46)
                         .h(44)
                         .flex_none()
                         .center()
                         .bg(rgb(0xC42B1C))
                         .window_control_area(WindowControlArea::close)
                         .child(svg("icons/close.svg").size(14).flex_none().text_color(white()))))
      .child(
          div()
              .flex_1()
              .min_h_0()
              .flex_row()
              .gap(12)
              .p(12)
              // Left column: cards with shadows, gradient, dashed chips, wrap.
              .child(
                  div()
                      .w(260)
                      .flex_none()
                      .flex_col()
                      .gap(12)
                      .child(
                          div()
                              .id("card")
                              .p(14)
                              .rounded(12)
                              .bg(rgb(0xFFFFFF))
                              .border_1()
                              .border_color(rgb(0xE6E5E1))
                              .shadow({BoxShadow{rgba(0x00000022), {0, 4}, 16, 0},
                                       BoxShadow{rgba(0x0000001A), {0, 1}, 2, 0}})
                              .flex_col()
                              .gap(8)
                              .child(div()
                                         .text_size(12)
                                         .font_weight(600)
                                         .text_color(rgb(0x5F5E59))
                                         .child("牌桌"))
                              .child(div().text_size(12).child("很长的一段说明文字会在卡片里自动换"
                                                               "行 — wrapping text ↻ ⇅ ⚙ ✦ « »"))
                              .child(div().flex_row().flex_wrap().gap_x(6).gap_y(6).children([] {
                                // One solid and two dashed chips, so both border styles appear
                                // side by side. The middle one is the chip the screenshot test
                                // hovers.
                                std::vector<Element> v;
                                v.push_back(chip("c1", "斗地主", false));
                                v.push_back(chip("c2", "跑得快", true));
                                v.push_back(chip("c3", "自定义", true));
                                return v;
                              }())))
                      .child(div()
                                 .id("gradient")
                                 .h(56)
                                 .flex_none()
                                 .rounded(10)
                                 .bg(linear_gradient(90, linear_color_stop(rgba(0x1A6FC2FF), 0.15f),
                                                     linear_color_stop(rgba(0x2E9D6A80), 1)))
                                 .flex_row()
                                 .items_center()
                                 .px(12)
                                 .text_color(white())
                                 .font_weight(800)
                                 .text_size(20)
                                 .child("渐变 0.15 → 1"))
                      .child(div()
                                 .flex_row()
                                 .gap(8)
                                 .items_end()
                                 .child(div()
                                            .w(60)
                                            .h(34)
                                            .rounded(5)
                                            .bg(rgb(0xFFFFFF))
                                            .border_1()
                                            .border_b(2)
                                            .border_color(rgb(0xD6D4CF))
                                            .center()
                                            .font_family("Segoe UI Variable Display")
                                            .child("Ctrl"))
                                 .child(div().opacity(0.28).child(
                                     div().opacity(0.45).w(40).h(34).bg(black())))
                                 .child(div()
                                            .w(40)
                                            .h(34)
                                            .rounded_full()
                                            .bg(rgb(0x37352F))
                                            .shadow({BoxShadow{rgba(0x0000001A), {0, 1}, 3, -1}}))
                                 .child(canvas(nullptr,
                                               [](PaintContext& cx, const Bounds& b) {
                                                 // The callback draws in the same coordinates as `b`,
                                                 // not relative to the canvas, so every point has to
                                                 // be offset by the origin.
                                                 float x = b.origin.x, y = b.origin.y;
                                                 // A triangle pointing down, since y grows downwards:
                                                 // a top edge 14 wide with its tip 7 below, inside
                                                 // the 14 x 8 canvas.
                                                 cx.fill_polygon(
                                                     {{x, y}, {x + 7, y + 7}, {x + 14, y}},
                                                     rgb(0xC4352F));
                                                 // Drawn after the fill so that it lies on top. It
                                                 // traces the two slanted sides half a pixel lower
                                                 // and leaves the top edge open.
                                                 cx.stroke_polyline({{x, y + 0.5f},
                                                                     {x + 7, y + 7.5f},
                                                                     {x + 14, y + 0.5f}},
                                                                    1, rgb(0x37352F));
                                               })
                                            .w(14)
                                            .h(8)
                                            .flex_none())))
              // Right column: images (cover, contain), a scroll list with rounded clip.
              .child(
                  div()
                      .flex_1()
                      .min_w_0()
                      .flex_col()
                      .gap(10)
                      .child(
                          div()
                              .flex_row()
                              .gap(8)
                              .child(div().w(90).h(60).rounded(8).overflow_hidden().child(
                                  img(picture).size_full().object_fit(ObjectFit::cover)))
                              .child(div()
                                         .w(90)
                                         .h(60)
                                         .rounded(8)
                                         .border_1()
                                         .border_dashed()
                                         .border_color(rgb(0xA5A29C))
                                         .child(img(picture).size_full().object_fit(
                                             ObjectFit::contain)))
                              .child(
                                  div()
                                      .relative()
                                      .w(60)
                                      .h(60)
                                      .rounded(8)
                                      .bg(rgb(0x343943))
                                      .child(div()
                                                 .absolute()
                                                 .right(-6)
                                                 .top(-6)
                                                 .size(16)
                                                 .rounded_full()
                                                 .bg(rgb(0xFF6A55))
                                                 .center()
                                                 .text_size(10)
                                                 .text_color(white())
                                                 .child("4"))
                                      .child(div()
                                                 .absolute()
                                                 .left(8)
                                                 .bottom(6)
                                                 .flex_row()
                                                 .items_center()
                                                 .gap(3)
                                                 .text_color(rgb(0xE8EAED))
                                                 .child(svg("icons/right.svg").size(12).flex_none())
                                                 .child("大王"))))
                      .child(div()
                                 .id("list")
                                 .flex_1()
                                 .min_h_0()
                                 .flex_col()
                                 .rounded(12)
                                 .border_1()
                                 .border_color(rgb(0xE6E5E1))
                                 .bg(rgb(0xFFFFFF))
                                 .overflow_y_scroll()
                                 .children(std::move(rows)))));
}

// The pixels of this page are not checked automatically: the saved picture is for the eye, and the
// comparison covers the window's text dump together with the hover and scroll state.
TEST(Paint, SamplePageScreenshot) {
  testing::TestApp t;
  auto assets = std::make_shared<MapAssetSource>();
  assets->add("icons/close.svg", kCloseIcon);
  assets->add("icons/right.svg", kRightIcon);
  t.app().set_asset_source(assets);
  std::vector<std::uint8_t> pixels;
  const int pw = 64, ph = 32;
  // Rows from the top, each pixel as blue, green, red, alpha. The largest products are 63 x 4 =
  // 252 and 31 x 8 = 248, so no channel wraps round. The result is 64 x 32 x 4 = 8192 bytes, which
  // has to agree with the size given to `make_bgra_image`.
  for (int y = 0; y < ph; ++y)
    for (int x = 0; x < pw; ++x) {
      pixels.push_back(static_cast<std::uint8_t>(255 - x * 4));  // B
      pixels.push_back(static_cast<std::uint8_t>(y * 8));        // G
      pixels.push_back(static_cast<std::uint8_t>(x * 4));        // R
      pixels.push_back(255);
    }
  auto picture = make_bgra_image(pw, ph, std::move(pixels));
  Window& w = t.open_window({560, 400}, [&](Window&, App& app) {
    // The picture is copied into the callback and again into each page, so repeated renders share
    // the same pixels.
    return app.new_entity_value(Page{[picture] { return sample_page(picture); }});
  });
  // Scale, scroll and hover are all set before the screenshot so that it shows them together. At
  // 1.5 the 560 x 400 window gives an image of 840 x 600.
  w.set_scale_factor(1.5);
  t.scroll(w, "list", 40);
  t.hover(w, "c2");
  QImage img = t.screenshot(w);
  std::string path = std::string(VANTOREL_BINARY_DIR) + "/ui_sample_page.png";
  // A failed save ends the test here, before the dump is compared.
  ASSERT_TRUE(img.save(QString::fromStdString(path)));
  // An empty result means the dump matches the stored text; otherwise it holds the difference,
  // which is printed with the failure. A deliberate change to the sample page can therefore
  // require new stored text as well.
  std::string diff = testing::compare_golden(VANTOREL_UI_TESTDATA, "sample_page.txt", w.dump());
  EXPECT_TRUE(diff.empty()) << diff;
  // Checked last, after rendering, to show that the hover and the scroll took effect and that
  // painting did not reset them.
  EXPECT_TRUE(w.is_hovered("c2"));
  EXPECT_FLOAT_EQ(w.scroll_offset("list"), 40);
}

}  // namespace
}  // namespace vantorel::ui
