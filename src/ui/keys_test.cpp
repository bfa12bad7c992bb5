/*
 * Tests the keystroke text format, the translation of Qt key events, the check for typed text,
 * actions with their registry, and the precedence of bindings in a keymap. The keystroke tests are
 * tables that compare a parsed or translated key with its canonical text. The unit actions and
 * Jump below them serve the action and keymap tests, where Jump's number shows which binding a
 * match came from. Nothing here opens a window: the functions are called directly.
 */
#include "ui/keymap.h"
#include "ui/keystroke.h"

#include <gtest/gtest.h>

#include <Qt>

namespace vantorel::ui {
namespace {

// Checks the parsed parts and also the canonical text, which can differ from the input: modifiers
// may be written in another order or under another name, but print in one fixed order.
TEST(Keystroke, ParsesTheKeyMapForms) {
  struct Case {
    const char* text;
    Modifiers modifiers;
    const char* key;
    const char* canonical;
  };
  const Case cases[] = {
      {"tab", {}, "tab", "tab"},
      {"shift-tab", {.shift = true}, "tab", "shift-tab"},
      {"escape", {}, "escape", "escape"},
      {"ctrl-a", {.control = true}, "a", "ctrl-a"},
      // The command key of the platform the key maps were written for is ctrl here.
      {"cmd-v", {.control = true}, "v", "ctrl-v"},
      {"shift-ctrl-home", {.control = true, .shift = true}, "home", "ctrl-shift-home"},
      {"alt-f4", {.alt = true}, "f4", "alt-f4"},
      {"super-space", {.platform = true}, "space", "super-space"},
      {"-", {}, "-", "-"},
      {"ctrl--", {.control = true}, "-", "ctrl--"},
      {"中", {}, "中", "中"},
  };
  for (const Case& c : cases) {
    auto k = Keystroke::parse(c.text);
    ASSERT_TRUE(k) << c.text << ": " << k.error().full_text();
    EXPECT_EQ(k->modifiers, c.modifiers) << c.text;
    EXPECT_EQ(k->key, c.key) << c.text;
    EXPECT_EQ(k->to_string(), c.canonical) << c.text;
  }
}

// The inputs fail for different reasons: an empty text has no key, a space means more than one
// keystroke, "A" and "shift-Tab" have capitals, and "f0" and "f25" lie outside f1 to f24. "ctrl-"
// ends in a dash, so it is not split and fails as an unknown key.
TEST(Keystroke, RefusesWhatIsNoKeystroke) {
  for (const char* text :
       {"", "ctrl-", "hyper-a", "ctrl-k ctrl-s", "A", "shift-Tab", "tabs", "f25", "f0", "ab"}) {
    auto k = Keystroke::parse(text);
    // The message is built only when the expectation fails, that is, when k holds a keystroke, so
    // the dereference is valid.
    EXPECT_FALSE(k) << "\"" << text << "\" parsed as " << k->to_string();
    if (!k) {
      // The error has to quote the refused text, so that a user can find it in a key map.
      EXPECT_NE(k.error().full_text().find(text), std::string::npos);
    }
  }
}

TEST(Keystroke, FromQtKeyEvents) {
  struct Case {
    int key;
    int modifiers;
    // Empty for keys that give no keystroke, such as a modifier pressed alone.
    std::optional<std::string> expected;
  };
  // Several Qt keys share one name: Return and the keypad's Enter both give "enter", and the
  // keypad modifier leaves no trace. Backtab gives shift even when Qt's modifiers lack it.
  const Case cases[] = {
      {Qt::Key_Tab, 0, "tab"},
      // Qt reports Shift+Tab as a key of its own.
      {Qt::Key_Backtab, Qt::ShiftModifier, "shift-tab"},
      {Qt::Key_Backtab, 0, "shift-tab"},
      {Qt::Key_Return, 0, "enter"},
      {Qt::Key_Enter, Qt::KeypadModifier, "enter"},
      {Qt::Key_A, Qt::ControlModifier, "ctrl-a"},
      {Qt::Key_A, Qt::ShiftModifier, "shift-a"},
      {Qt::Key_Left, Qt::ShiftModifier, "shift-left"},
      {Qt::Key_Home, 0, "home"},
      {Qt::Key_Backspace, 0, "backspace"},
      {Qt::Key_Delete, 0, "delete"},
      {Qt::Key_Escape, 0, "escape"},
      {Qt::Key_F5, 0, "f5"},
      {Qt::Key_Space, 0, "space"},
      {Qt::Key_1, 0, "1"},
      // Shift+1 types '!', which is the "1" key with shift.
      {Qt::Key_Exclam, Qt::ShiftModifier, "shift-1"},
      {Qt::Key_Minus, Qt::ControlModifier, "ctrl--"},
      {Qt::Key_Shift, Qt::ShiftModifier, std::nullopt},
      {Qt::Key_Control, Qt::ControlModifier, std::nullopt},
      {Qt::Key_unknown, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    auto k = keystroke_from_qt(c.key, c.modifiers);
    // Fatal, because the check below dereferences the expected text whenever k has a value.
    ASSERT_EQ(k.has_value(), c.expected.has_value()) << std::hex << c.key;
    if (k) {
      EXPECT_EQ(k->to_string(), *c.expected) << std::hex << c.key;
    }
  }
}

TEST(Keystroke, TypedTextHasNoControlCharacters) {
  EXPECT_TRUE(is_typed_text("a"));
  EXPECT_TRUE(is_typed_text("中"));
  EXPECT_TRUE(is_typed_text("😀"));
  EXPECT_TRUE(is_typed_text(" "));
  // Covers the empty text, controls below 0x20, DEL, and U+0085, whose two UTF-8 bytes are both
  // above the ASCII range and need a check of their own.
  for (const char* t : {"", "\r", "\t", "\b", "\x1b", "\x7f", "\x01", "\xc2\x85"})
    EXPECT_FALSE(is_typed_text(t)) << static_cast<int>(t[0]);
}

VANTOREL_UNIT_ACTION(FocusNext, "console_view::FocusNext");
VANTOREL_UNIT_ACTION(Submit, "text_input::Submit");

// Another type under Jump's name.
VANTOREL_UNIT_ACTION(Impostor, "test::Jump");

// An action with data.
struct Jump : ActionBase<Jump> {
  static constexpr std::string_view action_name = "test::Jump";
  explicit Jump(int t = 0) : to(t) {}
  int to;
  friend bool operator==(const Jump& a, const Jump& b) { return a.to == b.to; }
  // Turns {"to": 7} into Jump(7). The type of the value is checked before the field is looked up,
  // so the number 5 gives "expected an object" and not a missing field.
  static Result<Jump> from_json(const json::Value& v) {
    if (!v.is_object()) return fail("struct Jump: expected an object");
    const json::Value* to = v.find("to");
    if (!to || !to->is_integer()) return fail("struct Jump: missing field `to`");
    return Jump(static_cast<int>(to->as_unsigned()));
  }
};

// Goes through comparison, cloning and building by name. Equality needs the same action type and,
// for an action with data, equal data.
TEST(Action, NamesEqualityClonesAndBuildingFromData) {
  FocusNext next;
  EXPECT_EQ(next.name(), "console_view::FocusNext");
  EXPECT_TRUE(next.equals(FocusNext{}));
  EXPECT_FALSE(next.equals(Submit{}));
  // The clone is held through the base type, yet as<FocusNext>() finds the real type and
  // as<Submit>() gives null.
  auto clone = next.boxed_clone();
  EXPECT_TRUE(clone->equals(next));
  EXPECT_NE(clone->as<FocusNext>(), nullptr);
  EXPECT_EQ(clone->as<Submit>(), nullptr);

  EXPECT_TRUE((Jump{3}).equals(Jump{3}));
  EXPECT_FALSE((Jump{3}).equals(Jump{4}));

  ActionRegistry registry;
  ASSERT_TRUE(registry.add<FocusNext>());
  ASSERT_TRUE(registry.add<FocusNext>()) << "registering the same type again is harmless";
  ASSERT_TRUE(registry.add<Jump>());
  // A unit action ignores its data.
  auto built = registry.build("console_view::FocusNext", json::Value::object({{"x", 1}}));
  ASSERT_TRUE(built);
  EXPECT_TRUE((*built)->equals(FocusNext{}));
  auto jump = registry.build("test::Jump", json::Value::object({{"to", 7}}));
  ASSERT_TRUE(jump) << jump.error().full_text();
  EXPECT_EQ((*jump)->as<Jump>()->to, 7);
  // The data has the wrong type. The registry puts the action's name in front of the message from
  // from_json(), so the error tells which binding data is at fault.
  auto bad = registry.build("test::Jump", json::Value(5));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().full_text(), "action \"test::Jump\": struct Jump: expected an object");
  EXPECT_FALSE(registry.build("test::Nothing", {}));

  // Refused because "test::Jump" already stands for Jump. Accepting it would make the name in a
  // key map ambiguous.
  EXPECT_FALSE(registry.add<Impostor>()) << "one name, two types";
}

TEST(Keymap, DeepestContextFirstThenLaterBindings) {
  Keymap map;
  ASSERT_TRUE(map.add({
      {"tab", Jump{1}},               // global
      {"tab", Jump{2}, "Console"},    // outer context
      {"tab", Jump{3}, "TextInput"},  // inner context
      {"tab", Jump{4}},               // a later global binding
      {"enter", Jump{5}, "TextInput"},
  }));
  // Lists the numbers of the matching actions in order of precedence. It dereferences both the
  // parse result and the cast, so it works only with valid keystrokes and with a map that holds
  // nothing but Jump actions.
  auto tos = [&](std::string_view keystroke, KeyContextPath path) {
    std::vector<int> out;
    for (const Action* a : map.match(*Keystroke::parse(keystroke), path))
      out.push_back(a->as<Jump>()->to);
    return out;
  };
  struct Case {
    const char* keystroke;
    KeyContextPath path;
    std::vector<int> expected;
  };
  // With the path Console, Login, TextInput the depths are 0, 1 and 2, so Jump 3 at depth 2
  // precedes Jump 2 at depth 0. The global bindings follow, the later one first: 4, then 1. With
  // TextInput outside Console the first two change places. A binding whose context is absent from
  // the path drops out, as "enter" does under Console alone.
  const Case cases[] = {
      {"tab", {}, {4, 1}},
      {"tab", {"Console"}, {2, 4, 1}},
      {"tab", {"Console", "Login", "TextInput"}, {3, 2, 4, 1}},
      // A context repeated on the path counts at its deepest place.
      {"tab", {"TextInput", "Console"}, {2, 3, 4, 1}},
      {"enter", {"Console"}, {}},
      {"enter", {"TextInput"}, {5}},
      {"shift-tab", {"TextInput"}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(tos(c.keystroke, c.path), c.expected) << c.keystroke;
  EXPECT_EQ(map.keystrokes_for(Jump{5}).size(), 1u);
}

TEST(Keymap, AMalformedKeystrokeIsReportedAndTheRestBound) {
  Keymap map;
  // The bad entry stands in the middle, which shows that the bindings after it are still added.
  auto added = map.add({{"ctrl-x", Submit{}}, {"ctl-x", Submit{}}, {"enter", Submit{}}});
  ASSERT_FALSE(added);
  EXPECT_NE(added.error().full_text().find("ctl-x"), std::string::npos);
  // "ctrl-x" and "enter" are bound although add() returned an error.
  EXPECT_EQ(map.size(), 2u);
}

}  // namespace
}  // namespace vantorel::ui
