// What the field's element draws: display text and colours, the selection or the caret, the
// composition's underline, and the caret's blink on the window's clock.
#include "text_input/testing/headless_form.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantorel::text_input {
namespace {

using namespace std::chrono_literals;
using testing::HeadlessForm;

// Checks drawing in two ways: `frame` calls the field's `prepaint` and inspects the text runs,
// selection and caret it returns, while `caret_shows` takes a screenshot and looks for dark pixels
// where the caret should stand. Both rely on the bounds of the last paint. The blink tests move
// the window's clock by hand and compare the caret, the next timer and the render count with the
// time of the field's last activity.
const ui::Hsla kInk = ui::rgb(0x37352F);
// `frame` passes kInk in as the row's colour, but this one must come from the field itself.
const ui::Hsla kPlaceholder = ui::rgb(0xA5A29C);

struct Painted {
  HeadlessForm f{{new_phone_input, new_code_input}};

  // The frame the element would draw now, in the style the row gives it.
  TextInputFrame frame(std::size_t i) {
    ui::Style style;
    style.text.color = kInk;
    style.text.font_size = 15;
    style.text.line_height = {false, kLineHeight};
    // Needs an earlier paint, since the bounds are read without a check.
    const ui::Bounds b = *f.field(i).last_bounds();
    return f.edit(i, [&](TextInput& t, auto& cx) { return t.prepaint(b, style, f.window(), cx); });
  }
  // Whether the painted caret of field i shows: the darkest pixel where the caret stands.
  bool caret_shows(std::size_t i) {
    QImage image = f.t.screenshot(f.window());
    const TextInput& t = f.field(i);
    const ui::Bounds b = *t.last_bounds();
    // An empty field has no layout, so its caret is looked for at the left edge.
    const float x =
        b.left() + (t.last_layout() ? x_for_index(*t.last_layout(), t.cursor_offset()) : 0);
    int darkest = 255;
    // Stays 3 pixels clear of the top and bottom, within the caret's height. The column sampled is
    // 0.75 to the right, the middle of a caret 1.5 wide.
    for (int y = int(b.top() + 3); y < int(b.bottom() - 3); ++y)
      darkest = std::min(darkest, qRed(image.pixel(int(x + 0.75f), y)));
    // The placeholder's red of 0xA5 is above this limit, so its first glyph cannot pass for the
    // caret; the ink's 0x37 is below it.
    return darkest < 0x70;
  }
};

TEST(TextInputPaint, AnEmptyFieldShowsItsPlaceholderWithTheCaretAtItsStart) {
  Painted p;
  p.f.edit(0, [&](TextInput& t, auto& cx) { t.focus_at_end(p.f.window(), cx); });
  const ui::Bounds b = *p.f.field(0).last_bounds();
  EXPECT_EQ(b.size.height, kLineHeight);
  TextInputFrame fr = p.frame(0);
  EXPECT_EQ(fr.line.text(), "输入 11 位手机号");
  ASSERT_EQ(fr.line.runs().size(), 1u);
  EXPECT_EQ(fr.line.runs()[0].color, kPlaceholder);
  EXPECT_FALSE(fr.selection);
  // The caret is one unit shorter than the line at both top and bottom.
  EXPECT_EQ(fr.caret, (ui::Bounds{{b.left(), b.top() + 1}, {1.5f, kLineHeight - 2}}));
  EXPECT_TRUE(fr.caret_visible);
  // The placeholder is in the frame but is not kept as the field's layout, so its glyphs never
  // answer for the content.
  EXPECT_FALSE(p.f.field(0).last_layout()) << "nothing laid out for the mouse while empty";

  // The first character replaces the placeholder, in the row's colour.
  p.f.t.type_text(p.f.window(), "1");
  fr = p.frame(0);
  EXPECT_EQ(fr.line.text(), "1");
  EXPECT_EQ(fr.line.runs()[0].color, kInk);
  EXPECT_GT(fr.caret->left(), b.left());
  ASSERT_TRUE(p.f.field(0).last_layout());
}

TEST(TextInputPaint, ASelectionHidesTheCaretUntilItCollapses) {
  Painted p;
  // The Chinese characters take 3 bytes each, so anchor 9 and active 3 select the second and
  // third, with the caret end on the left.
  p.f.prepare(1, "验证码AB", 9, 3);
  TextInputFrame fr = p.frame(1);
  const ui::Bounds b = *p.f.field(1).last_bounds();
  const LineLayout& line = *p.f.field(1).last_layout();
  ASSERT_TRUE(fr.selection);
  EXPECT_FALSE(fr.caret);
  EXPECT_EQ(*fr.selection,
            (ui::Bounds{{b.left() + x_for_index(line, 3), b.top()},
                        {x_for_index(line, 9) - x_for_index(line, 3), kLineHeight}}));
  // Collapsing it brings the caret back at once, in its visible phase.
  p.f.t.advance(700ms);
  // After 700 ms without activity the caret would be in its hidden phase, 530 to 1060 ms. Seeing
  // it below means the key restarted the clock.
  ASSERT_TRUE(p.f.t.key(p.f.window(), "left"));
  fr = p.frame(1);
  EXPECT_FALSE(fr.selection);
  ASSERT_TRUE(fr.caret);
  EXPECT_TRUE(fr.caret_visible);
  EXPECT_TRUE(p.caret_shows(1));
}

TEST(TextInputPaint, TheCompositionIsUnderlinedUntilItIsCommitted) {
  Painted p;
  p.f.prepare(1, "中", 3, 3);
  p.f.t.ime(p.f.window(), [] {
    ui::InputMethodEvent e;
    e.preedit = "zhong";
    e.preedit_cursor = 5;
    return e;
  }());
  TextInputFrame fr = p.frame(1);
  ASSERT_EQ(fr.line.runs().size(), 2u);
  // Run lengths are bytes: 3 for 中, then 5 for the composed letters.
  EXPECT_EQ(fr.line.runs()[0], (ui::TextRun{3, kInk, std::nullopt}));
  EXPECT_EQ(fr.line.runs()[1], (ui::TextRun{5, kInk, ui::UnderlineStyle{1, std::nullopt}}));
  ui::InputMethodEvent done;
  done.commit = "中";
  p.f.t.ime(p.f.window(), done);
  fr = p.frame(1);
  // The committed 中 joins the one before it in a single run, as the mark no longer splits the
  // text.
  ASSERT_EQ(fr.line.runs().size(), 1u);
  EXPECT_FALSE(fr.line.runs()[0].underline);
}

TEST(TextInputPaint, AMaskedFieldDrawsADotPerCharacterAndMeasuresTheContent) {
  Painted p;
  p.f.edit(1, [](TextInput& t, auto& cx) { t.set_masked(true, cx); });
  p.f.prepare(1, "a中😀", 1, 1);
  TextInputFrame fr = p.frame(1);
  EXPECT_EQ(fr.line.text(), "•••");
  const LineLayout& line = *p.f.field(1).last_layout();
  // The stored layout keeps the real text and its byte offsets 0, 1 and 4 but takes its positions
  // from the dots, so a click on a dot leads to the right character.
  EXPECT_EQ(line.text, "a中😀");
  ASSERT_EQ(line.glyphs.size(), 3u);
  EXPECT_EQ(line.glyphs[1].index, 1u);
  EXPECT_EQ(line.glyphs[2].index, 4u);
  EXPECT_EQ(line.glyphs[1].x, fr.line.glyphs()[1].x);
  EXPECT_EQ(fr.caret->left(), p.f.field(1).last_bounds()->left() + line.glyphs[1].x);
  // The input method reads dots too, one per UTF-16 unit.
  std::optional<ui::Utf16Range> used;
  auto text = p.f.edit(1, [&](TextInput& t, auto& cx) {
    return t.text_for_range({0, 4}, used, p.f.window(), cx);
  });
  // The emoji counts as two units here, so four dots against the three drawn; the input method's
  // offsets keep matching the content.
  EXPECT_EQ(text, "••••");
}

TEST(TextInputPaint, TheCaretBlinksEvery530MillisecondsFromTheLastActivity) {
  Painted p;
  p.f.edit(0, [&](TextInput& t, auto& cx) { t.focus_at_end(p.f.window(), cx); });
  struct Phase {
    // Time since the focus arrived, not since the previous phase; the loop advances by the
    // difference.
    std::chrono::milliseconds at;
    bool shows;
  };
  std::chrono::milliseconds now{0};
  // Both sides of each switch are tried: 529 is the last visible millisecond and 530 the first
  // hidden one, then 1059 and 1060 the other way.
  for (Phase ph : std::vector<Phase>{
           {0ms, true}, {529ms, true}, {530ms, false}, {1059ms, false}, {1060ms, true}}) {
    p.f.t.advance(ph.at - now);
    now = ph.at;
    EXPECT_EQ(p.caret_shows(0), ph.shows) << ph.at.count() << " ms";
  }
  // A keystroke starts a visible phase again.
  p.f.t.advance(540ms);
  // 1060 + 540 = 1600 ms, which is past three intervals (1590), so the caret is hidden before the
  // key is pressed.
  ASSERT_FALSE(p.caret_shows(0)) << "1600 ms";
  p.f.t.type_text(p.f.window(), "1");
  EXPECT_TRUE(p.caret_shows(0));
}

TEST(TextInputPaint, OnlyAFocusedFieldInTheActiveWindowWakesUpToBlink) {
  Painted p;
  EXPECT_FALSE(p.f.app().next_timer_deadline()) << "no field has the focus";
  // Taken before five idle seconds, to show that an unfocused field causes no redraw.
  const std::size_t renders = p.f.window().stats().renders;
  p.f.t.advance(5s);
  EXPECT_EQ(p.f.window().stats().renders, renders);
  EXPECT_FALSE(p.caret_shows(0));

  p.f.edit(0, [&](TextInput& t, auto& cx) { t.focus_at_end(p.f.window(), cx); });
  ASSERT_TRUE(p.f.app().next_timer_deadline());
  EXPECT_EQ(*p.f.app().next_timer_deadline(), p.f.field(0).last_activity() + kBlinkInterval);
  const std::size_t focused_renders = p.f.window().stats().renders;
  // Four intervals of 530 ms.
  p.f.t.advance(2120ms);
  EXPECT_EQ(p.f.window().stats().renders - focused_renders, 4u) << "one redraw per phase";

  // The window goes to the background: no caret, nothing wakes up.
  p.f.window().set_active(false);
  // Lets the window's change of state take effect before the timer is read.
  p.f.t.run_until_idle();
  EXPECT_FALSE(p.f.app().next_timer_deadline());
  EXPECT_FALSE(p.caret_shows(0));
  p.f.window().set_active(true);
  p.f.t.run_until_idle();
  // Activating the window again is enough to resume blinking; the field kept its focus.
  EXPECT_TRUE(p.f.app().next_timer_deadline());

  // The focus goes elsewhere.
  p.f.window().blur();
  p.f.t.run_until_idle();
  EXPECT_FALSE(p.f.app().next_timer_deadline());
}

}  // namespace
}  // namespace vantorel::text_input
