#pragma once

// Test support: text fields in a headless window of the test app (virtual clock, memory
// clipboard), with the key bindings of the program.

#include "text_input/testing/field_form.h"
#include "ui/testing/test_app.h"

#include <gtest/gtest.h>
#include <functional>
#include <vector>

namespace vantorel::text_input::testing {

struct HeadlessForm {
  ui::testing::TestApp t;
  std::vector<ui::Entity<TextInput>> fields;
  ui::Entity<FieldForm> form;
  ui::Window* w = nullptr;

  explicit HeadlessForm(std::vector<std::function<ui::Entity<TextInput>(ui::App&)>> makers,
                        ui::Size size = {380, 200}) {
    EXPECT_TRUE(bind_text_input_keys(t.app()));
    for (auto& make : makers) fields.push_back(make(t.app()));
    form = make_form(t.app(), fields);
    w = &t.open_window(size, [&](ui::Window&, ui::App&) { return form; });
    t.activate(*w);
  }

  ui::App& app() { return t.app(); }
  ui::Window& window() { return *w; }
  const TextInput& field(std::size_t i = 0) { return fields[i].read(t.app()); }
  // Runs `f(field, cx)` inside an update of field i, then lets the frame it causes happen.
  template <class F>
  decltype(auto) edit(std::size_t i, F&& f) {
    struct Idle {
      ui::testing::TestApp& t;
      ~Idle() { t.run_until_idle(); }
    } idle{t};
    return fields[i].update(
        t.app(), [&](TextInput& field, ui::Context<TextInput>& cx) { return f(field, cx); });
  }
  const std::vector<TextInputEvent>& events(std::size_t i = 0) {
    t.run_until_idle();
    return form.read(t.app()).events[i];
  }
  void clear_events() {
    form.update(t.app(), [](FieldForm& f, ui::Context<FieldForm>&) {
      for (auto& e : f.events) e.clear();
    });
  }
  // Puts `content` in field i with the selection from `anchor` to `active` (the caret), focused.
  void prepare(std::size_t i, std::string_view content, std::size_t anchor, std::size_t active) {
    edit(i, [&](TextInput& f, ui::Context<TextInput>& cx) {
      f.set_text(content, cx);
      f.focus_at_end(*w, cx);
      f.move_to(anchor, cx);
      f.select_to(active, cx);
    });
    clear_events();
  }
};

// Every offset the field holds lies on a character boundary of valid UTF-8 content.
inline ::testing::AssertionResult offsets_on_boundaries(const TextInput& f) {
  const std::string& s = f.text();
  std::size_t pos = 0;
  while (pos < s.size())
    if (!decode_utf8(s, pos))
      return ::testing::AssertionFailure() << "content is not UTF-8 at byte " << pos - 1;
  auto on_boundary = [&](std::size_t o) { return o <= s.size() && floor_boundary(s, o) == o; };
  const ByteRange sel = f.selected_range();
  if (sel.start > sel.end || !on_boundary(sel.start) || !on_boundary(sel.end))
    return ::testing::AssertionFailure() << "selection " << sel.start << ".." << sel.end;
  if (auto m = f.marked_range();
      m && (m->start > m->end || !on_boundary(m->start) || !on_boundary(m->end)))
    return ::testing::AssertionFailure() << "marked range " << m->start << ".." << m->end;
  return ::testing::AssertionSuccess();
}

}  // namespace vantorel::text_input::testing
