/*
 * Puts buttons and labels into the states a user can cause and compares the resulting dumps with
 * golden files. `states_of` turns one element factory into four cases, `append` collects them, and
 * `state_dumps` runs the whole list in one harness. The cursor is checked apart from the dumps, on
 * windows that are opened and hovered one by one. A deliberate change of a colour or size in the
 * widgets therefore needs new golden files.
 */
#include "widgets/buttons.h"

#include "widgets/labels.h"
#include "widgets/testing/widget_harness.h"

#include <gtest/gtest.h>

namespace vantorel::widgets {
namespace {

using testing::Interaction;
using testing::StateCase;

// Each case in a state a user can put it in: normal, under the pointer, pressed, and focused from
// the keyboard with the rings shown. The elements are tab stops through `focus_ring`, as the
// console's pages make them.
std::vector<StateCase> states_of(const std::string& name, const std::string& target,
                                 std::function<ui::Element()> make) {
  // `make` is captured by value because the cases outlive this call. It is called on each build,
  // so every build gets a fresh element.
  auto build = [make](const FocusRingFlag& ring) { return focus_ring(ring, make(), 1); };
  // All four cases share one build, so their dumps can differ only through the interaction. The
  // keyboard case names no target, as the page holds a single tab stop.
  return {{name + " normal", build},
          {name + " hover", build, Interaction::hover, target},
          {name + " pressed", build, Interaction::press, target},
          {name + " keyboard focus", build, Interaction::keyboard_focus}};
}

// Takes `more` by value so that its cases can be moved out rather than copied.
void append(std::vector<StateCase>& to, std::vector<StateCase> more) {
  for (auto& c : more) to.push_back(std::move(c));
}

TEST(Buttons, EveryKindInEveryState) {
  testing::WidgetHarness h;
  std::vector<StateCase> cases;
  const std::pair<const char*, ButtonKind> kinds[] = {{"primary", ButtonKind::Primary},
                                                      {"secondary", ButtonKind::Secondary},
                                                      {"danger", ButtonKind::Danger},
                                                      {"disabled", ButtonKind::Disabled}};
  // The disabled kind goes through the same four states: if it began to react to the pointer or a
  // press, its dumps would change. One id serves all kinds because each case builds just one
  // button.
  for (auto [name, kind] : kinds)
    append(cases, states_of(name, "b", [kind] { return button("b", "确定", kind); }));
  EXPECT_GOLDEN("buttons_kinds.txt", state_dumps(h, cases));
}

// Icons keep the label's kind colour except for a disabled button, whose icon stays INK.
TEST(Buttons, IconLinkAndTitleBarButtons) {
  testing::WidgetHarness h;
  std::vector<StateCase> cases;
  append(cases, states_of("icon danger", "end", [] {
           return icon_button("end", "icons/stop.svg", "结束记牌", ButtonKind::Danger);
         }));
  // Only the normal state is needed here, since the point is the tint of the icon beside a greyed
  // label; the reactions of a disabled button are covered above.
  cases.push_back({"icon disabled", [](const FocusRingFlag&) {
                     return icon_button("reset", "icons/refresh.svg", "重新记牌",
                                        ButtonKind::Disabled);
                   }});
  append(cases,
         states_of("link", "change-table", [] { return link_button("change-table", "更换"); }));
  // Both buttons stand in one bar, so hovering one also shows whether the other stays as it was.
  // The close button's white glyph depends on its own group name, which must not react to its
  // neighbour.
  auto bar = [](const FocusRingFlag&) {
    return ui::div()
        .flex_row()
        .child(
            title_bar_button("title-min", "icons/minus.svg", ui::WindowControlArea::minimize, 44))
        .child(
            title_bar_button("title-close", "icons/close.svg", ui::WindowControlArea::close, 44));
  };
  cases.push_back({"title bar", bar});
  cases.push_back({"title bar minimise hover", bar, Interaction::hover, "title-min"});
  cases.push_back({"title bar close hover", bar, Interaction::hover, "title-close"});
  // `title_bar_button` defines no pressed style, so this case records what a held close button
  // shows.
  cases.push_back({"title bar close pressed", bar, Interaction::press, "title-close"});
  EXPECT_GOLDEN("buttons_other.txt", state_dumps(h, cases));
}

// The cursor the window shows follows the kind: a disabled button keeps the arrow.
TEST(Buttons, PointerCursorOnlyWhereAClickCounts) {
  testing::WidgetHarness h;
  for (auto [kind, cursor] : {std::pair{ButtonKind::Primary, ui::CursorStyle::pointing_hand},
                              std::pair{ButtonKind::Secondary, ui::CursorStyle::pointing_hand},
                              std::pair{ButtonKind::Danger, ui::CursorStyle::pointing_hand},
                              std::pair{ButtonKind::Disabled, ui::CursorStyle::arrow}}) {
    ui::Window& w = h.open([kind](const FocusRingFlag&) { return button("b", "确定", kind); });
    h.t().hover(w, "b");
    // The kind is printed as a number because a scoped enum has no stream output of its own.
    EXPECT_EQ(w.cursor(), cursor) << static_cast<int>(kind);
    // Each kind gets a new window, so no cursor is carried over from the previous one.
    h.app().close_window(w.handle());
  }
  ui::Window& w = h.open([](const FocusRingFlag&) { return link_button("l", "更换"); });
  h.t().hover(w, "l");
  EXPECT_EQ(w.cursor(), ui::CursorStyle::pointing_hand);
}

// The nav rows vary text and chevron separately: both together, the chevron alone and the text
// alone.
TEST(Labels, SectionTitleNavRowAndBadge) {
  testing::WidgetHarness h;
  std::vector<StateCase> cases = {
      {"section title", [](const FocusRingFlag&) { return section_title("牌桌"); }},
      {"section title string",
       [](const FocusRingFlag&) { return section_title_string(std::string("其他窗口 (3)")); }},
      {"nav row", [](const FocusRingFlag&) { return nav_row("识别预览", true); }},
      {"nav row empty with chevron", [](const FocusRingFlag&) { return nav_row("", true); }},
      {"nav row without chevron", [](const FocusRingFlag&) { return nav_row("识别预览", false); }},
      {"badge", [](const FocusRingFlag&) { return badge("第 3 局", FILL_SUBTLE, INK); }},
  };
  EXPECT_GOLDEN("labels.txt", state_dumps(h, cases));
}

}  // namespace
}  // namespace vantorel::widgets
