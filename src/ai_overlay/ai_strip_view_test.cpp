/*
 * Checks the strip's view by opening real test windows, laying out a frame and reading the
 * resulting element tree. Each case makes its own TestApp and a StripWindow on it, which sizes the
 * window with strip_window_size and gives access to the root and the box. Whole trees are compared
 * with golden files, while the other tests look at texts, colours, sizes and positions one by one.
 * The advice comes from small builders at the top, and five_plays is the shared example that is
 * longer than the strip shows.
 */
#include "ai_overlay/ai_strip_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai_overlay/strip_text.h"
#include "assets/rank_fonts.h"
#include "board/testing/view_dump.h"
#include "ui/testing/test_app.h"

namespace vantorel::ai_overlay {
namespace {

using tracking::AiAdviceItem;
using tracking::AiAdviceState;

// Built from the source directory, so the golden files are found whatever the working directory
// is.
const std::string kTestData = VANTOREL_SOURCE_DIR "/src/ai_overlay/testdata";

// `ppm` is the win rate in parts per million: 555000 is 55.5 % and reads "56%" on the strip. An
// empty card list is a pass, shown as "不出".
AiAdviceItem play(std::vector<std::uint8_t> cards, std::uint32_t ppm) {
  return {AiAdviceItem::Play{std::move(cards), ppm}};
}
AiAdviceItem bid(std::uint32_t points) { return {AiAdviceItem::Bid{points}}; }
AiAdviceState items(std::vector<AiAdviceItem> list) {
  return {AiAdviceState::Items{std::move(list)}};
}

// Five plays, of which the strip shows the first three.
AiAdviceState five_plays() {
  return items({play({7, 7}, 555000), play({}, 310000), play({0, 0, 0, 5}, 120000),
                play({12}, 50000), play({14, 13}, 10000)});
}

std::string hex(const ui::Hsla& c) { return board::testing::detail::hex(c); }

// Visits a node before its children and the children in order, so the texts come out in tree
// order: the compact header first, then each row's label followed by its rate.
void collect_texts(const ui::ElementNode& n, std::vector<std::string>& out) {
  if (n.kind == ui::ElementKind::text) out.push_back(n.text);
  for (const auto& c : n.children) collect_texts(c.node(), out);
}
std::vector<std::string> texts_of(const ui::ElementNode& n) {
  std::vector<std::string> out;
  collect_texts(n, out);
  return out;
}

// A strip window sized as the console sizes it for the advice.
struct StripWindow {
  // The fonts are registered before the window opens, so that the labels can be laid out with
  // them. The object keeps a reference to the app and a pointer to its window, so the TestApp must
  // be declared first and outlive it.
  StripWindow(ui::testing::TestApp& t, AiAdviceState state, bool compact) : t(t) {
    assets::register_rank_fonts(t.app());
    const auto size = strip_window_size(state, compact);
    window = &t.open_window({size.width, size.height}, [&](ui::Window&, ui::App& app) {
      strip = app.new_entity_value(AiStrip(state, compact));
      return strip;
    });
  }
  // Prepares a frame on each call, so the tree returned reflects the strip's current state and has
  // its layout done.
  const ui::ElementNode& root() {
    window->prepare_frame();
    return *window->root_node();
  }
  // The box, the root's one child.
  const ui::ElementNode& box() { return root().children.at(0).node(); }

  ui::testing::TestApp& t;
  ui::Entity<AiStrip> strip;
  ui::Window* window = nullptr;
};

TEST(AiStripView, GoldenTrees) {
  struct Case {
    const char* file;
    AiAdviceState state;
    bool compact;
  } cases[] = {
      {"strip_plays.txt", five_plays(), false},
      {"strip_bids.txt", items({bid(2), bid(0)}), false},
      {"strip_computing.txt", {AiAdviceState::Computing{}}, false},
      {"strip_message.txt", {AiAdviceState::Message{"本局不支持 AI 建议"}}, false},
      {"compact_plays.txt", five_plays(), true},
      {"compact_computing.txt", {AiAdviceState::Computing{}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    ui::testing::TestApp t;
    StripWindow strip(t, c.state, c.compact);
    // compare_golden returns a description of the differences; an empty one means the tree matches
    // its file.
    const std::string diff =
        ui::testing::compare_golden(kTestData, c.file, board::testing::dump_tree(*strip.window));
    EXPECT_TRUE(diff.empty()) << diff;
  }
}

TEST(AiStripView, IdleDrawsNothing) {
  for (bool compact : {false, true}) {
    ui::testing::TestApp t;
    StripWindow strip(t, {AiAdviceState::Idle{}}, compact);
    // An empty root also proves that the compact header is left out. box() cannot be used here, as
    // it needs a first child.
    EXPECT_TRUE(strip.root().children.empty());
  }
}

// The five plays end after the third: {0, 0, 0, 5} at 120000 gives "3338" and "12%", while the
// plays at 50000 and 10000 leave no text behind.
TEST(AiStripView, ShowsTheFirstThreeRecommendations) {
  struct Case {
    bool compact;
    std::vector<std::string> texts;
  } cases[] = {
      {false, {"1010", "56%", "不出", "31%", "3338", "12%"}},
      {true, {"✦", "AI建议", "1010", "56%", "不出", "31%", "3338", "12%"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.compact);
    ui::testing::TestApp t;
    StripWindow strip(t, five_plays(), c.compact);
    EXPECT_EQ(texts_of(strip.box()), c.texts);
  }
}

// Only the compact panel's first row is highlighted; first rows read brighter in both looks.
TEST(AiStripView, FirstRowStandsOut) {
  for (bool compact : {false, true}) {
    SCOPED_TRACE(compact);
    ui::testing::TestApp t;
    StripWindow strip(t, five_plays(), compact);
    const ui::ElementNode& box = strip.box();
    const std::size_t first_row = compact ? 1 : 0;  // after the compact header
    // Exactly three rows follow the optional header, so the indexing below stays in range; ASSERT
    // stops the test otherwise.
    ASSERT_EQ(box.children.size(), first_row + 3);
    for (std::size_t i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      const ui::ElementNode& row = box.children[first_row + i].node();
      EXPECT_EQ(row.frame.size.height, compact ? 26 : 28);
      const bool highlighted = row.frame.style.background.visible();
      EXPECT_EQ(highlighted, compact && i == 0);
      if (highlighted) {
        // The last two digits are the highlight's opacity: 0.1 of 255 is 25.5, rounded to 26,
        // which is 1A in hex.
        EXPECT_EQ(hex(row.frame.style.background.color), "#E5D3A51A");
      }
      const ui::ElementNode& label = row.children.at(0).node();
      const ui::ElementNode& rate = row.children.at(1).node();
      EXPECT_EQ(hex(label.frame.style.text.color), i == 0 ? "#F6F2E9" : "#DBE1E3");
      EXPECT_EQ(hex(rate.frame.style.text.color), i == 0 ? "#E5D3A5" : "#ADB7BC");
      EXPECT_EQ(label.frame.style.text.font_family, "Vantorel Rank");
      // Label and rate share a font but not its ligatures, which strip_item switches on for the
      // label alone.
      EXPECT_TRUE(label.frame.style.text.ligatures);
      EXPECT_FALSE(rate.frame.style.text.ligatures);
      EXPECT_EQ(label.frame.style.text.font_size, compact ? 14 : 15);
      EXPECT_EQ(rate.frame.style.text.font_size, 11);
      if (compact) {
        // The rate keeps a 34 px box at the row's right edge.
        EXPECT_EQ(rate.frame.size.width, 34);
        // The 6 is the compact row's horizontal padding, which lies between the rate's box and the
        // row's edge.
        EXPECT_NEAR(rate.frame.bounds.right(), row.frame.bounds.right() - 6, 0.01);
      }
    }
  }
}

TEST(AiStripView, BidsShowNoRate) {
  ui::testing::TestApp t;
  StripWindow strip(t, items({bid(2), bid(0)}), false);
  const ui::ElementNode& box = strip.box();
  ASSERT_EQ(box.children.size(), 2u);
  // One child means the label alone: no empty rate element is added for a bid.
  for (const auto& row : box.children) EXPECT_EQ(row.node().children.size(), 1u);
  EXPECT_EQ(texts_of(box), (std::vector<std::string>{"推荐 2分", "推荐 不叫"}));
}

TEST(AiStripView, ComputingAndMessagesReadInMutedText) {
  struct Case {
    AiAdviceState state;
    bool compact;
    std::vector<std::string> texts;
  } cases[] = {
      {{AiAdviceState::Computing{}}, false, {"正在计算…"}},
      {{AiAdviceState::Message{"暂无建议"}}, false, {"暂无建议"}},
      {{AiAdviceState::Computing{}}, true, {"✦", "AI建议", "正在计算…"}},
      {{AiAdviceState::Message{"暂无建议"}}, true, {"✦", "AI建议", "暂无建议"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.texts.back() + (c.compact ? " compact" : ""));
    ui::testing::TestApp t;
    StripWindow strip(t, c.state, c.compact);
    const ui::ElementNode& box = strip.box();
    EXPECT_EQ(texts_of(box), c.texts);
    // The status line is the box's last child in both looks: it follows the header in the compact
    // panel and stands alone in the normal strip.
    const ui::ElementNode& line = box.children.back().node();
    EXPECT_EQ(hex(line.frame.style.text.color), "#ADB7BC");
    EXPECT_EQ(line.frame.style.text.font_size, 12);
    // The compact line is 30 high; the strip's text is one 17 px line of 12 px text.
    EXPECT_EQ(line.frame.size.height, c.compact ? 30 : 17);
  }
}

// The console sizes the normal strip by an estimate of its texts; the drawn box must fit in
// that window, or its ends would be cut off.
TEST(AiStripView, NormalBoxFitsTheEstimatedWindow) {
  // The cases stretch the estimate in different ways: rates of 100 % and just below it, a
  // twelve-card label, three bids side by side, a single short bid, and a long message without
  // rows.
  const AiAdviceState states[] = {
      five_plays(),
      items({play({7, 7, 7, 7, 14, 13}, 1000000)}),
      items({play({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 999999), play({13, 14}, 0)}),
      items({bid(3), bid(2), bid(1)}),
      items({bid(0)}),
      {AiAdviceState::Computing{}},
      {AiAdviceState::Message{"当前牌型暂不支持 AI 建议，请稍后再试"}},
  };
  for (const auto& state : states) {
    ui::testing::TestApp t;
    StripWindow strip(t, state, false);
    const ui::Bounds box = strip.box().frame.bounds;
    SCOPED_TRACE(texts_of(strip.box()).front());
    EXPECT_GE(box.left(), 0);
    EXPECT_LE(box.right(), strip.window->viewport_size().width);
    // A 32 px box centred at 18 spans 2 to 34, so it also fits the window vertically.
    EXPECT_NEAR(box.center().y, 18, 0.01);
    EXPECT_EQ(box.size.height, 32);
  }
}

TEST(AiStripView, SetStateReplacesTheAdviceAndTheLook) {
  ui::testing::TestApp t;
  StripWindow strip(t, {AiAdviceState::Computing{}}, false);
  // Taken before the update, so that the later comparison counts only renders caused by the
  // change.
  const auto renders = strip.window->stats().renders;
  // This changes the view alone. The window keeps the size chosen for the normal computing strip,
  // and the compact box must still dock at its right edge.
  strip.strip.update(t.app(), [](AiStrip& s, ui::Context<AiStrip>& cx) {
    s.set_state(items({bid(1)}), true, cx);
  });
  // Lets the redraw requested by set_state run before the render count is read.
  t.run_until_idle();
  EXPECT_GT(strip.window->stats().renders, renders);
  EXPECT_TRUE(strip.strip.read(t.app()).compact());
  EXPECT_EQ(texts_of(strip.box()), (std::vector<std::string>{"✦", "AI建议", "推荐 1分"}));
  // The compact panel sits at the window's right edge.
  EXPECT_EQ(strip.box().frame.bounds.right(), strip.window->viewport_size().width);
}

}  // namespace
}  // namespace vantorel::ai_overlay
