/*
 * Checks flex layout, text measurement and scrolling by building small element trees in a test
 * window. Each tree comes from a lambda wrapped in a Page, which the window renders at a fixed
 * size. Four tests dump the laid-out tree as text and compare it with a golden file, while the
 * text and scroll tests keep the window open to read frames and offsets directly.
 */
#include "ui/testing/test_app.h"

#include <gtest/gtest.h>

namespace vantorel::ui {
namespace {

// A view whose render is a plain function: enough to test layout.
struct Page {
  // Must hold a callable before the window renders, since calling an empty std::function throws.
  std::function<Element()> build;
  Element render(Window&, Context<Page>&) { return build(); }
};

// Each call opens its own app and window, so no state passes between dumps; the returned string
// outlives both.
std::string layout_dump(Size size, std::function<Element()> build) {
  testing::TestApp t;
  Window& w =
      t.open_window(size, [&](Window&, App& app) { return app.new_entity_value(Page{build}); });
  return t.dump(w);
}

void expect_golden(const std::string& name, const std::string& actual) {
  // An empty diff means a match; otherwise its text becomes the failure message.
  std::string diff = testing::compare_golden(VANTOREL_UI_TESTDATA, name, actual);
  EXPECT_TRUE(diff.empty()) << diff;
}

TEST(Layout, RowWithFixedGrowingAndHuggingItems) {
  expect_golden(
      "layout_row.txt", layout_dump({300, 100}, [] {
        // Padding leaves 284 of the 300 px; after two gaps and the fixed 40, "grow" gets 224 minus
        // the width of "hug", which is its text plus 12 of padding.
        return div().id("root").size_full().flex_row().gap(10).p(8).items_center().children([] {
          std::vector<Element> v;
          v.push_back(div().id("fixed").w(40).h(20).flex_none());
          v.push_back(div().id("grow").flex_1().h(30).min_w_0());
          v.push_back(div().id("hug").flex_none().px(6).text_size(12).child("hug me"));
          return v;
        }());
      }));
}

TEST(Layout, ColumnJustifyBetweenWrapAndPercent) {
  // Three tiles and two gaps take 190 of the 200 px, so the fourth wraps and the block is 10 + 7 +
  // 10 = 27 high. The free 300 - 20 - 27 - 15 = 238 px splits into two spaces of 119.
  expect_golden("layout_column_wrap.txt", layout_dump({200, 300}, [] {
                  return div()
                      .id("root")
                      .size_full()
                      .flex_col()
                      .justify_between()
                      .child(div().id("half").w(relative(0.5)).h(20))
                      .child(div()
                                 .id("tiles")
                                 .flex_row()
                                 .flex_wrap()
                                 .gap_x(5)
                                 .gap_y(7)
                                 .content_start()
                                 .child(div().id("t0").w(60).h(10))
                                 .child(div().id("t1").w(60).h(10))
                                 .child(div().id("t2").w(60).h(10))
                                 .child(div().id("t3").w(60).h(10)))
                      .child(div().id("bottom").h(15));
                }));
}

TEST(Layout, AbsoluteInsetsAndNegativeFreeSpaceOverflowTowardsTheStart) {
  expect_golden(
      "layout_absolute.txt", layout_dump({200, 100}, [] {
        // "corner" lands at x = 200 - 4 - 20 = 176, y = 100 - 6 - 10 = 84. In "narrow" the free
        // space is 50 - 80 = -30, so end justification starts "wide" at x = -30.
        return div()
            .id("root")
            .size_full()
            .child(div().id("backdrop").absolute().inset_0())
            .child(div().id("corner").absolute().right(4).bottom(6).w(20).h(10))
            .child(div().id("frac").absolute().left(relative(0.25)).top(-5).w(relative(0.25)).h(5))
            .child(div()
                       .id("narrow")
                       .absolute()
                       .top(50)
                       .left(0)
                       .w(50)
                       .h(10)
                       .flex_row()
                       .justify_end()
                       .child(div().id("wide").w(80).h(10).flex_none()));
      }));
}

TEST(Layout, FullWidthChildOfAHuggingParentTakesTheParentsIntrinsicWidth) {
  // "head" sets the card's content width to 120, or 128 with padding. "body" fills those 120 px,
  // while "limited" is capped at 50.
  expect_golden("layout_hug.txt", layout_dump({400, 200}, [] {
                  return div().id("root").size_full().flex_row().items_start().child(
                      div()
                          .id("card")
                          .flex_none()
                          .flex_col()
                          .p(4)
                          .child(div().id("head").w(120).h(10))
                          .child(div().id("body").w_full().h(10))
                          .child(div().id("limited").w_full().max_w(50).min_h(12)));
                }));
}

TEST(Layout, TextWrapsInAFixedWidthAndDefaultLineBoxIs17pxFor12px) {
  testing::TestApp t;
  Window& w = t.open_window({300, 300}, [](Window&, App& app) {
    return app.new_entity_value(Page{[] {
      return div()
          .size_full()
          .flex_col()
          .items_start()
          .font_family("Microsoft YaHei UI")
          .child(div().id("one").text_size(12).child("line"))
          .child(div().id("box").w(60).text_size(12).child("several words that wrap"))
          .child(div().id("tight").text_size(20).line_height(1.0).child("记牌"));
    }});
  });
  EXPECT_FLOAT_EQ(w.find("one")->frame.size.height, 17);
  float wrapped = w.find("box")->frame.size.height;
  // At least two lines; the slack absorbs float error, and the remainder check below demands whole
  // 17 px lines.
  EXPECT_GT(wrapped, 17 * 2 - 0.01);
  EXPECT_FLOAT_EQ(std::fmod(wrapped, 17.f), 0);
  EXPECT_FLOAT_EQ(w.find("tight")->frame.size.height, 20);
  EXPECT_GT(w.find("tight")->frame.size.width, 30);
}

TEST(Layout, ScrollContainerClampsItsOffsetAndShiftsChildren) {
  testing::TestApp t;
  Window& w = t.open_window({100, 100}, [](Window&, App& app) {
    return app.new_entity_value(Page{[] {
      std::vector<Element> rows;
      for (int i = 0; i < 10; ++i) rows.push_back(div().id("row", i).h(30).flex_none());
      return div().size_full().child(
          div().id("list").h(100).w_full().flex_col().overflow_y_scroll().children(
              std::move(rows)));
    }});
  });
  // Ten unshrinkable 30 px rows make 300 px of content in a 100 px list, so the offset can reach
  // 200 at most.
  ASSERT_TRUE(t.scroll(w, "list", 50));
  EXPECT_FLOAT_EQ(w.scroll_offset("list"), 50);
  // Row 1 sits at 30 before scrolling, so an offset of 50 puts it at -20: frames include the
  // scroll shift.
  EXPECT_FLOAT_EQ(w.find("row1")->frame.bounds.origin.y, -20);
  t.scroll(w, "list", 1000);
  EXPECT_FLOAT_EQ(w.scroll_offset("list"), 200);
}

}  // namespace
}  // namespace vantorel::ui
