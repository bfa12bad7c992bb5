// The operations through which typed text and the platform's input method read and change the
// field. They count in UTF-16 code units; the field keeps UTF-8 and counts bytes.
#include "text_input/text_input.h"

#include "ui/app.h"

#include <algorithm>

namespace vantorel::text_input {

namespace {

// Translates UTF-16 requests into byte ranges of the content, and answers back into UTF-16. Both
// replacing operations take the same path: choose the target range, filter the text, splice it in,
// derive the selection and mark from what was actually inserted, then report the change and ask
// for a redraw. The position queries rely on the layout and bounds of the last paint and return
// nothing without them.
ui::Utf16Range normalized(ui::Utf16Range r) {
  return {std::min(r.start, r.end), std::max(r.start, r.end)};
}

}  // namespace

ui::Utf16Range TextInput::range_to_utf16(ByteRange range) const {
  return {utf8_to_utf16(content_, range.start), utf8_to_utf16(content_, range.end)};
}

ByteRange TextInput::range_from_utf16(ui::Utf16Range range) const {
  // Ranges from the platform may come reversed.
  const ui::Utf16Range r = normalized(range);
  return {utf16_to_utf8(content_, r.start), utf16_to_utf8(content_, r.end)};
}

std::optional<std::string> TextInput::text_for_range(ui::Utf16Range range,
                                                     std::optional<ui::Utf16Range>& adjusted,
                                                     ui::Window&, ui::Context<TextInput>&) {
  const ByteRange bytes = range_from_utf16(range);
  // Converted back from the bytes really read, so the caller learns the ordered range that the
  // returned text covers.
  adjusted = range_to_utf16(bytes);
  if (!masked_) return content_.substr(bytes.start, bytes.length());
  // A secret stays out of the input method's surrounding text: it reads one dot per unit.
  std::string dots;
  for (std::size_t pos = bytes.start; pos < bytes.end;) {
    const std::optional<char32_t> c = decode_utf8(content_, pos);
    // An emoji takes two UTF-16 units and so gives two dots, which keeps the caller's offsets
    // aligned with the masked text.
    for (std::size_t u = utf16_units(c.value_or(0)); u > 0; --u) dots += "\u2022";
  }
  return dots;
}

std::optional<ui::Utf16Selection> TextInput::selected_text_range(bool, ui::Window&,
                                                                 ui::Context<TextInput>&) {
  // The range itself is ordered, so the flag is what tells which end is the caret.
  return ui::Utf16Selection{range_to_utf16(selected_range_), selection_reversed_};
}

std::optional<ui::Utf16Range> TextInput::marked_text_range(ui::Window&, ui::Context<TextInput>&) {
  if (!marked_range_) return std::nullopt;
  return range_to_utf16(*marked_range_);
}

// Ends the composition but keeps its text and the selection, so no change is reported.
void TextInput::unmark_text(ui::Window&, ui::Context<TextInput>&) { marked_range_.reset(); }

void TextInput::replace_text_in_range(std::optional<ui::Utf16Range> range, std::string_view text,
                                      ui::Window&, ui::Context<TextInput>& cx) {
  const ByteRange target = replacement_range(range);
  // Must run before the splice: the room is worked out from the content that still contains the
  // target range.
  const std::string inserted = filtered_insert(target, text);
  replace_bytes(target, inserted);
  // Uses the filtered length, since `text` may have lost characters. Typing "x" over bytes 1 to 8
  // gives 1 + 1 = 2.
  const std::size_t caret = target.start + inserted.size();
  selected_range_ = {caret, caret};
  marked_range_.reset();
  last_activity_ = cx.app().now();
  cx.emit(TextInputEvent::Changed);
  cx.notify();
}

void TextInput::replace_and_mark_text_in_range(std::optional<ui::Utf16Range> range,
                                               std::string_view text,
                                               std::optional<ui::Utf16Range> new_selected,
                                               ui::Window&, ui::Context<TextInput>& cx) {
  // Without an explicit range the previous composition is the target, so each update replaces the
  // last one instead of adding to it.
  const ByteRange target = replacement_range(range);
  const std::string inserted = filtered_insert(target, text);
  replace_bytes(target, inserted);
  const std::size_t start = target.start;
  // An empty insertion leaves no mark at all rather than an empty one, so marked_text_range
  // reports no composition.
  if (inserted.empty())
    marked_range_.reset();
  else
    marked_range_ = ByteRange{start, start + inserted.size()};
  if (new_selected && !inserted.empty()) {
    // The selection is given within the inserted text, which the filter may have shortened.
    const ui::Utf16Range within = normalized(*new_selected);
    // The offsets are converted against the inserted text and only then shifted by its start. With
    // start 1 and "中😀" inserted, units 1 to 3 become bytes 3 to 7, hence the selection {4, 8}.
    selected_range_ = {start + utf16_to_utf8(inserted, within.start),
                       start + utf16_to_utf8(inserted, within.end)};
  } else if (new_selected) {
    selected_range_ = {start, start};
  } else {
    selected_range_ = {start + inserted.size(), start + inserted.size()};
  }
  cx.emit(TextInputEvent::Changed);
  cx.notify();
}

std::optional<ui::Bounds> TextInput::bounds_for_range(ui::Utf16Range range,
                                                      const ui::Bounds& element, ui::Window&,
                                                      ui::Context<TextInput>&) {
  if (!last_layout_) return std::nullopt;
  const ByteRange bytes = range_from_utf16(range);
  const float x0 = x_for_index(*last_layout_, bytes.start);
  // Keeps the width from becoming negative; an empty range gives a zero-width box at the caret
  // position.
  const float x1 = std::max(x0, x_for_index(*last_layout_, bytes.end));
  return ui::Bounds{{element.left() + x0, element.top()}, {x1 - x0, element.size.height}};
}

std::optional<std::size_t> TextInput::character_index_for_point(ui::Point point, ui::Window&,
                                                                ui::Context<TextInput>&) {
  if (!last_bounds_) return std::nullopt;
  const ui::Bounds& b = *last_bounds_;
  // Points exactly on an edge count as inside.
  if (point.x < b.left() || point.x > b.right() || point.y < b.top() || point.y > b.bottom())
    return std::nullopt;
  if (!last_layout_) return std::nullopt;
  // The layout measures from the element's left edge, while the point is in window coordinates.
  const std::optional<std::size_t> index = index_for_x(*last_layout_, point.x - b.left());
  if (!index) return std::nullopt;
  // Empty content has the single position 0, whatever index the last painted layout yields.
  if (content_.empty()) return 0;
  return utf8_to_utf16(content_, *index);
}

ui::InputHints TextInput::input_hints(ui::Window&, ui::Context<TextInput>&) {
  return {filter_.digits_only, max_chars_};
}

}  // namespace vantorel::text_input
