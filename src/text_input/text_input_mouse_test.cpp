// Selecting with the mouse: presses, multiple clicks, shift-clicks and drags, measured against
// the layout the field painted (no pixel widths of real fonts are assumed).
#include "text_input/testing/headless_form.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantorel::text_input {
namespace {

using namespace std::chrono_literals;
using testing::HeadlessForm;
using testing::offsets_on_boundaries;

struct Mouse {
  HeadlessForm f{{[](ui::App& app) {
    return testing::make_field(app, "", 100, CharFilter::no_control_characters());
  }}};

  explicit Mouse(std::string_view content) {
    f.edit(0, [&](TextInput& t, auto& cx) { t.set_text(content, cx); });
  }
  ui::Bounds bounds() { return *f.field().last_bounds(); }
  const LineLayout& layout() { return *f.field().last_layout(); }
  float mid_y() { return bounds().center().y; }
  // A window position over the text, `dx` from the left edge of the character at `index`.
  ui::Point at_char(std::size_t index, float dx) {
    return {bounds().left() + x_for_index(layout(), index) + dx, mid_y()};
  }
  void press(ui::Point p, ui::Modifiers m = {}) {
    f.window().dispatch_mouse_move(p, m);
    f.window().dispatch_mouse_down(p, ui::MouseButton::left, m);
    f.t.run_until_idle();
  }
  void release(ui::Point p) {
    f.window().dispatch_mouse_up(p, ui::MouseButton::left);
    f.t.run_until_idle();
  }
  void click(ui::Point p, ui::Modifiers m = {}) {
    press(p, m);
    release(p);
  }
  void move(ui::Point p) {
    f.window().dispatch_mouse_move(p);
    f.t.run_until_idle();
  }
  // Lets the multiple-click time pass, so the next press is a single click.
  void pause() { f.t.advance(1s); }
};

TEST(TextInputMouse, AClickPutsTheCaretAtTheNearestBoundary) {
  Mouse m("a中😀b");
  const ByteRange caret_at_0{0, 0};
  struct Case {
    const char* name;
    std::size_t index;
    float dx;  // from that character's left edge, as a fraction of its width
    std::size_t caret;
  };
  const std::vector<Case> cases = {
      {"left part of a", 0, 0.2f, 0},  {"right part of a", 0, 0.8f, 1},
      {"left part of 中", 1, 0.2f, 1}, {"right part of 中", 1, 0.8f, 4},
      {"left part of 😀", 4, 0.2f, 4},  {"right part of 😀", 4, 0.8f, 8},
      {"left part of b", 8, 0.2f, 8},  {"right part of b", 8, 0.8f, 9},
  };
  for (const Case& c : cases) {
    const float left = x_for_index(m.layout(), c.index);
    const float width = x_for_index(m.layout(), m.f.field().next_boundary(c.index)) - left;
    m.click(m.at_char(c.index, width * c.dx));
    EXPECT_EQ(m.f.field().selected_range(), (ByteRange{c.caret, c.caret})) << c.name;
    m.pause();
  }
  // Past the text, still inside the field: the end.
  m.click({m.bounds().right() - 2, m.mid_y()});
  EXPECT_EQ(m.f.field().selected_range(), (ByteRange{9, 9}));
  m.pause();
  m.click(m.at_char(0, 0));
  EXPECT_EQ(m.f.field().selected_range(), caret_at_0);
}

TEST(TextInputMouse, PositionsOutsideTheFieldGiveItsEndsWhateverTheHeight) {
  Mouse m("a中😀b");
  const ui::Bounds b = m.bounds();
  const TextInput& t = m.f.field();
  struct Case {
    ui::Point p;
    std::size_t index;
  };
  for (Case c : std::vector<Case>{{{b.left() - 5, b.center().y}, 0},
                                  {{b.left() - 5, b.top() - 300}, 0},
                                  {{b.right() + 5, b.center().y}, 9},
                                  {{b.right() + 5, b.bottom() + 300}, 9}})
    EXPECT_EQ(t.index_for_mouse_position(c.p), c.index) << c.p.x << "," << c.p.y;
  const ui::Point over = m.at_char(4, 1);
  EXPECT_EQ(t.index_for_mouse_position({over.x, -1000}), t.index_for_mouse_position(over));
  EXPECT_EQ(t.index_for_mouse_position({over.x, 1000}), 4u);
}

TEST(TextInputMouse, DoubleClickSelectsAWordAndTripleClickEverything) {
  Mouse m("hello world");
  const ui::Point in_world = m.at_char(8, 1);
  m.click(in_world);
  m.click(in_world);
  EXPECT_EQ(m.f.field().selected_range(), (ByteRange{6, 11}));
  EXPECT_FALSE(m.f.field().is_selecting());
  m.click(in_world);
  EXPECT_EQ(m.f.field().selected_range(), (ByteRange{0, 11}));
  m.pause();

  // A phone number or a code is one word: a double click takes all of it.
  m.f.edit(0, [](TextInput& t, auto& cx) { t.set_text("13800138000", cx); });
  m.click(m.at_char(5, 1));
  m.click(m.at_char(5, 1));
  EXPECT_EQ(m.f.field().selected_range(), (ByteRange{0, 11}));
  m.pause();

  // A masked field does not give its words away.
  m.f.edit(0, [](TextInput& t, auto& cx) {
    t.set_masked(true, cx);
    t.set_text("ab cd", cx);
  });
  m.click(m.at_char(4, 1));
  m.click(m.at_char(4, 1));
  EXPECT_EQ(m.f.field().selected_range(), (ByteRange{0, 5}));
}

TEST(TextInputMouse, ShiftClickExtendsFromTheAnchor) {
  Mouse m("a中😀b");
  m.click(m.at_char(1, 0.5f));
  ASSERT_EQ(m.f.field().selected_range(), (ByteRange{1, 1}));
  m.pause();
  m.click(m.at_char(8, 0.5f), {.shift = true});
  EXPECT_EQ(m.f.field().selected_range(), (ByteRange{1, 8}));
  EXPECT_FALSE(m.f.field().selection_reversed());
  m.pause();
  m.click(m.at_char(0, 0), {.shift = true});
  EXPECT_EQ(m.f.field().selected_range(), (ByteRange{0, 1}));
  EXPECT_TRUE(m.f.field().selection_reversed());
}

TEST(TextInputMouse, DraggingSelectsUntilTheButtonIsReleasedAnywhere) {
  Mouse m("a中😀b");
  const ui::Bounds b = m.bounds();
  m.press(m.at_char(4, 0.5f));
  EXPECT_TRUE(m.f.field().is_selecting());
  m.move(m.at_char(8, 0.5f));
  EXPECT_EQ(m.f.field().selected_range(), (ByteRange{4, 8}));
  // Moves outside the field still drag: past its left edge is the start.
  m.move({b.left() - 8, b.center().y});
  EXPECT_EQ(m.f.field().selected_range(), (ByteRange{0, 4}));
  EXPECT_TRUE(m.f.field().selection_reversed());
  m.move({b.right() + 6, b.bottom() + 20});
  EXPECT_EQ(m.f.field().selected_range(), (ByteRange{4, 9}));
  // Released outside the field: the drag ends there.
  m.release({b.right() + 6, b.bottom() + 20});
  EXPECT_FALSE(m.f.field().is_selecting());
  m.move(m.at_char(1, 0.5f));
  EXPECT_EQ(m.f.field().selected_range(), (ByteRange{4, 9}));
}

TEST(TextInputMouse, APressFocusesTheFieldAndStaysWithIt) {
  Mouse m("abc");
  EXPECT_EQ(m.f.t.focused(m.f.window()), "");
  m.click(m.at_char(1, 0));
  EXPECT_EQ(m.f.t.focused(m.f.window()), "row0/text-input");
  EXPECT_EQ(m.f.form.read(m.f.app()).row_presses[0], 0) << "the row's own press handler";
  // A press on the row's padding is the row's.
  m.pause();
  m.click({m.bounds().left() - 6, m.mid_y()});
  EXPECT_EQ(m.f.form.read(m.f.app()).row_presses[0], 1);
}

TEST(TextInputMouse, APressAfterTheContentChangedLandsOnACharacterBoundary) {
  // The layout is the last paint's; the content changes before the next paint (the login view
  // may clear or fill a field from another field's events) and a press comes in between.
  struct Case {
    const char* painted;
    const char* now;
    std::size_t painted_index;
    std::size_t caret;
  };
  for (Case c :
       std::vector<Case>{{"aaaa", "中中", 2, 0}, {"abcdef", "ab", 5, 2}, {"abcdef", "", 5, 0}}) {
    Mouse m(c.painted);
    const ui::Point p = m.at_char(c.painted_index, 0.2f);
    m.f.edit(0, [&](TextInput& t, auto& cx) {
      t.set_text(c.now, cx);
      t.on_mouse_down({ui::MouseButton::left, p, {}, 1}, m.f.window(), cx);
    });
    EXPECT_EQ(m.f.field().selected_range(), (ByteRange{c.caret, c.caret})) << c.now;
    m.f.t.type_text(m.f.window(), "x");
    EXPECT_TRUE(offsets_on_boundaries(m.f.field())) << c.now;
  }
}

}  // namespace
}  // namespace vantorel::text_input
