#pragma once

#include "text_input/actions.h"
#include "text_input/line_layout.h"
#include "text_input/utf8.h"
#include "ui/clock.h"
#include "ui/element.h"
#include "ui/focus.h"
#include "ui/input_handler.h"
#include "ui/window.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vantorel::text_input {

// What a field tells its owner: after every replacement of its text (also one that left the
// text as it was), and when Enter was pressed in it.
enum class TextInputEvent : std::uint8_t { Changed = 0, Submitted = 1 };

// The characters a field takes. `digits_only` is told to the input method, which may then offer
// a number pad; `accepts` is what decides.
struct CharFilter {
  std::function<bool(char32_t)> accepts;
  bool digits_only = false;

  // The ASCII digits 0 to 9.
  static CharFilter ascii_digits();
  // Everything but the control characters (U+0000 to U+001F and U+007F to U+009F).
  static CharFilter no_control_characters();
};

// The field's look and timing.
inline constexpr float kLineHeight = 22;
inline constexpr std::chrono::milliseconds kBlinkInterval{530};

// What the field's element draws in one frame: the shaped display text, and either the
// selection or the caret (with whether the caret is in its visible phase).
struct TextInputFrame {
  ui::ShapedLine line;
  std::optional<ui::Bounds> selection;
  std::optional<ui::Bounds> caret;
  bool caret_visible = false;
};

// A single-line text field: its UTF-8 content, the selection and the input method's
// composition, edited by the `text_input::...` actions, the mouse, the clipboard and the input
// method. Every byte offset it holds lies on a character boundary of its content. The field
// reports each change to its subscribers as a `TextInputEvent`.
//
// A view embeds it with `ui::view(entity)`; the field's element grows to fill a flex row
// (`flex_1`, minimum width 0) and inherits its font family, size and colour from the row.
class TextInput {
 public:
  // A field showing `placeholder` while empty, taking the characters `filter` accepts up to
  // `max_chars` characters, a tab stop with `tab_index`.
  TextInput(std::string placeholder, std::size_t max_chars, CharFilter filter, int tab_index,
            ui::Context<TextInput>& cx);

  // ---- what the owner uses
  const std::string& text() const { return content_; }
  // Replaces the whole content with the characters of `text` the filter accepts, at most
  // `max_chars` of them, and puts the caret at the end.
  void set_text(std::string_view text, ui::Context<TextInput>& cx);
  // Focuses the field and puts the caret after its last character.
  void focus_at_end(ui::Window& window, ui::Context<TextInput>& cx);
  const ui::FocusHandle& focus_handle() const { return focus_handle_; }
  // Shows every character as a dot and keeps the text off the clipboard (for secrets).
  void set_masked(bool masked, ui::Context<TextInput>& cx);
  bool masked() const { return masked_; }
  // The id of the field's element (its id path is what tests and focus restoring name).
  void set_element_id(std::string id) { element_id_ = std::move(id); }
  const std::string& element_id() const { return element_id_; }

  // ---- state
  const std::string& placeholder() const { return placeholder_; }
  std::size_t max_chars() const { return max_chars_; }
  ByteRange selected_range() const { return selected_range_; }
  bool selection_reversed() const { return selection_reversed_; }
  std::optional<ByteRange> marked_range() const { return marked_range_; }
  bool is_selecting() const { return is_selecting_; }
  ui::Instant last_activity() const { return last_activity_; }
  // Where the last paint put the content (none while it was empty) and the element.
  const std::optional<LineLayout>& last_layout() const { return last_layout_; }
  std::optional<ui::Bounds> last_bounds() const { return last_bounds_; }

  // ---- editing primitives
  // The caret: the active end of the selection.
  std::size_t cursor_offset() const;
  std::size_t previous_boundary(std::size_t offset) const;
  std::size_t next_boundary(std::size_t offset) const;
  // Collapses the selection to `offset`.
  void move_to(std::size_t offset, ui::Context<TextInput>& cx);
  // Moves the selection's active end to `offset`, the other end staying.
  void select_to(std::size_t offset, ui::Context<TextInput>& cx);
  // What replacing `range` with `text` inserts: the characters the filter accepts, as many as
  // the limit leaves room for once the range is gone.
  std::string filtered_insert(ByteRange range, std::string_view text) const;
  // The character boundary nearest to a window position, by the last paint's layout.
  std::size_t index_for_mouse_position(ui::Point position) const;

  // ---- actions
  void backspace(const Backspace&, ui::Window&, ui::Context<TextInput>& cx);
  void delete_forward(const Delete&, ui::Window&, ui::Context<TextInput>& cx);
  void left(const Left&, ui::Window&, ui::Context<TextInput>& cx);
  void right(const Right&, ui::Window&, ui::Context<TextInput>& cx);
  void select_left(const SelectLeft&, ui::Window&, ui::Context<TextInput>& cx);
  void select_right(const SelectRight&, ui::Window&, ui::Context<TextInput>& cx);
  void select_all(const SelectAll&, ui::Window&, ui::Context<TextInput>& cx);
  void home(const Home&, ui::Window&, ui::Context<TextInput>& cx);
  void end(const End&, ui::Window&, ui::Context<TextInput>& cx);
  void select_home(const SelectHome&, ui::Window&, ui::Context<TextInput>& cx);
  void select_end(const SelectEnd&, ui::Window&, ui::Context<TextInput>& cx);
  void paste(const Paste&, ui::Window&, ui::Context<TextInput>& cx);
  void cut(const Cut&, ui::Window&, ui::Context<TextInput>& cx);
  void copy(const Copy&, ui::Window&, ui::Context<TextInput>& cx);
  void submit(const Submit&, ui::Window&, ui::Context<TextInput>& cx);

  // ---- mouse (left button)
  void on_mouse_down(const ui::MouseDownEvent& event, ui::Window& window,
                     ui::Context<TextInput>& cx);
  void on_mouse_move(const ui::MouseMoveEvent& event, ui::Window& window,
                     ui::Context<TextInput>& cx);
  void on_mouse_up(const ui::MouseUpEvent& event, ui::Window& window, ui::Context<TextInput>& cx);

  // ---- the input handler's operations, in UTF-16 units (see ui::InputHandler)
  ui::Utf16Range range_to_utf16(ByteRange range) const;
  ByteRange range_from_utf16(ui::Utf16Range range) const;
  std::optional<std::string> text_for_range(ui::Utf16Range range,
                                            std::optional<ui::Utf16Range>& adjusted, ui::Window&,
                                            ui::Context<TextInput>&);
  std::optional<ui::Utf16Selection> selected_text_range(bool ignore_disabled_input, ui::Window&,
                                                        ui::Context<TextInput>&);
  std::optional<ui::Utf16Range> marked_text_range(ui::Window&, ui::Context<TextInput>&);
  void unmark_text(ui::Window&, ui::Context<TextInput>&);
  // Replaces `range` (else the marked text, else the selection) with the filtered `text` and
  // puts the caret after it: typed characters, committed compositions, pastes.
  void replace_text_in_range(std::optional<ui::Utf16Range> range, std::string_view text,
                             ui::Window&, ui::Context<TextInput>& cx);
  // Replaces like `replace_text_in_range` and marks what was inserted as the composition;
  // `new_selected` is relative to the inserted text.
  void replace_and_mark_text_in_range(std::optional<ui::Utf16Range> range, std::string_view text,
                                      std::optional<ui::Utf16Range> new_selected, ui::Window&,
                                      ui::Context<TextInput>& cx);
  std::optional<ui::Bounds> bounds_for_range(ui::Utf16Range range, const ui::Bounds& element,
                                             ui::Window&, ui::Context<TextInput>&);
  std::optional<std::size_t> character_index_for_point(ui::Point point, ui::Window&,
                                                       ui::Context<TextInput>&);
  ui::InputHints input_hints(ui::Window&, ui::Context<TextInput>&);

  // ---- presentation
  ui::Element render(ui::Window& window, ui::Context<TextInput>& cx);
  // Shapes the display text and places the selection or caret for the element's `bounds`,
  // records the layout for the mouse and the input method, and keeps the caret blinking while
  // the field has the focus.
  TextInputFrame prepaint(const ui::Bounds& bounds, const ui::Style& style, ui::Window& window,
                          ui::Context<TextInput>& cx);

 private:
  void replace_bytes(ByteRange range, std::string_view inserted);
  ByteRange replacement_range(std::optional<ui::Utf16Range> range) const;
  std::string selected_text() const;
  void touch(ui::Context<TextInput>& cx);
  void keep_blinking(bool focused, ui::Context<TextInput>& cx);

  std::string content_;
  std::string placeholder_;
  ui::FocusHandle focus_handle_;
  ByteRange selected_range_;
  bool selection_reversed_ = false;
  std::optional<ByteRange> marked_range_;
  std::optional<LineLayout> last_layout_;
  std::optional<ui::Bounds> last_bounds_;
  bool is_selecting_ = false;
  ui::Instant last_activity_;
  CharFilter filter_;
  std::size_t max_chars_ = 0;
  bool masked_ = false;
  std::string element_id_ = "text-input";
  // The redraw that shows the caret's next blink phase, pending while the field has the focus.
  ui::TimerId blink_timer_ = 0;
  ui::Instant blink_due_{};
};

// The login form's two fields: the phone number ("输入 11 位手机号", 11 ASCII digits, tab stop 1)
// and the SMS code ("输入验证码", 16 characters without control characters, tab stop 2).
ui::Entity<TextInput> new_phone_input(ui::App& app);
ui::Entity<TextInput> new_code_input(ui::App& app);

}  // namespace vantorel::text_input
