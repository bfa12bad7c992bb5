// The field behind a real Qt window (Qt's offscreen platform): the input method's events and
// queries arrive as Qt delivers them from ibus or fcitx.
#include "text_input/testing/field_form.h"
#include "ui/testing/input_method_events.h"
#include "ui/testing/qt_input_method.h"

#include <gtest/gtest.h>

#include <memory>

namespace vantorel::text_input {
namespace {

using ui::testing::query_qt_input_method;
using ui::testing::send_qt_input_method_event;

struct QtForm {
  ui::App app{[] {
    ui::AppOptions o;
    o.clipboard = std::make_shared<ui::MemoryClipboard>();
    return o;
  }()};
  std::vector<ui::Entity<TextInput>> fields;
  ui::Entity<testing::FieldForm> form;
  ui::Window* w = nullptr;

  QtForm() {
    EXPECT_TRUE(bind_text_input_keys(app));
    fields = {new_phone_input(app), new_code_input(app)};
    form = testing::make_form(app, fields);
    ui::WindowOptions o;
    o.size = {380, 130};
    auto h = app.open_window(o, [&](ui::Window&, ui::App&) { return form; });
    EXPECT_TRUE(h);
    w = app.window(*h);
    w->set_active(true);
    w->prepare_frame();
  }
  const TextInput& field(std::size_t i) { return fields[i].read(app); }
  void focus(std::size_t i) {
    fields[i].update(app,
                     [&](TextInput& t, ui::Context<TextInput>& cx) { t.focus_at_end(*w, cx); });
    frame();
  }
  // What the platform does after an event: the next frame lays the field out again.
  void frame() {
    app.flush_effects();
    w->prepare_frame();
  }
  void send(const ui::InputMethodEvent& e) {
    ASSERT_TRUE(send_qt_input_method_event(*w, e));
    frame();
  }
  ui::testing::QtInputMethodAnswers ask() { return query_qt_input_method(*w).value(); }
};

using ui::testing::commit;
using ui::testing::preedit;

TEST(TextInputQt, ComposingPinyinPlacesTheCandidatesAndCommitsChinese) {
  QtForm q;
  EXPECT_FALSE(q.ask().enabled) << "no field has the focus";
  q.focus(1);
  EXPECT_TRUE(q.ask().enabled);
  const ui::Bounds b = *q.field(1).last_bounds();
  EXPECT_EQ(q.ask().cursor_rectangle, (ui::Bounds{b.origin, {0, b.size.height}}));

  q.send(preedit("zhong", 5));
  EXPECT_EQ(q.field(1).text(), "zhong");
  EXPECT_EQ(q.field(1).marked_range(), (ByteRange{0, 5}));
  ui::testing::QtInputMethodAnswers composing = q.ask();
  // The candidate window goes under the composition; the surrounding text leaves it out.
  const LineLayout& line = *q.field(1).last_layout();
  EXPECT_EQ(composing.cursor_rectangle,
            (ui::Bounds{{b.left(), b.top()}, {x_for_index(line, 5), b.size.height}}));
  EXPECT_GT(composing.cursor_rectangle.size.width, 0);
  EXPECT_EQ(composing.surrounding, "");
  EXPECT_EQ(composing.cursor_position, 0);

  q.send(preedit("zhongwen", 8));
  EXPECT_EQ(q.field(1).text(), "zhongwen");
  q.send(commit("中文"));
  EXPECT_EQ(q.field(1).text(), "中文");
  EXPECT_FALSE(q.field(1).marked_range());
  ui::testing::QtInputMethodAnswers after = q.ask();
  EXPECT_EQ(after.surrounding, "中文");
  EXPECT_EQ(after.cursor_position, 2);
  EXPECT_EQ(after.anchor_position, 2);
  EXPECT_EQ(after.cursor_rectangle.left(), b.left() + x_for_index(*q.field(1).last_layout(), 6));
  EXPECT_EQ(q.form.read(q.app).events[1].size(), 3u) << "one change per event";
}

TEST(TextInputQt, PositionsAreUtf16UnitsAtTheInputMethodBoundary) {
  QtForm q;
  q.focus(1);
  q.send(commit("中😀"));
  EXPECT_EQ(q.ask().cursor_position, 3) << "the emoji is two units";
  // An input method's correction of the character before the caret: two units back.
  q.send(commit("文", -2, 2));
  EXPECT_EQ(q.field(1).text(), "中文");
  // Selected with the keys: the input method sees the selection and its anchor.
  q.w->dispatch_key_down({*ui::Keystroke::parse("shift-home"), "", false});
  q.frame();
  ui::testing::QtInputMethodAnswers a = q.ask();
  EXPECT_EQ(a.current_selection, "中文");
  EXPECT_EQ(a.cursor_position, 0);
  EXPECT_EQ(a.anchor_position, 2);
  // A composition then replaces the selection.
  q.send(preedit("a", 1));
  EXPECT_EQ(q.field(1).text(), "a");
  EXPECT_EQ(q.field(1).marked_range(), (ByteRange{0, 1}));
  // An empty event ends it and takes its text away.
  q.send(ui::InputMethodEvent{});
  EXPECT_EQ(q.field(1).text(), "");
  EXPECT_FALSE(q.field(1).marked_range());
}

TEST(TextInputQt, ThePhoneFieldAsksForDigitsAndRefusesComposedLetters) {
  QtForm q;
  q.focus(0);
  ui::testing::QtInputMethodAnswers a = q.ask();
  EXPECT_TRUE(a.digits_only);
  EXPECT_EQ(a.maximum_length, 11);
  q.send(commit("138"));
  q.send(preedit("yi", 2));
  EXPECT_EQ(q.field(0).text(), "138");
  EXPECT_FALSE(q.field(0).marked_range());
  q.send(commit("一二3"));
  EXPECT_EQ(q.field(0).text(), "1383");
  q.focus(1);
  EXPECT_FALSE(q.ask().digits_only);
  EXPECT_EQ(q.ask().maximum_length, 16);
}

}  // namespace
}  // namespace vantorel::text_input
