#pragma once

#include "ui/geometry.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vantorel::ui {

class App;
class Window;

// A range of UTF-16 code units, start <= end as the handler reports them. Ranges that come from
// the platform may arrive reversed; handlers normalise them before use.
struct Utf16Range {
  std::size_t start = 0;
  std::size_t end = 0;
  std::size_t length() const { return end > start ? end - start : start - end; }
  bool empty() const { return start == end; }
  friend bool operator==(const Utf16Range&, const Utf16Range&) = default;
};

struct Utf16Selection {
  Utf16Range range;
  // True when the caret (the active end) is at the start of the range.
  bool reversed = false;
  friend bool operator==(const Utf16Selection&, const Utf16Selection&) = default;
};

// What the input method may assume about the field (digits only for a phone number field).
struct InputHints {
  bool digits_only = false;
  std::optional<std::size_t> max_length;  // in characters
  friend bool operator==(const InputHints&, const InputHints&) = default;
};

// The text field the platform's input method and typed characters talk to: the eight
// operations, counting in UTF-16 code units, that a focused text field answers. Texts are UTF-8.
// The window holds the handler registered by the focused field's latest frame (see
// `Window::handle_input`); every call happens on the UI thread, outside any entity update.
class InputHandler {
 public:
  virtual ~InputHandler() = default;
  // The text of `range`; `adjusted` receives the range actually used (widened to whole
  // characters, cut at the end of the text).
  virtual std::optional<std::string> text_for_range(Utf16Range range,
                                                    std::optional<Utf16Range>& adjusted,
                                                    Window& window) = 0;
  virtual std::optional<Utf16Selection> selected_text_range(bool ignore_disabled_input,
                                                            Window& window) = 0;
  virtual std::optional<Utf16Range> marked_text_range(Window& window) = 0;
  virtual void unmark_text(Window& window) = 0;
  // Replaces `range` (the marked text, else the selection, when none is given) with `text`.
  virtual void replace_text_in_range(std::optional<Utf16Range> range, std::string_view text,
                                     Window& window) = 0;
  // Replaces like `replace_text_in_range` and marks the new text as the composition;
  // `new_selected` is relative to the new text.
  virtual void replace_and_mark_text_in_range(std::optional<Utf16Range> range,
                                              std::string_view text,
                                              std::optional<Utf16Range> new_selected,
                                              Window& window) = 0;
  // The window rectangle of `range`, or nothing when the field has not been laid out with text.
  virtual std::optional<Bounds> bounds_for_range(Utf16Range range, Window& window) = 0;
  virtual std::optional<std::size_t> character_index_for_point(Point point, Window& window) = 0;

  // The bounds of the field's element in the frame that registered the handler.
  virtual Bounds element_bounds() const = 0;
  virtual InputHints hints(Window&) { return {}; }
};

}  // namespace vantorel::ui
