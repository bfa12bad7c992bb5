// The field's element: its container with the key context and handlers, the text element that
// shapes and paints the content, the selection and the caret, the caret's blink, and the
// registration as the window's input handler.
#include "text_input/text_input.h"

#include "ui/app.h"
#include "ui/paint.h"
#include "ui/styled_canvas.h"
#include "ui/text_system.h"
#include "widgets/colors.h"
#include "widgets/palette.h"

#include <memory>

namespace vantorel::text_input {

namespace {

constexpr float kCaretWidth = 1.5f;
constexpr std::string_view kMaskDot = "\u2022";

ui::Hsla placeholder_color() { return widgets::hex_color(widgets::TEXT_MUTED); }
ui::Hsla caret_color() { return widgets::hex_color(widgets::INK); }
ui::Hsla selection_color() { return widgets::hex_color(widgets::ACCENT).opacity(0.25f); }

// The element that draws the field's text, between the prepaint that shapes it and the paint.
ui::Element text_element(const ui::WeakEntity<TextInput>& field, const ui::FocusHandle& focus) {
  auto frame = std::make_shared<std::optional<TextInputFrame>>();
  return ui::styled_canvas(
             [field, focus, frame](const ui::Bounds& bounds, const ui::Style& style,
                                   ui::Window& window) {
               field.update(window.app(), [&](TextInput& t, ui::Context<TextInput>& cx) {
                 *frame = t.prepaint(bounds, style, window, cx);
               });
               window.handle_input(focus, ui::element_input_handler(bounds, field));
             },
             [frame](ui::PaintContext& cx, const ui::Bounds& bounds) {
               if (!*frame) return;
               const TextInputFrame& f = **frame;
               // The selection lies under the text, the caret over it.
               if (f.selection) cx.fill_rect(*f.selection, selection_color());
               f.line.paint(cx, bounds.origin);
               if (f.caret && f.caret_visible) cx.fill_rect(*f.caret, caret_color());
             })
      .w_full()
      .h(kLineHeight);
}

}  // namespace

ui::Element TextInput::render(ui::Window&, ui::Context<TextInput>& cx) {
  auto on =
      [&cx]<class A>(void (TextInput::*handler)(const A&, ui::Window&, ui::Context<TextInput>&)) {
        return cx.listener(
            [handler](TextInput& t, const A& action, ui::EventContext& ecx,
                      ui::Context<TextInput>& c) { (t.*handler)(action, ecx.window, c); });
      };
  return ui::div()
      .id(element_id_)
      .flex_1()
      .min_w_0()
      .key_context(std::string(kKeyContext))
      .track_focus(focus_handle_)
      .cursor(ui::CursorStyle::ibeam)
      .on_action<Backspace>(on(&TextInput::backspace))
      .on_action<Delete>(on(&TextInput::delete_forward))
      .on_action<Left>(on(&TextInput::left))
      .on_action<Right>(on(&TextInput::right))
      .on_action<SelectLeft>(on(&TextInput::select_left))
      .on_action<SelectRight>(on(&TextInput::select_right))
      .on_action<SelectAll>(on(&TextInput::select_all))
      .on_action<Home>(on(&TextInput::home))
      .on_action<End>(on(&TextInput::end))
      .on_action<SelectHome>(on(&TextInput::select_home))
      .on_action<SelectEnd>(on(&TextInput::select_end))
      .on_action<Paste>(on(&TextInput::paste))
      .on_action<Cut>(on(&TextInput::cut))
      .on_action<Copy>(on(&TextInput::copy))
      .on_action<Submit>(on(&TextInput::submit))
      .on_mouse_down(ui::MouseButton::left,
                     cx.listener([](TextInput& t, const ui::MouseDownEvent& e,
                                    ui::EventContext& ecx, ui::Context<TextInput>& c) {
                       t.on_mouse_down(e, ecx.window, c);
                       // The press placed the caret: an enclosing row's own press handler (one
                       // that focuses the field with the caret at the end) must not move it.
                       ecx.stop_propagation();
                     }))
      .on_mouse_up(ui::MouseButton::left,
                   cx.listener([](TextInput& t, const ui::MouseUpEvent& e, ui::EventContext& ecx,
                                  ui::Context<TextInput>& c) { t.on_mouse_up(e, ecx.window, c); }))
      .on_mouse_up_out(
          ui::MouseButton::left,
          cx.listener([](TextInput& t, const ui::MouseUpEvent& e, ui::EventContext& ecx,
                         ui::Context<TextInput>& c) { t.on_mouse_up(e, ecx.window, c); }))
      .on_mouse_move(
          cx.listener([](TextInput& t, const ui::MouseMoveEvent& e, ui::EventContext& ecx,
                         ui::Context<TextInput>& c) { t.on_mouse_move(e, ecx.window, c); }))
      .line_height_px(kLineHeight)
      .child(text_element(cx.weak_entity(), focus_handle_));
}

TextInputFrame TextInput::prepaint(const ui::Bounds& bounds, const ui::Style& style,
                                   ui::Window& window, ui::Context<TextInput>& cx) {
  ui::App& app = cx.app();
  const bool empty = content_.empty();

  // The display text: the placeholder while empty, a dot per character while masked. `shown`
  // maps an offset into the content onto the display text.
  std::string display;
  if (empty) {
    display = placeholder_;
  } else if (masked_) {
    for (std::size_t n = char_count(content_); n > 0; --n) display += kMaskDot;
  } else {
    display = content_;
  }
  auto shown = [&](std::size_t offset) {
    return masked_ ? char_count(content_, 0, offset) * kMaskDot.size() : offset;
  };
  const ui::Hsla color = empty ? placeholder_color() : style.text.color;
  std::vector<ui::TextRun> runs;
  if (marked_range_ && !empty) {
    const std::size_t start = shown(marked_range_->start), end = shown(marked_range_->end);
    runs.push_back({start, color, std::nullopt});
    runs.push_back({end - start, color, ui::UnderlineStyle{1, std::nullopt}});
    runs.push_back({display.size() - end, color, std::nullopt});
    std::erase_if(runs, [](const ui::TextRun& r) { return r.len == 0; });
  } else {
    runs.push_back({display.size(), color, std::nullopt});
  }

  TextInputFrame frame;
  frame.line = ui::shape_line(app.text_system(), std::move(display), style.text, std::move(runs));

  // Where each character of the content stands: the display glyphs, named by content offsets.
  LineLayout layout;
  layout.width = frame.line.width();
  if (!empty) {
    layout.text = content_;
    const std::vector<ui::ShapedGlyph>& glyphs = frame.line.glyphs();
    if (!masked_) {
      layout.glyphs = glyphs;
    } else {
      layout.glyphs.reserve(glyphs.size());
      std::size_t i = 0;
      for (std::size_t pos = 0; pos < content_.size() && i < glyphs.size();
           pos = text_input::next_boundary(content_, pos), ++i)
        layout.glyphs.push_back({pos, glyphs[i].x});
    }
  }

  if (!empty && !selected_range_.empty()) {
    const float x0 = x_for_index(layout, selected_range_.start);
    const float x1 = x_for_index(layout, selected_range_.end);
    frame.selection = ui::Bounds{{bounds.left() + x0, bounds.top()}, {x1 - x0, bounds.size.height}};
  } else {
    const float x = empty ? 0 : x_for_index(layout, cursor_offset());
    frame.caret = ui::Bounds{{bounds.left() + x, bounds.top() + 1},
                             {kCaretWidth, std::max(0.f, bounds.size.height - 2)}};
  }

  const bool focused = focus_handle_.is_focused(window);
  const auto phase = (app.now() - last_activity_) / kBlinkInterval;
  frame.caret_visible = focused && phase % 2 == 0;
  keep_blinking(focused, cx);

  if (empty)
    last_layout_.reset();
  else
    last_layout_ = std::move(layout);
  last_bounds_ = bounds;
  return frame;
}

void TextInput::keep_blinking(bool focused, ui::Context<TextInput>& cx) {
  ui::App& app = cx.app();
  if (!focused) {
    // An unfocused field shows no caret, so nothing needs to wake up for it.
    if (blink_timer_) app.cancel_timer(blink_timer_);
    blink_timer_ = 0;
    return;
  }
  // The next change of phase, counted from the last caret activity.
  const auto phases = (app.now() - last_activity_) / kBlinkInterval;
  const ui::Instant due = last_activity_ + (phases + 1) * kBlinkInterval;
  if (blink_timer_ && blink_due_ == due) return;
  if (blink_timer_) app.cancel_timer(blink_timer_);
  blink_due_ = due;
  // The timer holds the field weakly: one that fires after the field is gone does nothing.
  blink_timer_ = app.set_timeout(due - app.now(), [&app, field = cx.weak_entity(), due] {
    field.update(app, [&](TextInput& t, ui::Context<TextInput>& c) {
      if (t.blink_due_ == due) t.blink_timer_ = 0;
      c.notify();
    });
  });
}

}  // namespace vantorel::text_input
