#pragma once

// Test support: text fields in rows styled as the login form's, with every event each field
// sent. Works in the headless test app and in an app with real Qt windows.

#include "text_input/text_input.h"
#include "ui/app.h"
#include "ui/window.h"
#include "widgets/palette.h"

#include <string>
#include <vector>

namespace vantorel::text_input::testing {

struct FieldForm {
  std::vector<ui::Entity<TextInput>> fields;
  std::vector<std::vector<TextInputEvent>> events;  // per field, in the order sent
  std::vector<ui::Subscription> subscriptions;
  std::vector<int> row_presses;  // left-button presses that reached each field's row

  ui::Element render(ui::Window&, ui::Context<FieldForm>& cx) {
    ui::Element column = ui::div().size_full().flex_col().gap(8).p(10).bg(ui::rgb(0xF7F7F5));
    for (std::size_t i = 0; i < fields.size(); ++i) {
      column = std::move(column).child(
          ui::div()
              .id("row", static_cast<long long>(i))
              .h(44)
              .px(12)
              .rounded(9)
              .border_1()
              .border_color(ui::rgb(widgets::BORDER))
              .bg(ui::rgb(widgets::SURFACE))
              .flex_row()
              .items_center()
              .font_family(std::string(widgets::FONT_FAMILY_DIGITS))
              .text_size(widgets::FONT_SIZE_LARGE)
              .text_color(ui::rgb(widgets::INK))
              .on_mouse_down(ui::MouseButton::left,
                             cx.listener([i](FieldForm& f, auto&&...) { ++f.row_presses[i]; }))
              .child(ui::view(fields[i])));
    }
    return column;
  }
};

inline ui::Entity<FieldForm> make_form(ui::App& app, std::vector<ui::Entity<TextInput>> fields) {
  return app.new_entity<FieldForm>([&](ui::Context<FieldForm>& cx) {
    FieldForm form;
    form.events.resize(fields.size());
    form.row_presses.resize(fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i)
      form.subscriptions.push_back(cx.subscribe<TextInputEvent>(
          fields[i], [i](FieldForm& f, const ui::Entity<TextInput>&, const TextInputEvent& e,
                         ui::Context<FieldForm>&) { f.events[i].push_back(e); }));
    form.fields = std::move(fields);
    return form;
  });
}

// A field with any placeholder, limit and filter.
inline ui::Entity<TextInput> make_field(ui::App& app, std::string placeholder,
                                        std::size_t max_chars, CharFilter filter,
                                        int tab_index = 1) {
  return app.new_entity<TextInput>([&](ui::Context<TextInput>& cx) {
    return TextInput(std::move(placeholder), max_chars, std::move(filter), tab_index, cx);
  });
}

}  // namespace vantorel::text_input::testing
