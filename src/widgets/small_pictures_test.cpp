#include "widgets/app_mark.h"
#include "widgets/icons.h"
#include "widgets/key_caps.h"
#include "widgets/note_lines.h"
#include "widgets/panel_preview.h"
#include "widgets/testing/widget_harness.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <thread>

namespace vantorel::widgets {
namespace {

std::string preview_dump(testing::WidgetHarness& h, std::uint8_t kind) {
  ui::Window& w = h.open([kind](const FocusRingFlag&) {
    return ui::div().w(120).h(90).bg(hex_color(INK)).child(panel_style_preview(kind));
  });
  std::string out = h.dump(w);
  h.app().close_window(w.handle());
  return out;
}

// The two members of a group draw the same miniature; every value from 4 up is a corner.
TEST(PanelPreview, KindsDrawTheirGroupsMiniature) {
  testing::WidgetHarness h;
  const std::string side = preview_dump(h, 0), edge = preview_dump(h, 2),
                    corner = preview_dump(h, 4);
  EXPECT_EQ(preview_dump(h, 1), side);
  EXPECT_EQ(preview_dump(h, 3), edge);
  for (std::uint8_t kind : {5, 9, 255}) EXPECT_EQ(preview_dump(h, kind), corner) << int(kind);
  EXPECT_NE(side, edge);
  EXPECT_NE(edge, corner);
  EXPECT_GOLDEN("panel_previews.txt",
                "== side ==\n" + side + "== edge ==\n" + edge + "== corner ==\n" + corner);
}

TEST(PanelPreview, RackCellsAndLaneBars) {
  auto cells = preview_rack_cells(4.5f, 7);
  ASSERT_EQ(cells.size(), 15u);
  for (const auto& c : cells) {
    EXPECT_EQ(c.node().style.width, ui::px(4.5f));
    EXPECT_EQ(c.node().style.radii.top_left, 1.5f);
    EXPECT_EQ(c.node().style.shrink, 0.f);
  }
  auto bars = preview_lane_bars(3);
  ASSERT_EQ(bars.size(), 3u);
  EXPECT_FALSE(bars[0].node().style.width.has_value()) << "their width follows the parent";
}

// A narrow key keeps the 24 px minimum; wider names (and wide letters such as "M") widen by 7 px
// of padding and the 1 px side borders on each side.
TEST(KeyCaps, HotkeyCapsAre24HighAndAtLeast24Wide) {
  testing::WidgetHarness h;
  ui::Window& w = h.open([](const FocusRingFlag&) {
    constexpr std::string_view keys[] = {"Ctrl", "Alt", "I", "M"};
    return ui::div().id("keys").flex_row().gap(4).children(key_caps(keys));
  });
  EXPECT_GOLDEN("key_caps.txt", h.dump(w));
  const auto& row = *w.find("keys");
  ASSERT_EQ(row.children.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    const auto& cap = row.children[i].node();
    const auto& label = cap.children[0].node();
    EXPECT_FLOAT_EQ(cap.frame.bounds.size.height, 24);
    const float text_w = label.frame.bounds.size.width;
    EXPECT_FLOAT_EQ(cap.frame.bounds.size.width, std::max(24.f, text_w + 2 * 7 + 2)) << label.text;
    EXPECT_EQ(label.frame.style.text.font_family, "Segoe UI Variable Display");
  }
  EXPECT_FLOAT_EQ(row.children[2].node().frame.bounds.size.width, 24);
}

TEST(NoteLines, SplitAtLineFeeds) {
  struct Case {
    const char* text;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"a\n\r\nb\n", {"a", "", "b"}},
      {"", {}},
      {"a\rb", {"a\rb"}},
      {"a\n\nb", {"a", "", "b"}},
      {"修复\r\n新增\r\n", {"修复", "新增"}},
      {"\n", {""}},
      {"a\r", {"a\r"}},
      {"a\r\r\nb", {"a\r", "b"}},
      {"no final feed", {"no final feed"}},
  };
  for (const Case& c : cases) EXPECT_EQ(split_note_lines(c.text), c.lines) << c.text;
  auto elements = note_lines("甲\n\n乙");
  ASSERT_EQ(elements.size(), 3u);
  EXPECT_EQ(elements[1].node().children.at(0).node().text, "");
  EXPECT_EQ(elements[2].node().children.at(0).node().text, "乙");
}

// The mark decodes once: the same image every time and from any thread, with the stored PNG's
// pixels in blue, green, red, alpha order (checked against Qt's own decoder).
TEST(AppMark, DecodedOnceIntoTheUiPixelOrder) {
  auto first = app_mark_image();
  ASSERT_TRUE(first && first->valid());
  EXPECT_EQ(first->width, 48);
  EXPECT_EQ(first->height, 48);
  std::shared_ptr<const ui::ImageData> from_threads[2];
  std::thread a([&] { from_threads[0] = app_mark_image(); });
  std::thread b([&] { from_threads[1] = app_mark_image(); });
  a.join();
  b.join();
  EXPECT_EQ(from_threads[0], first);
  EXPECT_EQ(from_threads[1], first);
  EXPECT_EQ(app_mark_image()->id, first->id);

  std::ifstream in(std::string(VANTOREL_SOURCE_DIR) + "/assets/app_mark.png", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  QImage stored = QImage::fromData(reinterpret_cast<const uchar*>(bytes.data()),
                                   static_cast<int>(bytes.size()), "PNG")
                      .convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(stored.width(), 48);
  int opaque = 0, mismatched = 0;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 48; ++x) {
      const QRgb want = stored.pixel(x, y);
      const std::uint8_t* got = first->pixels->data() + y * first->stride + x * 4;
      if (got[0] != qBlue(want) || got[1] != qGreen(want) || got[2] != qRed(want) ||
          got[3] != qAlpha(want))
        ++mismatched;
      if (got[3] == 255) ++opaque;
    }
  EXPECT_EQ(mismatched, 0);
  EXPECT_GT(opaque, 48 * 48 * 3 / 4) << "a tile, not a blank picture";
}

// The arrow's tip is at the bottom edge when it points down and at the top when it points up; its
// inside is white.
TEST(Chevron, PointsWhereItSays) {
  testing::WidgetHarness h;
  for (bool down : {true, false}) {
    ui::Window& w = h.open([down](const FocusRingFlag&) {
      return ui::div().id("holder").p(10).bg(hex_color(INK)).child(chevron(down));
    });
    w.set_scale_factor(4);
    QImage image = h.t().screenshot(w);
    const ui::Bounds b = w.find("holder")->children[0].node().frame.bounds;
    auto at = [&](float x, float y) {
      return image.pixel(static_cast<int>((b.origin.x + x) * 4),
                         static_cast<int>((b.origin.y + y) * 4));
    };
    const float wide_row = down ? 1.5f : 6.5f, tip_row = down ? 6.5f : 1.5f;
    EXPECT_EQ(qRed(at(7, wide_row)), 255) << down;  // white inside near the base
    EXPECT_LT(qRed(at(1, tip_row)), 0x40) << down;  // background beside the tip
    EXPECT_GT(qRed(at(7, tip_row)), 0xC0) << down;  // the tip itself
    EXPECT_EQ(b.size.width, 14);
    EXPECT_EQ(b.size.height, 8);
    h.app().close_window(w.handle());
  }
}

}  // namespace
}  // namespace vantorel::widgets
