// The field's content, selection and editing: the primitives, the 15 actions, the clipboard, the
// mouse and whole-content changes.
#include "text_input/text_input.h"

#include "ui/app.h"

#include <algorithm>

namespace vantorel::text_input {

// Only U+0030 to U+0039 pass; full-width and other Unicode digits are refused.
CharFilter CharFilter::ascii_digits() {
  return {[](char32_t c) { return c >= U'0' && c <= U'9'; }, true};
}

CharFilter CharFilter::no_control_characters() {
  // Refuses the control ranges on both sides of printable ASCII, so tabs and line breaks drop out:
  // "a\nb" is taken in as "ab".
  return {[](char32_t c) { return !(c <= 0x1F || (c >= 0x7F && c <= 0x9F)); }, false};
}

TextInput::TextInput(std::string placeholder, std::size_t max_chars, CharFilter filter,
                     int tab_index, ui::Context<TextInput>& cx)
    : placeholder_(std::move(placeholder)),
      focus_handle_(ui::FocusHandle().tab_index(tab_index).tab_stop(true)),
      last_activity_(cx.app().now()),
      filter_(std::move(filter)),
      max_chars_(max_chars) {}

// ---- primitives

std::size_t TextInput::cursor_offset() const {
  // The range is stored with start <= end, and the flag tells which end is the caret: {2, 5} has
  // it at 5, or at 2 when reversed.
  return selection_reversed_ ? selected_range_.start : selected_range_.end;
}

std::size_t TextInput::previous_boundary(std::size_t offset) const {
  return text_input::previous_boundary(content_, offset);
}

std::size_t TextInput::next_boundary(std::size_t offset) const {
  return text_input::next_boundary(content_, offset);
}

// Caret and selection changes pass through here. set_text and set_masked notify by themselves and
// leave the activity time as it was.
void TextInput::touch(ui::Context<TextInput>& cx) {
  last_activity_ = cx.app().now();
  cx.notify();
}

void TextInput::move_to(std::size_t offset, ui::Context<TextInput>& cx) {
  offset = floor_boundary(content_, offset);
  // The reversed flag can stay as it is: both ends of an empty range are the caret, and select_to
  // turns the flag when the direction requires it.
  selected_range_ = {offset, offset};
  touch(cx);
}

void TextInput::select_to(std::size_t offset, ui::Context<TextInput>& cx) {
  offset = floor_boundary(content_, offset);
  if (selection_reversed_)
    selected_range_.start = offset;
  else
    selected_range_.end = offset;
  // The caret has crossed the anchor. From {2, 5} with the caret at 5, select_to(1) gives {2, 1},
  // which becomes {1, 2} reversed: the anchor stays at 2 and the caret is at 1.
  if (selected_range_.end < selected_range_.start) {
    std::swap(selected_range_.start, selected_range_.end);
    selection_reversed_ = !selection_reversed_;
  }
  touch(cx);
}

// Returns the part of `text` that may replace `range`, without changing the field. Characters
// about to be replaced free their room: with a limit of 11, a full field and 3 characters
// selected, kept is 8 and 3 new ones fit.
std::string TextInput::filtered_insert(ByteRange range, std::string_view text) const {
  const std::size_t current = char_count(content_);
  const std::size_t replaced = char_count(content_, range.start, range.end);
  const std::size_t kept = current - replaced;
  // The comparison keeps the unsigned subtraction from wrapping when the kept text is already over
  // the limit.
  const std::size_t allowed = max_chars_ > kept ? max_chars_ - kept : 0;
  std::string out;
  std::size_t accepted = 0;
  for (std::size_t pos = 0; pos < text.size() && accepted < allowed;) {
    // Bytes that are not UTF-8 are no characters at all: they never reach the content.
    const std::optional<char32_t> c = decode_utf8(text, pos);
    // A refused character doesn't use up the allowance, and a filter without a function refuses
    // everything. decode_utf8 has to move pos on even when it fails, or the loop would not end.
    if (!c || !filter_.accepts || !filter_.accepts(*c)) continue;
    append_utf8(out, *c);
    ++accepted;
  }
  return out;
}

// Changes the content alone. The range must lie on character boundaries, and the caller has to
// bring the selection and the marked range into line afterwards.
void TextInput::replace_bytes(ByteRange range, std::string_view inserted) {
  content_.replace(range.start, range.length(), inserted);
}

// An explicit range wins, then the marked text, then the selection. Explicit ranges count UTF-16
// units and are converted to the byte offsets used everywhere else here.
ByteRange TextInput::replacement_range(std::optional<ui::Utf16Range> range) const {
  if (range) return range_from_utf16(*range);
  if (marked_range_) return *marked_range_;
  return selected_range_;
}

std::string TextInput::selected_text() const {
  return content_.substr(selected_range_.start, selected_range_.length());
}

std::size_t TextInput::index_for_mouse_position(ui::Point position) const {
  // Without a painted layout there is nothing to measure against, so the position counts as the
  // start.
  if (content_.empty() || !last_bounds_ || !last_layout_) return 0;
  const float left = last_bounds_->left();
  std::size_t index;
  if (position.x < left)
    index = 0;
  else if (position.x > left + last_bounds_->size.width)
    index = content_.size();
  else
    index = closest_index_for_x(*last_layout_, position.x - left);
  // The layout is the last paint's: an edit since then may have shortened the content or moved
  // its character boundaries, so the index is brought back onto the content as it is now.
  return floor_boundary(content_, index);
}

// ---- whole content and focus

void TextInput::set_text(std::string_view text, ui::Context<TextInput>& cx) {
  // `text` must not be a view into content_, which is emptied before the text is read. The limit
  // then applies to the new text alone.
  content_.clear();
  std::size_t accepted = 0;
  for (std::size_t pos = 0; pos < text.size() && accepted < max_chars_;) {
    const std::optional<char32_t> c = decode_utf8(text, pos);
    if (!c || !filter_.accepts || !filter_.accepts(*c)) continue;
    append_utf8(content_, *c);
    ++accepted;
  }
  // The old offsets belong to the replaced content, so the caret goes to the end and the marked
  // range is dropped. Changed is sent even when the content turns out the same.
  selected_range_ = {content_.size(), content_.size()};
  marked_range_.reset();
  cx.emit(TextInputEvent::Changed);
  cx.notify();
}

void TextInput::focus_at_end(ui::Window& window, ui::Context<TextInput>& cx) {
  focus_handle_.focus(window);
  selected_range_ = {content_.size(), content_.size()};
  touch(cx);
}

void TextInput::set_masked(bool masked, ui::Context<TextInput>& cx) {
  if (masked_ == masked) return;
  masked_ = masked;
  cx.notify();
}

// ---- actions

void TextInput::backspace(const Backspace&, ui::Window& window, ui::Context<TextInput>& cx) {
  // An empty selection is first stretched over the character before the caret, so both cases end
  // in the same replacement.
  if (selected_range_.empty()) select_to(previous_boundary(cursor_offset()), cx);
  replace_text_in_range(std::nullopt, "", window, cx);
}

void TextInput::delete_forward(const Delete&, ui::Window& window, ui::Context<TextInput>& cx) {
  if (selected_range_.empty()) select_to(next_boundary(cursor_offset()), cx);
  replace_text_in_range(std::nullopt, "", window, cx);
}

// With a selection, the caret goes to its left edge and no further: {2, 5} gives 2, whichever end
// the caret was on.
void TextInput::left(const Left&, ui::Window&, ui::Context<TextInput>& cx) {
  if (selected_range_.empty())
    move_to(previous_boundary(cursor_offset()), cx);
  else
    move_to(selected_range_.start, cx);
}

void TextInput::right(const Right&, ui::Window&, ui::Context<TextInput>& cx) {
  if (selected_range_.empty())
    move_to(next_boundary(cursor_offset()), cx);
  else
    move_to(selected_range_.end, cx);
}

// Moves the caret end while the anchor stays, so the selection grows or shrinks depending on which
// side the caret is.
void TextInput::select_left(const SelectLeft&, ui::Window&, ui::Context<TextInput>& cx) {
  select_to(previous_boundary(cursor_offset()), cx);
}

void TextInput::select_right(const SelectRight&, ui::Window&, ui::Context<TextInput>& cx) {
  select_to(next_boundary(cursor_offset()), cx);
}

void TextInput::select_all(const SelectAll&, ui::Window&, ui::Context<TextInput>& cx) {
  // This puts the anchor at 0; without it, select_to would extend from the old anchor and could
  // miss the text before it.
  move_to(0, cx);
  select_to(content_.size(), cx);
}

void TextInput::home(const Home&, ui::Window&, ui::Context<TextInput>& cx) { move_to(0, cx); }

void TextInput::end(const End&, ui::Window&, ui::Context<TextInput>& cx) {
  move_to(content_.size(), cx);
}

void TextInput::select_home(const SelectHome&, ui::Window&, ui::Context<TextInput>& cx) {
  select_to(0, cx);
}

void TextInput::select_end(const SelectEnd&, ui::Window&, ui::Context<TextInput>& cx) {
  select_to(content_.size(), cx);
}

void TextInput::paste(const Paste&, ui::Window& window, ui::Context<TextInput>& cx) {
  std::optional<std::string> text = cx.app().clipboard().read_text();
  // With no text on the clipboard, the selection is left alone.
  if (!text) return;
  replace_text_in_range(std::nullopt, *text, window, cx);
}

void TextInput::cut(const Cut&, ui::Window& window, ui::Context<TextInput>& cx) {
  // Masked content must not reach the clipboard, and a refused cut deletes nothing either.
  if (selected_range_.empty() || masked_) return;
  // The copy comes first, because the replacement removes the text that selected_text reads.
  cx.app().clipboard().write_text(selected_text());
  replace_text_in_range(std::nullopt, "", window, cx);
}

void TextInput::copy(const Copy&, ui::Window&, ui::Context<TextInput>& cx) {
  if (selected_range_.empty() || masked_) return;
  cx.app().clipboard().write_text(selected_text());
}

// Reports the request to listeners; the content and selection stay as they are.
void TextInput::submit(const Submit&, ui::Window&, ui::Context<TextInput>& cx) {
  cx.emit(TextInputEvent::Submitted);
}

// ---- mouse

void TextInput::on_mouse_down(const ui::MouseDownEvent& event, ui::Window& window,
                              ui::Context<TextInput>& cx) {
  focus_handle_.focus(window);
  // A triple click selects everything, and so does a double click where words must not show.
  if (event.click_count >= 3 || (event.click_count == 2 && masked_)) {
    move_to(0, cx);
    select_to(content_.size(), cx);
    // Returning before is_selecting_ is set keeps a small drag after the click from changing the
    // selection.
    return;
  }
  if (event.click_count == 2) {
    // The word under the pointer: the character whose box holds it, else the last one.
    std::size_t at = content_.size();
    // index_for_x gives the character under the pointer; the closest boundary would give the
    // following one for a click on a character's right half.
    if (last_layout_ && last_bounds_ && event.position.x >= last_bounds_->left())
      at = index_for_x(*last_layout_, event.position.x - last_bounds_->left())
               .value_or(content_.size());
    else if (last_bounds_ && event.position.x < last_bounds_->left())
      at = 0;
    const ByteRange word = word_range_at(content_, at);
    move_to(word.start, cx);
    select_to(word.end, cx);
    return;
  }
  is_selecting_ = true;
  // Shift keeps the anchor and extends to the pointer; a plain press sets a new anchor for the
  // drag.
  if (event.modifiers.shift)
    select_to(index_for_mouse_position(event.position), cx);
  else
    move_to(index_for_mouse_position(event.position), cx);
}

void TextInput::on_mouse_move(const ui::MouseMoveEvent& event, ui::Window&,
                              ui::Context<TextInput>& cx) {
  // Moves without a press are ignored. Dragging beyond the left or right edge selects up to the
  // start or end of the content.
  if (is_selecting_) select_to(index_for_mouse_position(event.position), cx);
}

void TextInput::on_mouse_up(const ui::MouseUpEvent&, ui::Window&, ui::Context<TextInput>&) {
  is_selecting_ = false;
}

// ---- the program's two fields

ui::Entity<TextInput> new_phone_input(ui::App& app) {
  return app.new_entity<TextInput>([](ui::Context<TextInput>& cx) {
    // The limit counts accepted characters, so separators in a pasted number are filtered out
    // without taking room from its digits.
    TextInput field("输入 11 位手机号", 11, CharFilter::ascii_digits(), 1, cx);
    field.set_element_id("phone-input");
    return field;
  });
}

ui::Entity<TextInput> new_code_input(ui::App& app) {
  return app.new_entity<TextInput>([](ui::Context<TextInput>& cx) {
    // Tab index 2 puts this field after the phone field. Letters are allowed as well as digits.
    TextInput field("输入验证码", 16, CharFilter::no_control_characters(), 2, cx);
    field.set_element_id("code-input");
    return field;
  });
}

}  // namespace vantorel::text_input
