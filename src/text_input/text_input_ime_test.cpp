// The eight operations the platform's input method calls, in UTF-16 units, and compositions
// through the window's input-method bridge.
#include "text_input/testing/headless_form.h"
#include "ui/testing/input_method_events.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantorel::text_input {
namespace {

using namespace std::chrono_literals;
using testing::HeadlessForm;
using testing::offsets_on_boundaries;
using E = TextInputEvent;
using ui::Utf16Range;

// Drives two fields, the phone input at index 0 and the code input at index 1, mostly by calling
// the input-method operations directly inside `f.edit`, and in the last two tests by sending
// events to the window. A test usually runs `prepare` with content and an anchor and active
// offset, calls one operation, then reads the field back. Ranges passed to the operations count
// UTF-16 units, while `prepare`, `marked_range` and `selected_range` count UTF-8 bytes, so the
// expected numbers differ wherever the text is not ASCII. Box and point queries also depend on the
// layout of the last paint.
HeadlessForm phone_and_code() { return HeadlessForm({new_phone_input, new_code_input}); }

using ui::testing::commit;
using ui::testing::preedit;

TEST(TextInputIme, TextForRangeWidensToWholeCharactersAndCutsAtTheEnd) {
  HeadlessForm f = phone_and_code();
  // In UTF-16 units the emoji fills 0..2 and x fills 2..3. An offset of 1 falls between the
  // surrogate halves and moves forward to 2, whether it starts or ends the range: {0, 1} grows to
  // take the emoji, {1, 3} drops it.
  f.prepare(1, "😀x", 0, 0);
  struct Case {
    Utf16Range range;
    std::string text;
    Utf16Range used;
  };
  for (Case c : std::vector<Case>{{{0, 1}, "😀", {0, 2}},
                                  {{0, 2}, "😀", {0, 2}},
                                  {{1, 3}, "x", {2, 3}},
                                  {{2, 99}, "x", {2, 3}},
                                  {{3, 0}, "😀x", {0, 3}},
                                  {{7, 9}, "", {3, 3}}}) {
    // Declared anew for each case, so a value left by the previous case cannot satisfy the check.
    // Even a range wholly past the end must fill it: {7, 9} is cut to the empty {3, 3}.
    std::optional<Utf16Range> used;
    auto text = f.edit(
        1, [&](TextInput& t, auto& cx) { return t.text_for_range(c.range, used, f.window(), cx); });
    EXPECT_EQ(text, c.text) << c.range.start << ".." << c.range.end;
    EXPECT_EQ(used, c.used) << c.range.start << ".." << c.range.end;
  }
}

TEST(TextInputIme, SelectionAndMarkAreReportedInUtf16Units) {
  HeadlessForm f = phone_and_code();
  // The characters start at bytes 0, 1, 4 and 8, but at units 0, 1, 2 and 4. Anchor 9 and active 4
  // are therefore units 5 and 2, reported as the ordered range 2..5 with the reversed flag set.
  f.prepare(1, "a中😀b", 9, 4);
  auto sel = f.edit(
      1, [&](TextInput& t, auto& cx) { return t.selected_text_range(false, f.window(), cx); });
  EXPECT_EQ(sel, (ui::Utf16Selection{{2, 5}, true}));
  EXPECT_EQ(f.edit(1, [&](TextInput& t, auto& cx) { return t.marked_text_range(f.window(), cx); }),
            std::nullopt);
  f.edit(1, [&](TextInput& t, auto& cx) {
    // The explicit range {5, 5} wins over the selection 2..5, so nothing is replaced and the emoji
    // lands at the end as units 5..7.
    t.replace_and_mark_text_in_range(Utf16Range{5, 5}, "😀", Utf16Range{2, 2}, f.window(), cx);
  });
  EXPECT_EQ(f.edit(1, [&](TextInput& t, auto& cx) { return t.marked_text_range(f.window(), cx); }),
            (Utf16Range{5, 7}));
  // Unmarking drops the mark but keeps the composed text.
  f.edit(1, [&](TextInput& t, auto& cx) { t.unmark_text(f.window(), cx); });
  EXPECT_EQ(f.field(1).text(), "a中😀b😀");
  EXPECT_FALSE(f.field(1).marked_range());
}

// Each case starts from `content` with the selection anchor..active in the field, and the
// composition `marked` when given (made by an earlier composing step), then composes once.
struct MarkCase {
  const char* name;
  std::size_t field;  // 0 phone, 1 code
  std::string content;
  // Byte offsets into `content`; active is where the caret stands.
  std::size_t anchor, active;
  std::optional<std::string> marked;  // composed at the selection first
  // UTF-16 units of the field's whole text. Without it the step replaces the current composition,
  // or the selection when nothing is marked.
  std::optional<Utf16Range> range;
  std::string text;
  // UTF-16 units counted from the start of the composed text, not of the field: {1, 3} in "zhong"
  // placed after 中 (3 bytes) selects bytes 4..6.
  std::optional<Utf16Range> new_selected;
  std::string expected;
  // In bytes, and empty when the step leaves nothing composed.
  std::optional<ByteRange> mark;
  ByteRange selection;
};

TEST(TextInputIme, CompositionPassesTheFilterAndTheLimitAndPlacesItsSelection) {
  // The filter and the limit run before the selection is placed. In the limit case 14 characters
  // leave room for 2 of the code field's 16, so "zhong" is cut to "zh" and the requested caret 5
  // is held to 2, giving byte 16. In the phone case no letter survives, yet the selected 3 is
  // still removed and the caret stays at byte 1.
  const std::vector<MarkCase> cases = {
      {"letters composed in the phone field",
       0,
       "138",
       1,
       2,
       {},
       {},
       "zhong",
       Utf16Range{5, 5},
       "18",
       {},
       {1, 1}},
      {"the caret inside the composition",
       1,
       "",
       0,
       0,
       {},
       {},
       "zhong",
       Utf16Range{2, 2},
       "zhong",
       ByteRange{0, 5},
       {2, 2}},
      {"a selection inside the composition",
       1,
       "中",
       3,
       3,
       {},
       {},
       "zhong",
       Utf16Range{1, 3},
       "中zhong",
       ByteRange{3, 8},
       {4, 6}},
      {"a reversed selection",
       1,
       "中",
       3,
       3,
       {},
       {},
       "zhong",
       Utf16Range{3, 1},
       "中zhong",
       ByteRange{3, 8},
       {4, 6}},
      {"no selection: the caret after the composition",
       1,
       "ab",
       1,
       1,
       {},
       {},
       "中",
       {},
       "a中b",
       ByteRange{1, 4},
       {4, 4}},
      {"the selection counted in the filtered text",
       1,
       "abcdefghijklmn",
       14,
       14,
       {},
       {},
       "zhong",
       Utf16Range{5, 5},
       "abcdefghijklmnzh",
       ByteRange{14, 16},
       {16, 16}},
      {"an astral character in the composition",
       1,
       "",
       0,
       0,
       {},
       {},
       "😀",
       Utf16Range{2, 2},
       "😀",
       ByteRange{0, 4},
       {4, 4}},
      {"a selection between surrogate halves",
       1,
       "",
       0,
       0,
       {},
       {},
       "😀a",
       Utf16Range{1, 1},
       "😀a",
       ByteRange{0, 5},
       {4, 4}},
      {"the next step replaces the composition",
       1,
       "x",
       1,
       1,
       "zh",
       {},
       "zhong",
       Utf16Range{5, 5},
       "xzhong",
       ByteRange{1, 6},
       {6, 6}},
      {"an empty composition ends it", 1, "中", 3, 3, "zhong", {}, "", {}, "中", {}, {3, 3}},
      {"an empty composition with a selection",
       1,
       "中",
       3,
       3,
       "zhong",
       {},
       "",
       Utf16Range{0, 0},
       "中",
       {},
       {3, 3}},
      {"a given range",
       1,
       "abcdef",
       6,
       6,
       {},
       Utf16Range{1, 3},
       "XY",
       Utf16Range{2, 2},
       "aXYdef",
       ByteRange{1, 3},
       {3, 3}},
      {"a given reversed range",
       1,
       "abcdef",
       6,
       6,
       {},
       Utf16Range{3, 1},
       "XY",
       {},
       "aXYdef",
       ByteRange{1, 3},
       {3, 3}},
  };
  for (const MarkCase& c : cases) {
    SCOPED_TRACE(c.name);
    HeadlessForm f = phone_and_code();
    f.prepare(c.field, c.content, c.anchor, c.active);
    if (c.marked)
      f.edit(c.field, [&](TextInput& t, auto& cx) {
        // No range and no selection are given, so this earlier step composes at the prepared
        // selection and leaves its caret after the text. The step under test then has a mark to
        // replace.
        t.replace_and_mark_text_in_range(std::nullopt, *c.marked, std::nullopt, f.window(), cx);
      });
    // Drops the events of the setup, so that the count below belongs to the one step under test.
    f.clear_events();
    // Moves the clock on before the step; without this a restarted blink clock would carry the
    // same time as `before` and go unnoticed.
    f.t.advance(200ms);
    const ui::Instant before = f.field(c.field).last_activity();
    f.edit(c.field, [&](TextInput& t, auto& cx) {
      t.replace_and_mark_text_in_range(c.range, c.text, c.new_selected, f.window(), cx);
    });
    const TextInput& t = f.field(c.field);
    EXPECT_EQ(t.text(), c.expected);
    EXPECT_EQ(t.marked_range(), c.mark);
    // This range is ordered, so the reversed case {3, 1} expects the same 4..6 as {1, 3}; the
    // direction is not compared.
    EXPECT_EQ(t.selected_range(), c.selection);
    EXPECT_EQ(t.last_activity(), before) << "composing leaves the blink clock";
    // Removing the old text and inserting the new one count as a single change, also when the new
    // text is empty or filtered away.
    EXPECT_EQ(f.events(c.field), std::vector<E>{E::Changed});
    EXPECT_TRUE(offsets_on_boundaries(t));
  }
}

TEST(TextInputIme, BoundsAndIndexNeedAPaintWithText) {
  HeadlessForm f = phone_and_code();
  // A field that was never painted.
  auto unpainted = new_code_input(f.app());
  // The field is outside the form, so it is updated through the app instead of `f.edit`. It holds
  // text, which leaves the missing paint as the reason for the empty answers.
  unpainted.update(f.app(), [&](TextInput& t, ui::Context<TextInput>& cx) {
    t.set_text("abc", cx);
    EXPECT_EQ(t.bounds_for_range({0, 1}, {{0, 0}, {100, 22}}, f.window(), cx), std::nullopt);
    EXPECT_EQ(t.character_index_for_point({1, 1}, f.window(), cx), std::nullopt);
  });
  // A field painted while empty.
  const ui::Bounds b = *f.field(1).last_bounds();
  // This field has bounds from its paint but no layout, so even a point at its centre finds no
  // character.
  f.edit(1, [&](TextInput& t, auto& cx) {
    EXPECT_EQ(t.bounds_for_range({0, 0}, b, f.window(), cx), std::nullopt);
    EXPECT_EQ(t.character_index_for_point(b.center(), f.window(), cx), std::nullopt);
  });
}

TEST(TextInputIme, BoundsOfARangeComeFromThePaintedLayout) {
  HeadlessForm f = phone_and_code();
  f.prepare(1, "a中😀b", 9, 9);
  const ui::Bounds b = *f.field(1).last_bounds();
  const LineLayout& line = *f.field(1).last_layout();
  auto bounds = [&](Utf16Range r) {
    return f.edit(1,
                  [&](TextInput& t, auto& cx) { return t.bounds_for_range(r, b, f.window(), cx); });
  };
  // The layout is indexed in bytes: 中 is unit 1..2 for the input method but bytes 1..4 here.
  const ui::Bounds cjk{{b.left() + x_for_index(line, 1), b.top()},
                       {x_for_index(line, 4) - x_for_index(line, 1), b.size.height}};
  // Rules out a match between two boxes of zero width.
  EXPECT_GT(cjk.size.width, 0);
  EXPECT_EQ(bounds({1, 2}), cjk);
  EXPECT_EQ(bounds({2, 1}), cjk) << "a reversed range has the same box";
  // Unit 3 splits the emoji and moves on to its end, byte 8, giving a caret-like box without
  // width.
  EXPECT_EQ(bounds({3, 3}),
            (ui::Bounds{{b.left() + x_for_index(line, 8), b.top()}, {0, b.size.height}}))
      << "an offset between surrogate halves stands after the emoji";
  // The end 40 is cut to the text's 5 units, so the box starts at the right end of the line.
  EXPECT_EQ(bounds({5, 40})->left(), b.left() + line.width);
}

TEST(TextInputIme, CharacterIndexForAPointInsideTheElement) {
  HeadlessForm f = phone_and_code();
  f.prepare(1, "a中😀b", 9, 9);
  const ui::Bounds b = *f.field(1).last_bounds();
  const LineLayout& line = *f.field(1).last_layout();
  auto index = [&](ui::Point p) {
    return f.edit(
        1, [&](TextInput& t, auto& cx) { return t.character_index_for_point(p, f.window(), cx); });
  };
  // Half a pixel past a character's left edge is inside that character. Byte 8 is unit 4 and byte
  // 4 is unit 2, so an answer in bytes would fail below.
  const float over_b = b.left() + x_for_index(line, 8) + 0.5f;
  const float over_emoji = b.left() + x_for_index(line, 4) + 0.5f;
  EXPECT_EQ(index({over_b, b.center().y}), 4u) << "in UTF-16 units";
  EXPECT_EQ(index({over_emoji, b.top()}), 2u) << "the top edge is inside";
  EXPECT_EQ(index({over_emoji, b.bottom()}), 2u) << "the bottom edge is inside";
  EXPECT_EQ(index({b.left(), b.center().y}), 0u) << "the left edge is inside";
  EXPECT_EQ(index({over_emoji, b.top() - 0.5f}), std::nullopt);
  EXPECT_EQ(index({over_emoji, b.bottom() + 0.5f}), std::nullopt);
  EXPECT_EQ(index({b.left() - 0.5f, b.center().y}), std::nullopt);
  EXPECT_EQ(index({b.right() + 0.5f, b.center().y}), std::nullopt);
  // There is no character here, hence no index; a mouse press past the text is treated differently
  // and goes to the end.
  EXPECT_EQ(index({b.left() + line.width + 1, b.center().y}), std::nullopt) << "past the text";
  // Emptied after the paint: the old layout still answers, and the index is 0.
  auto emptied = f.edit(1, [&](TextInput& t, auto& cx) {
    // Clearing and asking happen in one update, so no paint comes between them. The old layout
    // finds byte 8, which is then held to the end of the empty text.
    t.set_text("", cx);
    return t.character_index_for_point({over_b, b.center().y}, f.window(), cx);
  });
  EXPECT_EQ(emptied, 0u);
}

TEST(TextInputIme, ACompositionThroughTheBridgeCommitsAsTypedText) {
  HeadlessForm f = phone_and_code();
  f.prepare(1, "", 0, 0);
  f.t.ime(f.window(), preedit("zhong", 5));
  EXPECT_EQ(f.field(1).text(), "zhong");
  EXPECT_EQ(f.field(1).marked_range(), (ByteRange{0, 5}));
  EXPECT_EQ(f.field(1).selected_range(), (ByteRange{5, 5}));
  // The commit replaces the marked "zhong" instead of following it, and the caret ends after the 3
  // bytes of 中.
  f.t.ime(f.window(), commit("中"));
  EXPECT_EQ(f.field(1).text(), "中");
  EXPECT_FALSE(f.field(1).marked_range());
  EXPECT_EQ(f.field(1).selected_range(), (ByteRange{3, 3}));
  EXPECT_EQ(f.events(1), (std::vector<E>{E::Changed, E::Changed}));

  // A commit that replaces the character before the caret (an input method's correction).
  f.t.ime(f.window(), commit("文", -1, 1));
  // The -1 and 1 are UTF-16 units from the caret, so they cover the whole of 中 although it takes
  // three bytes.
  EXPECT_EQ(f.field(1).text(), "文");

  // The phone field takes no letters from the input method, composed or committed.
  f.prepare(0, "138", 3, 3);
  f.t.ime(f.window(), preedit("yi", 2));
  EXPECT_EQ(f.field(0).text(), "138");
  EXPECT_FALSE(f.field(0).marked_range());
  // The filter works per character: 一 is dropped and the digit beside it is kept.
  f.t.ime(f.window(), commit("一1"));
  EXPECT_EQ(f.field(0).text(), "1381");
  auto hints = f.edit(0, [&](TextInput& t, auto& cx) { return t.input_hints(f.window(), cx); });
  // Digits only, and at most 11 characters.
  EXPECT_EQ(hints, (ui::InputHints{true, 11}));
}

TEST(TextInputIme, ACompositionLeftWhenTheFocusMovesStaysAsText) {
  HeadlessForm f = phone_and_code();
  f.prepare(1, "ab", 2, 2);
  f.t.ime(f.window(), preedit("zh", 2));
  // Without a mark at this point, the check after the focus moves would pass for nothing.
  ASSERT_TRUE(f.field(1).marked_range());
  f.edit(0, [&](TextInput& t, auto& cx) { t.focus_at_end(f.window(), cx); });
  EXPECT_EQ(f.field(1).text(), "abzh");
  EXPECT_FALSE(f.field(1).marked_range());
}

}  // namespace
}  // namespace vantorel::text_input
