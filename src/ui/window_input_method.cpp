// The text input bridge of a window: the focused field's input handler, typed text and the
// platform input method's events and queries.
#include "ui/qt_window.h"
#include "ui/window.h"

#include <algorithm>

namespace vantorel::ui {

namespace {

// Offsets past the end of a field's text, which handlers cut at its end.
constexpr std::size_t kToTheEnd = std::size_t{1} << 30;

std::size_t utf16_length(std::string_view utf8) {
  std::size_t n = 0;
  for (char ch : utf8) {
    auto c = static_cast<unsigned char>(ch);
    if ((c & 0xC0) == 0x80) continue;
    n += c >= 0xF0 ? 2 : 1;
  }
  return n;
}

Utf16Range normalized(Utf16Range r) { return {std::min(r.start, r.end), std::max(r.start, r.end)}; }

}  // namespace

void Window::handle_input(const FocusHandle& handle, std::unique_ptr<InputHandler> handler) {
  for (auto& r : inputs_) {
    if (r.focus == handle.id()) {
      r.handler = std::move(handler);
      return;
    }
  }
  inputs_.push_back({handle.id(), std::move(handler)});
}

InputHandler* Window::input_handler() {
  if (focused_.expired()) return nullptr;
  for (auto& r : inputs_)
    if (r.focus == focused_.id()) return r.handler.get();
  return nullptr;
}

void Window::dispatch_input_method(const InputMethodEvent& ev) {
  InputHandler* h = input_handler();
  if (!h) return;
  const bool replaces = ev.replacement_start != 0 || ev.replacement_length != 0;
  if (!ev.commit.empty() || replaces) {
    if (replaces) {
      // The replacement counts from the caret in the text without the composition.
      if (h->marked_text_range(*this))
        h->replace_and_mark_text_in_range(std::nullopt, "", std::nullopt, *this);
      std::size_t caret = 0;
      if (auto sel = h->selected_text_range(false, *this)) {
        Utf16Range r = normalized(sel->range);
        caret = sel->reversed ? r.start : r.end;
      }
      long long start = std::max(
          0LL, static_cast<long long>(caret) + static_cast<long long>(ev.replacement_start));
      long long end = start + std::max(0, ev.replacement_length);
      h->replace_text_in_range(
          Utf16Range{static_cast<std::size_t>(start), static_cast<std::size_t>(end)}, ev.commit,
          *this);
    } else {
      h->replace_text_in_range(std::nullopt, ev.commit, *this);
    }
  }
  if (!ev.preedit.empty()) {
    std::optional<Utf16Range> caret;
    if (ev.preedit_cursor) {
      auto c = static_cast<std::size_t>(std::clamp<long long>(
          *ev.preedit_cursor, 0, static_cast<long long>(utf16_length(ev.preedit))));
      caret = Utf16Range{c, c};
    }
    h->replace_and_mark_text_in_range(std::nullopt, ev.preedit, caret, *this);
  } else if (h->marked_text_range(*this)) {
    // An empty composition ends the one in progress and takes its text away.
    h->replace_and_mark_text_in_range(std::nullopt, "", std::nullopt, *this);
  }
}

InputMethodState Window::input_method_state() {
  InputMethodState st;
  InputHandler* h = input_handler();
  if (!h) return st;
  st.enabled = true;
  st.hints = h->hints(*this);
  std::optional<Utf16Range> used;
  std::optional<Bounds> rect;
  if (auto marked = h->marked_text_range(*this)) {
    Utf16Range m = normalized(*marked);
    std::string before = h->text_for_range({0, m.start}, used, *this).value_or("");
    std::string after = h->text_for_range({m.end, kToTheEnd}, used, *this).value_or("");
    st.cursor = st.anchor = utf16_length(before);
    st.surrounding = before + after;
    rect = h->bounds_for_range(m, *this);
  } else {
    st.surrounding = h->text_for_range({0, kToTheEnd}, used, *this).value_or("");
    std::size_t caret = 0;
    if (auto sel = h->selected_text_range(false, *this)) {
      Utf16Range r = normalized(sel->range);
      caret = sel->reversed ? r.start : r.end;
      st.cursor = caret;
      st.anchor = sel->reversed ? r.end : r.start;
      if (!r.empty()) st.selection = h->text_for_range(r, used, *this).value_or("");
    }
    rect = h->bounds_for_range({caret, caret}, *this);
  }
  if (!rect) {
    // Nothing laid out yet (an empty field): the caret stands at the field's start.
    Bounds e = h->element_bounds();
    rect = Bounds{e.origin, {0, e.size.height}};
  }
  st.cursor_rectangle = *rect;
  return st;
}

void Window::finish_composition(FocusId field) {
  for (auto& r : inputs_) {
    if (r.focus != field) continue;
    if (r.handler->marked_text_range(*this)) r.handler->unmark_text(*this);
    break;
  }
  if (qt_) qt_->reset_input_method();
}

void Window::after_frame() {
  if (!qt_) return;
  // The platform's input method learns of a caret that moved or a field that took or lost the
  // focus; it asks nothing while neither happens.
  FocusId field = input_handler() ? focused_.id() : 0;
  InputMethodState st = input_method_state();
  if (field != last_input_focus_) {
    last_input_focus_ = field;
    qt_->input_focus_changed();
  } else if (!last_input_state_ || st != *last_input_state_) {
    qt_->input_state_changed();
  }
  last_input_state_ = std::move(st);
}

}  // namespace vantorel::ui
