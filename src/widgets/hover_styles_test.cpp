/*
 * Checks the hover functions at two levels. Most tests build an element, apply a function and read
 * the style stored on the node, with no window involved. The last one opens a test window and
 * moves the pointer over an element, to see how the stored hover style combines with the normal
 * one when drawn. Expected colours come mostly from the same palette constants as the code under
 * test, so a palette change alone rarely breaks them.
 */
#include "widgets/hover_styles.h"

#include "ui/testing/test_app.h"
#include "widgets/colors.h"
#include "widgets/palette.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace vantorel::widgets {
namespace {

// An empty field is an expectation too: the optionals are compared whole, so a hover that sets a
// colour not listed for its case fails.
struct Expected {
  std::optional<ui::Hsla> background = std::nullopt;
  std::optional<ui::Hsla> border_color = std::nullopt;
  std::optional<ui::Hsla> text_color = std::nullopt;
};

// These wrappers fix the second argument, so that the two-argument function fits the one-argument
// pointer held in each case.
ui::Element apply_slot_white(ui::Element e) { return preview_slot_hover(std::move(e), SURFACE); }
ui::Element apply_slot_ink(ui::Element e) { return preview_slot_hover(std::move(e), INK); }

TEST(HoverStyles, EachSetsOnlyItsOwnFields) {
  struct Case {
    const char* name;
    ui::Element (*apply)(ui::Element);
    Expected expected;
  };
  const ui::Hsla white = hex_color(SURFACE);
  // The danger_item_hover case spells out black at alpha 0.05 instead of using SHADOW, so it also
  // fails if SHADOW stops being black.
  const Case cases[] = {
      {"menu_item_hover", menu_item_hover, {.background = hex_color(HAIRLINE)}},
      {"row_hover", row_hover, {.background = hex_color(FILL_SUBTLE)}},
      {"preview_slot_hover white",
       apply_slot_white,
       {.background = white.opacity(0.1f), .border_color = white}},
      {"preview_slot_hover ink",
       apply_slot_ink,
       {.background = hex_color(INK).opacity(0.1f), .border_color = hex_color(INK)}},
      {"chooser_hover", chooser_hover, {.background = white, .border_color = hex_color(INK)}},
      {"danger_item_hover", danger_item_hover, {.background = ui::hsla(0, 0, 0, 0.05f)}},
      {"dropdown_hover", dropdown_hover, {.border_color = hex_color(TEXT_MUTED)}},
      {"window_row_hover", window_row_hover, {.background = white}},
      {"panel_button_hover",
       panel_button_hover,
       {.background = white.opacity(0.08f), .text_color = hex_color(PANEL_HOVER_TEXT)}},
      {"panel_icon_hover", panel_icon_hover, {.background = white.opacity(0.1f)}},
  };
  for (const Case& c : cases) {
    // Names the case in failure messages, since all cases share the assertions below.
    SCOPED_TRACE(c.name);
    // A previous hover style is dropped entirely, not merged.
    ui::Element e = ui::div().hover([](ui::StyleBuilder s) {
      // These values serve as bait: if the old style were merged, opacity 0.5 or weight 700 would
      // survive and fail the checks below. The text colour does the same in every case but
      // panel_button_hover, which sets its own.
      return s.opacity(0.5f).rounded(3).border_1().font_weight(700).text_color(ui::black());
    });
    ui::Element styled = c.apply(std::move(e));
    const auto& hover = styled.node().hover_style;
    ASSERT_TRUE(hover.has_value());
    // The hover stores a fill, not a colour, so the colour is taken out into an optional that
    // stays empty when no background is set.
    std::optional<ui::Hsla> background;
    if (hover->background) background = hover->background->color;
    EXPECT_EQ(background, c.expected.background);
    EXPECT_EQ(hover->border_color, c.expected.border_color);
    EXPECT_EQ(hover->text_color, c.expected.text_color);
    EXPECT_FALSE(hover->opacity || hover->font_weight || hover->shadows || hover->cursor);
    // Corners and edges hold one optional per side, so comparing with a default-made value proves
    // that no single side was set.
    EXPECT_EQ(hover->radii, ui::Corners<std::optional<float>>{});
    EXPECT_EQ(hover->border_widths, ui::Edges<std::optional<float>>{});
  }
}

TEST(HoverStyles, TheLastOneAppliedWins) {
  // The inner call sets only a border colour and the outer one only a background, so a leftover
  // border colour would reveal a merge.
  ui::Element e = row_hover(dropdown_hover(ui::div()));
  const auto& hover = e.node().hover_style;
  ASSERT_TRUE(hover.has_value());
  ASSERT_TRUE(hover->background.has_value());
  EXPECT_EQ(hover->background->color, hex_color(FILL_SUBTLE));
  EXPECT_FALSE(hover->border_color.has_value());
}

TEST(HoverStyles, NormalAndPressedStylesChildrenAndHandlersStay) {
  int clicks = 0;
  ui::Element e = ui::div()
                      .bg(hex_color(SURFACE))
                      .active([](ui::StyleBuilder s) { return s.bg(hex_color(FILL_PRESSED)); })
                      .on_click([&](const ui::ClickEvent&, ui::EventContext&) { ++clicks; })
                      .child(ui::text("行"));
  ui::Element styled = chooser_hover(std::move(e));
  const ui::ElementNode& n = styled.node();
  // All three optionals are dereferenced below, so the test stops here if one is empty.
  ASSERT_TRUE(n.style.background && n.active_style && n.active_style->background);
  EXPECT_EQ(n.style.background->color, hex_color(SURFACE));
  EXPECT_EQ(n.active_style->background->color, hex_color(FILL_PRESSED));
  EXPECT_EQ(n.children.size(), 1u);
  EXPECT_EQ(n.click.size(), 1u);
}

// Lets a test window show whatever the closure returns; the tree is built anew at each render.
struct Page {
  std::function<ui::Element()> build;
  ui::Element render(ui::Window&, ui::Context<Page>&) { return build(); }
};

// Under the pointer only the hover's own fields change; the element's border width, corner
// radius and background remain its own.
TEST(HoverStyles, UnsetFieldsKeepTheNormalLookWhenHovered) {
  ui::testing::TestApp t;
  ui::Window& w = t.open_window({200, 100}, [](ui::Window&, ui::App& app) {
    return app.new_entity_value(Page{[] {
      return ui::div().size_full().child(dropdown_hover(ui::div()
                                                            .id("chip")
                                                            .w(80)
                                                            .h(30)
                                                            .rounded(RADIUS_CONTROL)
                                                            .border_1()
                                                            .border_color(hex_color(BORDER))
                                                            .bg(hex_color(SURFACE))));
    }});
  });
  // Looks the element up on every call and copies its style, so no node pointer is kept across the
  // hover, which may render again.
  auto style = [&] { return w.find("chip")->frame.style; };
  // Fixes the look before the pointer arrives, so the later change of border colour can be put
  // down to the hover.
  EXPECT_EQ(style().border_color, hex_color(BORDER));
  ASSERT_TRUE(t.hover(w, "chip"));
  ui::Style hovered = style();
  EXPECT_EQ(hovered.border_color, hex_color(TEXT_MUTED));
  EXPECT_EQ(hovered.background.color, hex_color(SURFACE));
  EXPECT_EQ(hovered.border_widths.top, BORDER_WIDTH);
  EXPECT_EQ(hovered.radii.top_left, RADIUS_CONTROL);
}

}  // namespace
}  // namespace vantorel::widgets
