/*
 * Drives a text field through simulated input-method events and checks both what the field ends up
 * holding and what the window reports back to the input method. A fixture opens a window with two
 * fields and focuses the first; the tests then type, feed preedits and commits, and let the app
 * run until idle after moving the focus. They cover composing, replacing text around the caret,
 * following the focus and leaving a composition midway. A last test covers the test clipboard.
 */
#include "ui/testing/input_method_events.h"
#include "ui/testing/test_app.h"
#include "ui/testing/test_field.h"

#include <gtest/gtest.h>

namespace vantorel::ui {
namespace {

using testing::TestField;

using testing::commit;
using testing::preedit;

// Two fields side by side; the first is 200 wide at x 0, the second at x 200.
struct Form {
  Entity<TestField> a, b;
  Element render(Window&, Context<Form>&) {
    return div().id("form").size_full().flex_row().child(view(a)).child(view(b));
  }
};

struct Fixture {
  testing::TestApp t;
  Entity<Form> form;
  Window* w;
  Fixture() {
    w = &t.open_window({400, 40}, [&](Window&, App& app) {
      Form f;
      f.a = app.new_entity_value(TestField{});
      f.b = app.new_entity_value(TestField{});
      form = app.new_entity_value(std::move(f));
      return form;
    });
    // The window talks to the handler registered by the focused field's latest frame, so the focus
    // is set and the app run until idle before any text is sent.
    a().focus.focus(*w);
    t.run_until_idle();
  }
  TestField& a() { return *form.read(t.app()).a.slot()->value; }
  TestField& b() { return *form.read(t.app()).b.slot()->value; }
};

TEST(InputMethod, PreeditShowsInPlaceThenTheCommitReplacesIt) {
  Fixture f;
  f.t.type_text(*f.w, "ab");
  // Drops whatever the typing logged, so that the log compared below holds just the calls made for
  // the composition.
  f.a().log.clear();

  f.t.ime(*f.w, preedit("zhong", 5));
  EXPECT_EQ(f.a().content, "abzhong");
  ASSERT_TRUE(f.a().marked);
  // The field counts in UTF-8 bytes: the composition starts after the 2 bytes of "ab" and its 5
  // bytes end at 7.
  EXPECT_EQ(*f.a().marked, (std::pair<std::size_t, std::size_t>{2, 7}));
  // What the input method is told: the text around the composition, without it, and the
  // composition's place for the candidate window.
  InputMethodState st = f.w->input_method_state();
  EXPECT_TRUE(st.enabled);
  EXPECT_EQ(st.surrounding, "ab");
  EXPECT_EQ(st.cursor, 2u);
  EXPECT_EQ(st.anchor, 2u);
  // Characters are 10 wide here: "ab" puts the composition at x 20, and the 5 letters of "zhong"
  // make it 50 wide.
  EXPECT_EQ(st.cursor_rectangle, (Bounds{{20, 0}, {50, 20}}));

  f.t.ime(*f.w, commit("中"));
  EXPECT_EQ(f.a().content, "ab中");
  EXPECT_FALSE(f.a().marked);
  EXPECT_EQ(f.a().log, (std::vector<std::string>{"mark zhong", "replace 中"}));
  st = f.w->input_method_state();
  EXPECT_EQ(st.surrounding, "ab中");
  // 中 takes 3 bytes in UTF-8, yet the cursor is 3 and not 5, since the reported state does not
  // count in bytes.
  EXPECT_EQ(st.cursor, 3u);
  EXPECT_EQ(st.cursor_rectangle, (Bounds{{30, 0}, {0, 20}})) << "the caret after 中";
}

TEST(InputMethod, EventTable) {
  struct Case {
    const char* name;
    std::string before;  // content typed first (caret at its end)
    std::vector<InputMethodEvent> events;
    std::string content;
    std::optional<std::pair<std::size_t, std::size_t>> marked;
    std::pair<std::size_t, std::size_t> selection;
  };
  // Marks and selections are in bytes, preedit carets in UTF-16 units: in "😀a" caret 2 lies just
  // past the emoji, which is byte 4. Replacement offsets count from the caret: in "abcd" with the
  // caret at 4, offset -2 and length 1 take out "c", so X lands at 2 and the caret ends at 3. With
  // "ab", offset -5 is cut to 0 and the length still removes "a".
  const Case cases[] = {
      {"preedit caret inside the composition",
       "x",
       {preedit("ni hao", 2)},
       "xni hao",
       std::pair<std::size_t, std::size_t>{1, 7},
       {3, 3}},
      {"preedit without a caret puts it at the end",
       "",
       {preedit("pin")},
       "pin",
       std::pair<std::size_t, std::size_t>{0, 3},
       {3, 3}},
      {"an empty preedit ends the composition and takes its text",
       "ab",
       {preedit("zh"), InputMethodEvent{}},
       "ab",
       std::nullopt,
       {2, 2}},
      {"commit and a new preedit in one event",
       "",
       {preedit("a"), commit("啊", 0, 0, "b")},
       "啊b",
       std::pair<std::size_t, std::size_t>{3, 4},
       {4, 4}},
      {"replacement counted from the caret",
       "abcd",
       {commit("X", -2, 1)},
       "abXd",
       std::nullopt,
       {3, 3}},
      {"replacement before the start is cut at 0",
       "ab",
       {commit("Y", -5, 1)},
       "Yb",
       std::nullopt,
       {1, 1}},
      {"deleting surrounding text", "abcd", {commit("", -1, 1)}, "abc", std::nullopt, {3, 3}},
      {"a replacement while composing counts without the composition",
       "abc",
       {preedit("zz"), commit("Q", -1, 1)},
       "abQ",
       std::nullopt,
       {3, 3}},
      {"astral preedit caret in UTF-16 units",
       "",
       {preedit("😀a", 2)},
       "😀a",
       std::pair<std::size_t, std::size_t>{0, 5},
       {4, 4}},
      {"a preedit caret past the end is cut",
       "",
       {preedit("ab", 9)},
       "ab",
       std::pair<std::size_t, std::size_t>{0, 2},
       {2, 2}},
  };
  for (const Case& c : cases) {
    // A new window and form for each case, so no composition or selection carries over.
    Fixture f;
    f.t.type_text(*f.w, c.before);
    for (const auto& e : c.events) f.t.ime(*f.w, e);
    EXPECT_EQ(f.a().content, c.content) << c.name;
    EXPECT_EQ(f.a().marked, c.marked) << c.name;
    EXPECT_EQ(std::make_pair(f.a().sel_start, f.a().sel_end), c.selection) << c.name;
  }
}

TEST(InputMethod, QueriesOfTheFocusedFieldOnly) {
  Fixture f;
  // An empty field has no laid-out text: the caret stands at its left edge.
  InputMethodState st = f.w->input_method_state();
  EXPECT_TRUE(st.enabled);
  EXPECT_EQ(st.cursor_rectangle, (Bounds{{0, 0}, {0, 20}}));
  f.t.type_text(*f.w, "hello");
  f.a().sel_start = 1;
  f.a().sel_end = 4;
  // Reversed makes the start of the selection the active end, so the cursor is 1 and the anchor 4.
  f.a().reversed = true;
  st = f.w->input_method_state();
  EXPECT_EQ(st.selection, "ell");
  EXPECT_EQ(st.cursor, 1u);
  EXPECT_EQ(st.anchor, 4u);

  f.b().hints.digits_only = true;
  f.b().hints.max_length = 11;
  f.b().focus.focus(*f.w);
  f.t.run_until_idle();
  st = f.w->input_method_state();
  EXPECT_TRUE(st.hints.digits_only);
  EXPECT_EQ(st.hints.max_length, 11u);
  EXPECT_EQ(st.cursor_rectangle.origin.x, 200) << "the second field";
  // Typing follows the focus.
  f.t.type_text(*f.w, "1");
  EXPECT_EQ(f.b().content, "1");
  EXPECT_EQ(f.a().content, "hello");

  f.w->blur();
  f.t.run_until_idle();
  EXPECT_FALSE(f.w->input_method_state().enabled);
  f.t.ime(*f.w, commit("lost"));
  EXPECT_EQ(f.b().content, "1");
}

TEST(InputMethod, ACompositionLeftBehindByTheFocusStaysAsTypedText) {
  struct Case {
    const char* name;
    std::function<void(Fixture&)> leave;
  };
  const Case cases[] = {
      {"focus moves to another field", [](Fixture& f) { f.b().focus.focus(*f.w); }},
      {"the window loses the activation",
       [](Fixture& f) {
         auto other = f.t.app().open_window(
             WindowOptions{}, [](Window&, App& app) { return app.new_entity_value(TestField{}); });
         ASSERT_TRUE(other);
         EXPECT_FALSE(f.w->is_active());
       }},
      // The field's own update moves the focus: the composition ends after it.
      {"the field itself moves the focus",
       [](Fixture& f) {
         // The focus moves while the field is being updated. Handler calls have to stay outside
         // entity updates, so the unmark can reach the field only once this update has returned.
         f.form.read(f.t.app()).a.update(
             f.t.app(), [&](TestField&, Context<TestField>&) { f.b().focus.focus(*f.w); });
       }},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.t.ime(*f.w, preedit("zh"));
    ASSERT_TRUE(f.a().marked);
    c.leave(f);
    f.t.run_until_idle();
    EXPECT_FALSE(f.a().marked) << c.name;
    EXPECT_EQ(f.a().content, "zh") << c.name;
    // The text stays because the mark is dropped, not because a commit writes it again.
    EXPECT_EQ(f.a().log.back(), "unmark") << c.name;
  }
}

TEST(Clipboard, TheTestClipboardHoldsTextOrNothing) {
  testing::TestApp t;
  Clipboard& board = t.app().clipboard();
  EXPECT_EQ(board.read_text(), std::nullopt);
  board.write_text("138-0013-8000");
  EXPECT_EQ(board.read_text(), "138-0013-8000");
  // One `write_text` so far; the reads do not count.
  EXPECT_EQ(t.clipboard().writes(), 1u);
  t.clipboard().clear();
  EXPECT_EQ(board.read_text(), std::nullopt);
  board.write_text("");
  EXPECT_EQ(board.read_text(), std::string());
}

}  // namespace
}  // namespace vantorel::ui
