/*
 * Draws a showcase page in a test window, saves the screenshot as a PNG and checks the icons'
 * pixels. The icon rows take their paths from `Assets::list`, and the test builds the same element
 * ids from those paths to find each cell's bounds again. The rank faces are drawn for viewing
 * only; the pixel checks cover just the large red icon row.
 */
#include "assets/assets.h"
#include "assets/rank_fonts.h"
#include "ui/testing/test_app.h"

#include <gtest/gtest.h>

#include <string>

namespace vantorel::assets {
namespace {

struct Page {
  std::function<ui::Element()> build;
  ui::Element render(ui::Window&, ui::Context<Page>&) { return build(); }
};

// Cuts "icons/" (6 characters) from the front and ".svg" (4) from the end: "icons/check.svg"
// becomes "check". The path must have both parts, as the cuts are by length and not by content.
std::string icon_name(std::string_view path) {
  std::string name(path.substr(6));
  return name.substr(0, name.size() - 4);
}

ui::Element icon_row(float size, ui::Hsla colour, bool with_ids) {
  ui::Element row = ui::div().flex_row().gap(8).items_center().text_color(colour);
  for (std::string_view path : Assets().list("icons/")) {
    ui::Element cell =
        ui::div().size(size + 8).center().child(ui::svg(std::string(path)).size(size));
    // The page shows the same icons in two rows, so only one row may take ids; otherwise
    // "icon-check" would name two cells.
    if (with_ids) cell = std::move(cell).id("icon-" + icon_name(path));
    row = std::move(row).child(std::move(cell));
  }
  return row;
}

ui::Element rank_line(int weight, float size, std::string text) {
  return ui::div()
      .font_family(std::string(kRankFontFamily))
      .font_weight(weight)
      .text_size(size)
      .child(ui::text(std::move(text)));
}

// A page for a person to look at: every icon at two sizes, and both rank faces on the light
// console look and on the panel's dark cards.
ui::Element showcase() {
  ui::Element faces = ui::div().flex_col().gap(6);
  for (int weight : {600, 800}) {
    faces = std::move(faces)
                .child(rank_line(weight, 44, "A 2 3 4 5 6 7 8 9 10 J Q K 小 大"))
                .child(rank_line(weight, 20, "0123456789 10 AJKQ 小大 1 11 100 1010"));
  }
  ui::Element cards = ui::div().flex_row().gap(6).p(10).rounded(12).bg(ui::rgb(0x23262D));
  for (const char* rank :
       {"大", "小", "2", "A", "K", "Q", "J", "10", "9", "8", "7", "6", "5", "4", "3"}) {
    cards = std::move(cards).child(ui::div()
                                       .w(30)
                                       .h(40)
                                       .rounded(6)
                                       .bg(ui::rgb(0x2B2F38))
                                       .center()
                                       .text_color(ui::rgb(0xF6F2E9))
                                       .font_family(std::string(kRankFontFamily))
                                       .font_weight(800)
                                       .text_size(17)
                                       .child(ui::text(rank)));
  }
  return ui::div()
      .size_full()
      .p(16)
      .flex_col()
      .gap(14)
      .bg(ui::rgb(0xFFFFFF))
      .text_color(ui::rgb(0x37352F))
      .child(icon_row(32, ui::rgb(0xC4352F), true))
      .child(icon_row(16, ui::rgb(0x37352F), false))
      .child(std::move(faces))
      .child(std::move(cards));
}

TEST(AssetsScreenshot, IconsAndRankFacesDrawInTheirColours) {
  ui::testing::TestApp t;
  // The icons and fonts are in place before the window opens, so the page can find them when it is
  // drawn.
  t.app().set_asset_source(std::make_shared<Assets>());
  register_rank_fonts(t.app());
  ui::Window& w = t.open_window(
      {760, 440}, [](ui::Window&, ui::App& app) { return app.new_entity_value(Page{showcase}); });
  w.set_scale_factor(2);
  auto image = t.screenshot(w);
  // Saved ahead of the pixel checks, so the picture is there to look at when one of them fails.
  std::string path = std::string(VANTOREL_BINARY_DIR) + "/assets_showcase.png";
  ASSERT_TRUE(image.save(path.c_str()));

  // Each icon leaves strokes in its red tint inside its own cell and nothing of another hue.
  for (std::string_view icon : Assets().list("icons/")) {
    std::string id = "icon-" + icon_name(icon);
    ui::ElementNode* cell = w.find(id);
    ASSERT_NE(cell, nullptr) << id;
    const ui::Bounds& b = cell->frame.bounds;
    int inked = 0, off_hue = 0;
    // Bounds are in layout units and the image in device pixels, hence the 2, which must match
    // `set_scale_factor`. A 40-unit cell (32 plus 8) spans 80 by 80 pixels.
    for (int y = int(b.origin.y * 2); y < int((b.origin.y + b.size.height) * 2); ++y)
      for (int x = int(b.origin.x * 2); x < int((b.origin.x + b.size.width) * 2); ++x) {
        auto pixel = image.pixel(x, y);
        int r = qRed(pixel), g = qGreen(pixel), bl = qBlue(pixel);
        // Pure white is the page background and counts as no ink.
        if (r == 255 && g == 255 && bl == 255) continue;
        ++inked;
        // Red tint over white: red stays highest, green and blue fall together.
        if (r < g || r < bl || std::abs(g - bl) > 24) ++off_hue;
      }
    EXPECT_GT(inked, 40) << id;
    EXPECT_EQ(off_hue, 0) << id;
  }
}

}  // namespace
}  // namespace vantorel::assets
