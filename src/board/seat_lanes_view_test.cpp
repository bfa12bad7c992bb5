/*
 * Builds the rank font, rack cells, seat lanes and play chips in a test window and checks the
 * laid-out result. Each view test opens a page whose lambda returns the element tree, finds a node
 * by the id it set there, and walks down by child position, so the checks depend on the order in
 * which the views add their children. In a lane the label cell is child 0 and the plays area is
 * child 1. The lambdas capture the test's locals by reference, so those locals have to outlive the
 * window's last render.
 */
#include "board/seat_lanes_view.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "assets/rank_fonts.h"
#include "board/rack_cell.h"
#include "board/rank_font.h"
#include "board/testing/view_dump.h"
#include "ui/testing/test_app.h"

namespace vantorel::board {
namespace {

// Adapts a plain function to the render interface of a window's root. The tree is built anew on
// each render, so `build` has to stay callable more than once.
struct Page {
  std::function<ui::Element()> build;
  ui::Element render(ui::Window&, ui::Context<Page>&) { return build(); }
};

// Registers the rank fonts before the window exists, so that its first layout can already measure
// text with them. The lambda refers to the `build` parameter and moves it out, so it works only
// when run once and before this function returns. Callers keep `t` alive for as long as they use
// the returned window.
ui::Window& open_page(ui::testing::TestApp& t, ui::Size size, std::function<ui::Element()> build) {
  assets::register_rank_fonts(t.app());
  return t.open_window(size, [&](ui::Window&, ui::App& app) {
    return app.new_entity_value(Page{std::move(build)});
  });
}

// A missing child makes `at` throw, which fails the test instead of reading past the end of the
// list.
const ui::ElementNode& child(const ui::ElementNode& n, std::size_t i) {
  return n.children.at(i).node();
}

// The texts under a node, in tree order.
void collect_texts(const ui::ElementNode& n, std::vector<const ui::ElementNode*>& out) {
  // Parents go before their children and `out` is appended to, not cleared. The pointers refer
  // into the window's tree and last only as long as that tree.
  if (n.kind == ui::ElementKind::text) out.push_back(&n);
  for (const auto& c : n.children) collect_texts(c.node(), out);
}

std::string hex(const ui::Hsla& c) { return testing::detail::hex(c); }

// One lane for each state of the count: a known number with four plays, an unknown number with
// two, and zero with no plays at all.
std::vector<SeatLane> sample_lanes() {
  return {
      {{"33", "5", "JJJ4", "A"}, 13u, "上"},
      {{"10", "大小"}, std::nullopt, "我"},
      {{}, 0u, "下"},
  };
}

// Metrics for fit mode, without the unit after the count. Callers vary only `plays_max_width`: 160
// makes a long lane drop its older plays, and 0 switches the limit off.
LaneMetrics corner_metrics(float plays_max_width) {
  return {.fit = true,
          .plays_max_width = plays_max_width,
          .label_width = 50,
          .label_font_size = 12,
          .count_font_size = 14,
          .chip_height = 16,
          .chip_font_size = 13,
          .chip_padding_x = 4,
          .chip_gap = 3,
          .lane_radius = 4,
          .chip_radius = 3,
          .show_unit = false};
}

TEST(RankFont, NamesTheEmbeddedFamilyAndItsLigatureSwitch) {
  EXPECT_EQ(rank_font(800, true), (RankFont{"Vantorel Rank", 800, true}));
  EXPECT_EQ(rank_font(600, false), (RankFont{"Vantorel Rank", 600, false}));
  // The weight is rounded, not cut off: 599.6 gives 600, where truncation would give 599.
  EXPECT_EQ(rank_font(599.6f, true).weight, 600);
  // NaN compares false with both ends of a range, so a plain clamp would let it through; it needs
  // a fallback of its own, which is 400.
  EXPECT_EQ(rank_font(std::numeric_limits<float>::quiet_NaN(), true).weight, 400);
  EXPECT_EQ(rank_font(1e30f, true).weight, 900);
}

// The rack cells of one row, one case per look, drawn as a golden tree: face and count colours,
// the rank font's two faces and the ligature switch.
TEST(RackCell, FacesCountsAndFonts) {
  // Three counts are set and the rest stay 0. That gives the cases an ordinary count (3), a full
  // set of four, a single card at index 13 and an absent rank at index 14, while `nullopt` stands
  // for counts that are not known.
  RankCounts counts{};
  counts[0] = 3;
  counts[7] = 4;
  counts[13] = 1;
  struct Case {
    std::optional<RankCounts> counts;
    std::size_t rank;
    const char* face;
    const char* label;
    const char* count_text;
    const char* count_color;
  } cases[] = {
      {std::nullopt, 7, "#F1F2F4", "#17191E", "—", "#596069"},
      {counts, 0, "#F1F2F4", "#17191E", "3", "#F3F4F6"},
      {counts, 7, "#F1F2F4", "#17191E", "4", "#FF6A55"},
      {counts, 13, "#F1F2F4", "#17191E", "1", "#FF6A55"},
      {counts, 14, "#2B2F38", "#8A919C", "0", "#596069"},
  };
  ui::testing::TestApp t;
  // The checks below find these metrics again: 30 is the face height, 28 the count height, 20 the
  // label's font size and 6 the corner radius.
  ui::Window& w = open_page(t, {400, 80}, [&] {
    ui::Element row = ui::div().id("row").flex_row().gap(5);
    for (const auto& c : cases) {
      // `child` works on a moved-from row and returns the extended one, so the result has to be
      // assigned back before the next cell is added.
      row = std::move(row).child(rack_cell(c.counts, c.rank, {30, 28, 20, 20, 6}).w(40));
    }
    return row;
  });
  const ui::ElementNode* row = w.find("row");
  ASSERT_NE(row, nullptr);
  // Cells were added in the order of `cases`, so index i names the same case in both; the trace
  // prints it when a check fails.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const auto& c = cases[i];
    const ui::ElementNode& cell = child(*row, i);
    const ui::ElementNode& face = child(cell, 0);
    const ui::ElementNode& count = child(cell, 1);
    EXPECT_EQ(face.frame.size.height, 30);
    EXPECT_EQ(count.frame.size.height, 28);
    EXPECT_EQ(face.frame.style.radii.top_left, 6);
    EXPECT_EQ(hex(face.frame.style.background.color), c.face);
    const ui::ElementNode& label = child(face, 0);
    EXPECT_EQ(label.text, std::string(rank_label(c.rank)));
    EXPECT_EQ(hex(label.frame.style.text.color), c.label);
    EXPECT_EQ(label.frame.style.text.font_family, "Vantorel Rank");
    // The label and the number use different faces of one family: 800 with ligatures here, 600
    // without them for the count.
    EXPECT_EQ(label.frame.style.text.font_weight, 800);
    EXPECT_TRUE(label.frame.style.text.ligatures);
    EXPECT_EQ(label.frame.style.text.font_size, 20);
    const ui::ElementNode& number = child(count, 0);
    EXPECT_EQ(number.text, c.count_text);
    EXPECT_EQ(hex(number.frame.style.text.color), c.count_color);
    EXPECT_EQ(number.frame.style.text.font_weight, 600);
    EXPECT_FALSE(number.frame.style.text.ligatures);
    // The label sits in the middle of its face.
    EXPECT_NEAR(label.frame.bounds.center().x, face.frame.bounds.center().x, 0.5);
    EXPECT_NEAR(label.frame.bounds.center().y, face.frame.bounds.center().y, 0.5);
  }
}

TEST(SeatLanes, SideLanesWrapTheirChipsAndShowTheUnit) {
  std::vector<SeatLane> lanes = sample_lanes();
  // Adds 14 plays to the lane's own four, alternating "10" and "KK" so that the wrapped lines mix
  // different labels. The total of 18 is too much for a window 272 wide.
  for (int i = 0; i < 14; ++i) lanes[0].plays.push_back(i % 2 ? "KK" : "10");
  ui::testing::TestApp t;
  ui::Window& w = open_page(t, {272, 400}, [&] {
    return ui::div().id("root").size_full().child(
        render_seat_lanes(lanes, kSideLaneMetrics, kSideLaneGap).id("lanes").w_full());
  });
  const ui::ElementNode* column = w.find("lanes");
  ASSERT_NE(column, nullptr);
  ASSERT_EQ(column->children.size(), 3u);
  const ui::ElementNode& first = child(*column, 0);
  const ui::ElementNode& second = child(*column, 1);
  const ui::ElementNode& third = child(*column, 2);
  // The 3 is the gap passed in as `kSideLaneGap`; lanes are separated by it and by nothing else.
  EXPECT_EQ(second.frame.bounds.top(), first.frame.bounds.bottom() + 3);
  // Eighteen chips do not fit one line: the lane grows; empty lanes keep the minimum height.
  EXPECT_GT(first.frame.size.height, 44 + 22);
  EXPECT_EQ(third.frame.size.height, 44);
  const ui::ElementNode& plays = child(first, 1);
  // Collects the lowest chip edge over all lines. Wrapped chips have to respect the padding of the
  // plays area, 10 px at the right and 9 px at the bottom, with 0.01 allowed for float rounding.
  float lowest = 0;
  for (const auto& chip : plays.children) {
    const ui::Bounds& b = chip.node().frame.bounds;
    EXPECT_EQ(b.size.height, 22);
    EXPECT_LE(b.right(), plays.frame.bounds.right() - 10 + 0.01f);
    lowest = std::max(lowest, b.bottom());
  }
  EXPECT_LE(lowest, plays.frame.bounds.bottom() - 9 + 0.01f);

  // The label cell: 68 wide with 6 px padding, the whole lane high; the count and its unit on one
  // baseline.
  const ui::ElementNode& cell = child(first, 0);
  EXPECT_EQ(cell.frame.size.width, 68);
  EXPECT_EQ(cell.frame.size.height, first.frame.size.height);
  EXPECT_EQ(cell.frame.style.padding.left, ui::px(6));
  std::vector<const ui::ElementNode*> texts;
  collect_texts(cell, texts);
  // Tree order gives the name, the count and the unit. The assert stops the test before the
  // indexing below could run past the list.
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0]->text, "上");
  EXPECT_EQ(texts[0]->frame.style.text.font_weight, 700);
  EXPECT_EQ(texts[1]->text, "13");
  EXPECT_EQ(hex(texts[1]->frame.style.text.color), "#33D9F2");
  EXPECT_EQ(texts[2]->text, "张");
  EXPECT_EQ(texts[2]->frame.style.text.font_size, 11);
  EXPECT_EQ(hex(texts[2]->frame.style.text.color), "#D4D8DFCC");
  // The two texts differ in font size, so their tops differ as well; only top plus baseline can be
  // compared.
  EXPECT_NEAR(texts[1]->frame.bounds.top() + texts[1]->frame.baseline,
              texts[2]->frame.bounds.top() + texts[2]->frame.baseline, 0.01);

  // Unknown cards left: a muted dash in the lane's font, no unit.
  std::vector<const ui::ElementNode*> unknown;
  collect_texts(child(second, 0), unknown);
  // Two texts instead of three: the name and the dash, so the unit is absent and not merely empty.
  ASSERT_EQ(unknown.size(), 2u);
  EXPECT_EQ(unknown[1]->text, "—");
  EXPECT_EQ(hex(unknown[1]->frame.style.text.color), "#596069");
  EXPECT_EQ(unknown[1]->frame.style.text.font_family, "Microsoft YaHei UI");
  EXPECT_EQ(unknown[1]->frame.style.text.font_size, 18);
}

TEST(SeatLanes, FitLanesShareTheHeightAndKeepTheNewestPlaysAtTheRight) {
  std::vector<SeatLane> lanes = sample_lanes();
  // Plays run from oldest to newest. Four samples, twelve of these and the final "newest" make 17,
  // far more than 160 px can hold.
  for (int i = 0; i < 12; ++i) lanes[0].plays.push_back("QQQ" + std::to_string(i % 10));
  lanes[0].plays.push_back("newest");
  ui::testing::TestApp t;
  // `flex_1` with `min_h_0` holds the column to the window's 60 px, even where its content would
  // ask for more.
  ui::Window& w = open_page(t, {300, 60}, [&] {
    return ui::div().id("root").size_full().flex_col().child(
        render_seat_lanes(lanes, corner_metrics(160), 2).id("lanes").flex_1().min_h_0());
  });
  const ui::ElementNode* column = w.find("lanes");
  ASSERT_NE(column, nullptr);
  for (std::size_t i = 0; i < 3; ++i) {
    // Two gaps of 2 px leave 56 px for three lanes, about 18.67 each.
    EXPECT_NEAR(child(*column, i).frame.size.height, (60 - 2 * 2) / 3.0f, 0.01) << i;
  }

  const ui::ElementNode& plays = child(child(*column, 0), 1);
  // The fade is added after the chips, so it is painted over them, and its absolute position takes
  // no room in their line. Without a fade the last child would be a chip, which the position check
  // rules out before the rest is read.
  const ui::ElementNode& fade = plays.children.back().node();
  ASSERT_EQ(fade.frame.style.position, ui::Position::absolute);
  EXPECT_EQ(fade.frame.bounds.left(), plays.frame.bounds.left());
  EXPECT_EQ(fade.frame.size.width, 44);
  EXPECT_EQ(fade.frame.size.height, plays.frame.size.height);
  ASSERT_TRUE(fade.frame.style.background.gradient);
  EXPECT_EQ(fade.frame.style.background.angle, 90);

  // Leaves the fade out of the count. Fewer chips than plays shows that older plays are left out
  // of the tree and not just clipped.
  const std::size_t chips = plays.children.size() - 1;
  ASSERT_GT(chips, 1u);
  EXPECT_LT(chips, lanes[0].plays.size());
  // Chips keep the order of the plays, so the last one before the fade is the newest. It ends 6 px
  // inside the right edge.
  const ui::ElementNode& newest = plays.children[chips - 1].node();
  std::vector<const ui::ElementNode*> texts;
  collect_texts(newest, texts);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0]->text, "newest");
  EXPECT_NEAR(newest.frame.bounds.right(), plays.frame.bounds.right() - 6, 0.01);
  // The oldest chip shown runs out at the left edge, under the fade.
  EXPECT_LT(plays.children[0].node().frame.bounds.left(), plays.frame.bounds.left() + 6);

  // Lanes that fit keep their chips from the left with no fade.
  const ui::ElementNode& short_plays = child(child(*column, 1), 1);
  // Exactly two children, both of them chips: a lane within the limit gets no fade element.
  ASSERT_EQ(short_plays.children.size(), 2u);
  EXPECT_NEAR(short_plays.children[0].node().frame.bounds.left(),
              short_plays.frame.bounds.left() + 6, 0.01);
  // An empty lane has neither chips nor a fade, yet it kept its equal share of the height above.
  EXPECT_TRUE(child(child(*column, 2), 1).children.empty());
}

TEST(SeatLanes, NoWidthLimitShowsEveryPlay) {
  // Eight plays under a limit of 0. Exactly eight children means that no play was dropped and no
  // fade was added as a ninth.
  std::vector<SeatLane> lanes = {{{"33", "44", "55", "66", "77", "88", "99", "1010"}, 5u, "上"}};
  ui::testing::TestApp t;
  ui::Window& w = open_page(t, {160, 30}, [&] {
    return ui::div().size_full().flex_col().child(
        render_seat_lanes(lanes, corner_metrics(0), 2).id("lanes").flex_1());
  });
  const ui::ElementNode* column = w.find("lanes");
  ASSERT_NE(column, nullptr);
  const ui::ElementNode& plays = child(child(*column, 0), 1);
  ASSERT_EQ(plays.children.size(), 8u);
  EXPECT_NEAR(plays.children[0].node().frame.bounds.left(), plays.frame.bounds.left() + 6, 0.01);
}

TEST(PlayChip, OneLineInTheRankFont) {
  ui::testing::TestApp t;
  // `items_start` keeps the row from stretching the chip to its own height, so the 22 measured
  // below is the chip's own.
  ui::Window& w = open_page(t, {100, 40}, [] {
    return ui::div().flex_row().items_start().child(play_chip("1010", kSideLaneMetrics).id("chip"));
  });
  const ui::ElementNode* chip = w.find("chip");
  ASSERT_NE(chip, nullptr);
  EXPECT_EQ(chip->frame.size.height, 22);
  // With neither grow nor shrink a chip keeps its width in a crowded lane; it wraps or runs out at
  // the edge but is never squeezed.
  EXPECT_EQ(chip->frame.style.grow, 0);
  EXPECT_EQ(chip->frame.style.shrink, 0);
  EXPECT_EQ(chip->frame.style.radii.bottom_left, 5);
  EXPECT_EQ(hex(chip->frame.style.background.color), "#3B404B");
  const ui::ElementNode& label = child(*chip, 0);
  EXPECT_EQ(hex(label.frame.style.text.color), "#E8EAED");
  EXPECT_EQ(label.frame.style.text.font_family, "Vantorel Rank");
  EXPECT_EQ(label.frame.style.text.font_weight, 600);
  EXPECT_TRUE(label.frame.style.text.ligatures);
  // A relative line height of 1 makes the line exactly as tall as the font size.
  EXPECT_EQ(label.frame.style.text.line_height, (ui::LineHeight{true, 1.0f}));
  // The chip is its label plus 10 px of horizontal padding, both sides together.
  EXPECT_NEAR(chip->frame.size.width, label.frame.size.width + 10, 0.01);
}

}  // namespace
}  // namespace vantorel::board
