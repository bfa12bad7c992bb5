// Editing through the keys the user presses: the bindings of the "TextInput" context, typed text,
// the filter and the limit, the clipboard and whole-content changes.
#include "text_input/testing/headless_form.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantorel::text_input {
namespace {

using namespace std::chrono_literals;
using testing::HeadlessForm;
using testing::offsets_on_boundaries;
using E = TextInputEvent;

// Runs keystrokes, pastes and direct calls against headless forms and compares the field's text,
// selection, events and blink clock with expected values. The table-driven tests build a new form
// for each case, bring the field to a known content and selection with prepare, act once and then
// check. Offsets are bytes while limits count characters, so the tables mix characters of one to
// four bytes to keep the two apart. The test clock moves only when told to, which makes activity
// times exactly comparable.
HeadlessForm one_field(std::size_t max_chars = 100) {
  return HeadlessForm({[max_chars](ui::App& app) {
    return testing::make_field(app, "", max_chars, CharFilter::no_control_characters());
  }});
}

// The order fixes the indices used below: field 0 is the phone number, field 1 the code.
HeadlessForm phone_and_code() { return HeadlessForm({new_phone_input, new_code_input}); }

TEST(TextInputKeys, BindingsLiveInTheTextInputContextAndActionsAreKnownByName) {
  HeadlessForm f = one_field();
  const std::vector<std::pair<const char*, const char*>> bindings = {
      {"backspace", "text_input::Backspace"},
      {"delete", "text_input::Delete"},
      {"left", "text_input::Left"},
      {"right", "text_input::Right"},
      {"shift-left", "text_input::SelectLeft"},
      {"shift-right", "text_input::SelectRight"},
      {"ctrl-a", "text_input::SelectAll"},
      {"home", "text_input::Home"},
      {"end", "text_input::End"},
      {"shift-home", "text_input::SelectHome"},
      {"shift-end", "text_input::SelectEnd"},
      {"ctrl-v", "text_input::Paste"},
      {"ctrl-x", "text_input::Cut"},
      {"ctrl-c", "text_input::Copy"},
      {"enter", "text_input::Submit"},
  };
  const ui::Keymap& keymap = f.app().keymap();
  // Equal sizes also catch a binding that was added to the keymap but not to this table.
  EXPECT_EQ(keymap.size(), bindings.size());
  for (const auto& [keystroke, name] : bindings) {
    auto k = ui::Keystroke::parse(keystroke);
    ASSERT_TRUE(k) << keystroke;
    // The contexts run from the outermost to the innermost, as they would with the focus in a
    // field.
    auto inside = keymap.match(*k, {"Root", "TextInput"});
    ASSERT_EQ(inside.size(), 1u) << keystroke;
    EXPECT_EQ(inside.front()->name(), name) << keystroke;
    EXPECT_TRUE(keymap.match(*k, {"Root"}).empty()) << keystroke << " bound outside a field";
    // Built from configuration data, an action ignores the data.
    auto built = f.app().actions().build(name, json::Value::object({{"x", 1}}));
    ASSERT_TRUE(built) << name;
    EXPECT_TRUE((*built)->equals(*inside.front()));
  }
}

// Each case puts "a中😀b" (bytes a 0-1, 中 1-4, 😀 4-8, b 8-9) in a focused field with the
// selection from `anchor` to `active`, moves the clock on, and presses one key.
struct KeyCase {
  const char* name;
  // Byte offsets, not characters. An anchor greater than the active end makes a reversed
  // selection, with the caret at its start.
  std::size_t anchor, active;
  const char* key;
  std::string content;
  ByteRange selection;
  // Replacing text collapses the selection but leaves this flag as it was. Backspace with the
  // caret at 9 first extends the selection back to 8, so the flag ends up true at {8, 8}; with 1
  // to 8 already selected forwards it stays false.
  bool reversed;
  std::vector<E> events;
  // True expects the last activity to equal the current time; false expects it untouched and no
  // new render.
  bool touches_blink_clock;
};

TEST(TextInputKeys, EditingAndMovingOverCharactersOfOneToFourBytes) {
  const std::string mixed = "a中😀b";
  // Among the less obvious rows, backspace at 0 and delete at 9 remove nothing but still report a
  // change, because an empty replacement is a replacement too. With a selection, left and right go
  // to its near edge instead of moving one character on: from 1 to 8, left gives 1 and right gives
  // 8. In "shift-end turns a reversed selection" the fixed end is 8, so moving the active end from
  // 4 to 9 leaves {8, 9}.
  const std::vector<KeyCase> cases = {
      {"backspace at the end", 9, 9, "backspace", "a中😀", {8, 8}, true, {E::Changed}, true},
      {"backspace takes an emoji whole",
       8,
       8,
       "backspace",
       "a中b",
       {4, 4},
       true,
       {E::Changed},
       true},
      {"backspace after CJK", 4, 4, "backspace", "a😀b", {1, 1}, true, {E::Changed}, true},
      {"backspace at the start", 0, 0, "backspace", mixed, {0, 0}, false, {E::Changed}, true},
      {"backspace removes the selection",
       1,
       8,
       "backspace",
       "ab",
       {1, 1},
       false,
       {E::Changed},
       true},
      {"delete before an emoji", 4, 4, "delete", "a中b", {4, 4}, false, {E::Changed}, true},
      {"delete at the end", 9, 9, "delete", mixed, {9, 9}, false, {E::Changed}, true},
      {"delete removes a reversed selection",
       8,
       1,
       "delete",
       "ab",
       {1, 1},
       true,
       {E::Changed},
       true},
      {"left over an emoji", 8, 8, "left", mixed, {4, 4}, false, {}, true},
      {"right over an emoji", 4, 4, "right", mixed, {8, 8}, false, {}, true},
      {"left at the start", 0, 0, "left", mixed, {0, 0}, false, {}, true},
      {"right at the end", 9, 9, "right", mixed, {9, 9}, false, {}, true},
      {"left collapses to the start", 1, 8, "left", mixed, {1, 1}, false, {}, true},
      {"right collapses to the end", 1, 8, "right", mixed, {8, 8}, false, {}, true},
      {"left collapses a reversed selection", 8, 1, "left", mixed, {1, 1}, true, {}, true},
      {"shift-left grows backwards", 8, 8, "shift-left", mixed, {4, 8}, true, {}, true},
      {"shift-right grows forwards", 1, 1, "shift-right", mixed, {1, 4}, false, {}, true},
      {"shift-right shrinks a reversed selection",
       8,
       1,
       "shift-right",
       mixed,
       {4, 8},
       true,
       {},
       true},
      {"shift-home", 4, 4, "shift-home", mixed, {0, 4}, true, {}, true},
      {"shift-end", 4, 4, "shift-end", mixed, {4, 9}, false, {}, true},
      {"shift-end turns a reversed selection", 8, 4, "shift-end", mixed, {8, 9}, false, {}, true},
      {"home", 4, 8, "home", mixed, {0, 0}, false, {}, true},
      {"end", 1, 1, "end", mixed, {9, 9}, false, {}, true},
      {"ctrl-a", 4, 4, "ctrl-a", mixed, {0, 9}, false, {}, true},
      {"typing replaces the selection", 1, 8, "x", "axb", {2, 2}, false, {E::Changed}, true},
      {"space types a space", 9, 9, "space", "a中😀b ", {10, 10}, false, {E::Changed}, true},
      {"enter submits and changes nothing",
       1,
       8,
       "enter",
       mixed,
       {1, 8},
       false,
       {E::Submitted},
       false},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new form per case keeps the reversed flag, the events and the clock of one case out of the
    // next.
    HeadlessForm f = one_field();
    f.prepare(0, mixed, c.anchor, c.active);
    // Without this step the time before the key and the time of the key would be equal, and the
    // activity check below could not tell them apart.
    f.t.advance(100ms);
    const ui::Instant before = f.field().last_activity();
    const std::size_t renders = f.window().stats().renders;
    ASSERT_TRUE(f.t.key(f.window(), c.key));
    EXPECT_EQ(f.field().text(), c.content);
    EXPECT_EQ(f.field().selected_range(), c.selection);
    EXPECT_EQ(f.field().selection_reversed(), c.reversed);
    // The expected lists hold just what the key causes, so prepare has to leave the event list
    // empty although it sets the text.
    EXPECT_EQ(f.events(), c.events);
    EXPECT_EQ(f.field().last_activity(), c.touches_blink_clock ? f.app().now() : before);
    if (!c.touches_blink_clock) {
      EXPECT_EQ(f.window().stats().renders, renders) << "no redraw";
    }
    EXPECT_TRUE(offsets_on_boundaries(f.field()));
  }
}

// The end at 2 stays fixed throughout while the active end walks 1, 0, 1, 2, 3, 2, 1. An empty
// selection keeps the direction it had: {2, 2} is still reversed when reached from the left and
// not reversed when reached from the right. The flag changes only once the active end has passed
// the fixed one.
TEST(TextInputKeys, ASelectionTurnsWhenItsActiveEndCrossesTheOther) {
  HeadlessForm f = one_field();
  f.prepare(0, "abc", 2, 2);
  struct Step {
    const char* key;
    ByteRange selection;
    bool reversed;
  };
  for (Step s : std::vector<Step>{{"shift-left", {1, 2}, true},
                                  {"shift-left", {0, 2}, true},
                                  {"shift-right", {1, 2}, true},
                                  {"shift-right", {2, 2}, true},
                                  {"shift-right", {2, 3}, false},
                                  {"shift-left", {2, 2}, false},
                                  {"shift-left", {1, 2}, true}}) {
    ASSERT_TRUE(f.t.key(f.window(), s.key));
    EXPECT_EQ(f.field().selected_range(), s.selection) << s.key;
    EXPECT_EQ(f.field().selection_reversed(), s.reversed) << s.key;
  }
}

// Inserting into the program's two fields: what the filter and the limit let in.
struct InsertCase {
  const char* name;
  std::size_t field;  // 0 phone, 1 code
  std::string content;
  // The selection before the insertion, in bytes of `content`.
  std::size_t anchor, active;
  // Typing delivers the text one character at a time, each as its own replacement; a paste
  // delivers it as a single one.
  enum { type, paste } how;
  std::string text;
  std::string expected;
  // A byte offset: sixteen emoji fill the code field's limit of 16 characters and put the caret at
  // 64.
  std::size_t caret;
};

TEST(TextInputInsert, TheFilterAndTheLimitDecideWhatGoesIn) {
  const std::string digits = "13800138000";
  // The filter runs before the limit, so dropped characters use up no room: "+86 138 0013 8000"
  // leaves 13 digits, of which the first 11 go in. The limit is reckoned with the selection
  // already gone: replacing 4 of 16 characters leaves 12, so all three of "中文😀" fit and the caret
  // lands at 3 + 3 + 4 = 10. Selected text goes even when nothing replaces it, as when letters are
  // pasted over bytes 3 to 5 of the phone number.
  const std::vector<InsertCase> cases = {
      {"typing into a full phone field", 0, digits, 11, 11, InsertCase::type, "5", digits, 11},
      {"a digit typed over two selected digits", 0, digits, 0, 2, InsertCase::type, "9",
       "9800138000", 1},
      {"a number with dashes pasted", 0, "", 0, 0, InsertCase::paste, "138-0013-8000", digits, 11},
      {"a number with its country code pasted", 0, "", 0, 0, InsertCase::paste, "+86 138 0013 8000",
       "86138001380", 11},
      {"letters pasted over selected digits", 0, digits, 3, 5, InsertCase::paste, "abc",
       "138138000", 3},
      {"letters typed into the phone field", 0, "138", 3, 3, InsertCase::type, "x中", "138", 3},
      {"a line break pasted into the code field", 1, "", 0, 0, InsertCase::paste, "12\n34", "1234",
       4},
      {"twenty letters pasted into the code field", 1, "", 0, 0, InsertCase::paste,
       "abcdefghijklmnopqrst", "abcdefghijklmnop", 16},
      {"an emoji counts as one character", 1, "", 0, 0, InsertCase::paste, "😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀",
       "😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀", 64},
      {"room for one more character", 1, "abcdefghijklmno", 15, 15, InsertCase::paste, "中文",
       "abcdefghijklmno中", 18},
      {"replacing makes room", 1, "abcdefghijklmnop", 0, 4, InsertCase::paste, "中文😀",
       "中文😀efghijklmnop", 10},
      {"control characters are dropped", 1, "", 0, 0, InsertCase::paste,
       "\x7F\xC2\x85\t\x01"
       "é\xC2\xA0z",
       "é\xC2\xA0z", 5},
      {"bytes that are not UTF-8 are dropped", 1, "", 0, 0, InsertCase::paste,
       "a\xFF"
       "b\xED\xA0\x80"
       "c\xE4\xB8",
       "abc", 3},
  };
  for (const InsertCase& c : cases) {
    SCOPED_TRACE(c.name);
    HeadlessForm f = phone_and_code();
    f.prepare(c.field, c.content, c.anchor, c.active);
    if (c.how == InsertCase::paste) {
      f.t.clipboard().write_text(c.text);
      ASSERT_TRUE(f.t.key(f.window(), "ctrl-v"));
    } else {
      f.t.type_text(f.window(), c.text);
    }
    EXPECT_EQ(f.field(c.field).text(), c.expected);
    EXPECT_EQ(f.field(c.field).selected_range(), (ByteRange{c.caret, c.caret}));
    // Every keystroke and every paste replaces text, so each reports a change, also when
    // nothing got in.
    const std::size_t presses = c.how == InsertCase::paste ? 1 : char_count(c.text);
    // Typing "x中" into the phone field gives two events with the text still "138"; counting bytes
    // would wrongly expect four.
    EXPECT_EQ(f.events(c.field), std::vector<E>(presses, E::Changed));
    EXPECT_TRUE(offsets_on_boundaries(f.field(c.field)));
  }
}

TEST(TextInputClipboard, CopyAndCutTakeTheSelectionAndLeaveAnEmptyOneAlone) {
  HeadlessForm f = one_field();
  f.prepare(0, "a中😀b", 4, 4);
  f.t.clipboard().write_text("kept");
  // Counting writes as well as comparing the content also catches a write that happens to store
  // the same text again.
  const std::size_t writes = f.t.clipboard().writes();
  for (const char* key : {"ctrl-c", "ctrl-x"}) {
    ASSERT_TRUE(f.t.key(f.window(), key));
    EXPECT_EQ(f.t.clipboard().writes(), writes) << key;
    EXPECT_EQ(f.t.clipboard().read_text(), "kept") << key;
    EXPECT_TRUE(f.events().empty()) << key;
  }
  EXPECT_EQ(f.field().text(), "a中😀b");

  f.prepare(0, "a中😀b", 1, 8);
  ASSERT_TRUE(f.t.key(f.window(), "ctrl-c"));
  EXPECT_EQ(f.t.clipboard().read_text(), "中😀");
  EXPECT_EQ(f.field().text(), "a中😀b");
  EXPECT_TRUE(f.events().empty());

  // The same range selected backwards must give the text in reading order, not depend on which end
  // is the caret.
  f.prepare(0, "a中😀b", 8, 1);
  ASSERT_TRUE(f.t.key(f.window(), "ctrl-x"));
  EXPECT_EQ(f.t.clipboard().read_text(), "中😀");
  EXPECT_EQ(f.field().text(), "ab");
  EXPECT_EQ(f.field().selected_range(), (ByteRange{1, 1}));
  EXPECT_EQ(f.events(), std::vector<E>{E::Changed});

  // A clipboard holding no text (nothing, or a picture) pastes nothing.
  f.clear_events();
  // Here no event is expected, unlike a paste whose characters are all filtered out, which still
  // counts as a replacement.
  f.t.clipboard().clear();
  ASSERT_TRUE(f.t.key(f.window(), "ctrl-v"));
  EXPECT_EQ(f.field().text(), "ab");
  EXPECT_TRUE(f.events().empty());
  f.t.clipboard().write_text("中😀");
  ASSERT_TRUE(f.t.key(f.window(), "ctrl-v"));
  EXPECT_EQ(f.field().text(), "a中😀b");
  // Pasted at byte 1, the three-byte and the four-byte character move the caret to 1 + 3 + 4 = 8.
  EXPECT_EQ(f.field().selected_range(), (ByteRange{8, 8}));
}

TEST(TextInputClipboard, AMaskedFieldKeepsItsTextOffTheClipboard) {
  HeadlessForm f = one_field();
  f.edit(0, [](TextInput& t, auto& cx) { t.set_masked(true, cx); });
  f.prepare(0, "secret", 0, 6);
  f.t.clipboard().write_text("kept");
  // Cut must do nothing at all here: deleting the text without having copied it would lose it.
  for (const char* key : {"ctrl-c", "ctrl-x"}) ASSERT_TRUE(f.t.key(f.window(), key));
  EXPECT_EQ(f.t.clipboard().read_text(), "kept");
  EXPECT_EQ(f.field().text(), "secret");
  // Masking restricts only what leaves the field. The paste replaces the whole secret, which also
  // shows that the selection 0 to 6 survived both keys.
  ASSERT_TRUE(f.t.key(f.window(), "ctrl-v"));
  EXPECT_EQ(f.field().text(), "kept");
}

TEST(TextInputContent, SetTextFiltersCapsAndLeavesTheBlinkClock) {
  HeadlessForm f = phone_and_code();
  f.prepare(0, "", 0, 0);
  // Leaves "13" marked as a composition, so that set_text has one to clear.
  f.edit(0, [&](TextInput& t, auto& cx) {
    t.replace_and_mark_text_in_range(std::nullopt, "13", std::nullopt, f.window(), cx);
  });
  ASSERT_TRUE(f.field().marked_range());
  f.t.advance(300ms);
  const ui::Instant before = f.field().last_activity();
  // Drops the event the composition reported, leaving only the one from set_text to be counted.
  f.clear_events();
  f.edit(0, [](TextInput& t, auto& cx) { t.set_text("12ab34", cx); });
  EXPECT_EQ(f.field().text(), "1234");
  EXPECT_EQ(f.field().selected_range(), (ByteRange{4, 4}));
  EXPECT_FALSE(f.field().marked_range());
  // Replacing the content from the program is not user activity, so the caret's blink phase is not
  // restarted, in contrast to typing.
  EXPECT_EQ(f.field().last_activity(), before);
  EXPECT_EQ(f.events(), std::vector<E>{E::Changed});

  // Of the fifteen digits the first eleven are kept; the excess is cut off rather than the whole
  // text being refused.
  f.edit(0, [](TextInput& t, auto& cx) { t.set_text("138001380001234", cx); });
  EXPECT_EQ(f.field().text(), "13800138000");
  // Emptying the code field, as the login view does, still reports the change.
  f.edit(1, [](TextInput& t, auto& cx) { t.set_text("", cx); });
  EXPECT_EQ(f.events(1), std::vector<E>{E::Changed});
}

TEST(TextInputContent, FocusAtEndPutsTheCaretAfterTheLastCharacter) {
  HeadlessForm f = phone_and_code();
  // Puts the caret at the start, so that the later end position can only come from focus_at_end.
  f.edit(1, [](TextInput& t, auto& cx) {
    t.set_text("中文", cx);
    t.move_to(0, cx);
  });
  f.t.advance(700ms);
  f.edit(1, [&](TextInput& t, auto& cx) { t.focus_at_end(f.window(), cx); });
  EXPECT_EQ(f.t.focused(f.window()), "row1/code-input");
  // Two characters of three bytes each put the end at byte 6.
  EXPECT_EQ(f.field(1).selected_range(), (ByteRange{6, 6}));
  // Focusing restarts the blink clock, which the 700 ms step above makes visible.
  EXPECT_EQ(f.field(1).last_activity(), f.app().now());
  // Tab order: the phone field is stop 1, the code field stop 2.
  f.window().focus_previous();
  EXPECT_EQ(f.t.focused(f.window()), "row0/phone-input");
}

}  // namespace
}  // namespace vantorel::text_input
