/*
 * A text field reduced to a string, a selection and a marked range, which registers itself as the
 * window's input handler each time its canvas is prepainted. The state is kept in byte offsets
 * while callers speak UTF-16, so ranges are converted on the way in by to_bytes() and on the way
 * out by to_units(). Both walk the content from its start and rely on it being valid UTF-8. Edits
 * go through byte_range(), which decides what they replace.
 */
#pragma once

#include "ui/window.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vantorel::ui::testing {

// A bare single-line text field that answers the input handler's eight operations, for tests
// of the text input bridge: every character is `char_width` wide, the content is UTF-8 and the
// operations count in UTF-16 units. Each change is logged.
struct TestField {
  std::string content;
  std::size_t sel_start = 0, sel_end = 0;  // bytes
  bool reversed = false;
  // Unset while nothing is being composed; the operations store no empty range here, since marking
  // empty text clears it.
  std::optional<std::pair<std::size_t, std::size_t>> marked;  // bytes
  FocusHandle focus = FocusHandle().tab_stop(true);
  float char_width = 10;
  InputHints hints;
  std::vector<std::string> log;

  Element render(Window&, Context<TestField>& cx) {
    // The closure holds a weak handle instead of the field itself, so a pending frame does not
    // keep the field alive. The canvas paints nothing; it is there because prepaint knows the
    // bounds the handler needs.
    auto self = cx.weak_entity();
    FocusHandle f = focus;
    return div()
        .id("field")
        .w(200)
        .h(20)
        .track_focus(focus)
        .key_context("TestField")
        .child(canvas([self, f](const Bounds& b,
                                Window& w) { w.handle_input(f, element_input_handler(b, self)); },
                      nullptr)
                   .size_full());
  }

  // ---- UTF-16 offsets against byte offsets (mid-character offsets go to the next boundary)
  static std::size_t char_len(unsigned char b) {
    return b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
  }
  // For an "a", a 4-byte emoji and a "b", 3 units give byte 5, and so do 2 units, which fall
  // inside the emoji's surrogate pair. Offsets past the end give the content's size.
  std::size_t to_bytes(std::size_t u16) const {
    std::size_t bytes = 0, units = 0;
    while (bytes < content.size() && units < u16) {
      std::size_t n = char_len(static_cast<unsigned char>(content[bytes]));
      bytes += n;
      units += n == 4 ? 2 : 1;
    }
    return bytes;
  }
  // The reverse walk: in that same content byte 5 gives 3 units.
  std::size_t to_units(std::size_t byte_offset) const {
    std::size_t bytes = 0, units = 0;
    while (bytes < content.size() && bytes < byte_offset) {
      std::size_t n = char_len(static_cast<unsigned char>(content[bytes]));
      bytes += n;
      units += n == 4 ? 2 : 1;
    }
    return units;
  }
  // Picks what an operation works on: the given range, else the marked text, else the selection. A
  // commit without a range therefore replaces the composition. The ends are put in order first, so
  // that b - a cannot wrap around.
  std::pair<std::size_t, std::size_t> byte_range(std::optional<Utf16Range> r) const {
    if (r) {
      std::size_t a = to_bytes(std::min(r->start, r->end)),
                  b = to_bytes(std::max(r->start, r->end));
      return {a, b};
    }
    if (marked) return *marked;
    return {sel_start, sel_end};
  }
  std::size_t chars_before(std::size_t byte_offset) const {
    std::size_t n = 0;
    // Bytes of the form 10xxxxxx continue a character, so counting the others counts characters:
    // the 2 bytes of "é" add 1.
    for (std::size_t i = 0; i < byte_offset && i < content.size(); ++i)
      if ((static_cast<unsigned char>(content[i]) & 0xC0) != 0x80) ++n;
    return n;
  }

  // ---- the eight operations
  std::optional<std::string> text_for_range(Utf16Range r, std::optional<Utf16Range>& adjusted,
                                            Window&, Context<TestField>&) {
    auto [a, b] = byte_range(r);
    // Tells the caller which range the text really covers, since offsets past the end or inside a
    // surrogate pair have moved.
    adjusted = Utf16Range{to_units(a), to_units(b)};
    return content.substr(a, b - a);
  }
  std::optional<Utf16Selection> selected_text_range(bool, Window&, Context<TestField>&) {
    return Utf16Selection{{to_units(sel_start), to_units(sel_end)}, reversed};
  }
  std::optional<Utf16Range> marked_text_range(Window&, Context<TestField>&) {
    if (!marked) return std::nullopt;
    return Utf16Range{to_units(marked->first), to_units(marked->second)};
  }
  void unmark_text(Window&, Context<TestField>&) {
    marked.reset();
    log.push_back("unmark");
  }
  void replace_text_in_range(std::optional<Utf16Range> r, std::string_view text, Window&,
                             Context<TestField>& cx) {
    // The range must be resolved first, as it refers to the old content and marked text. Replacing
    // 1 to 2 of "abc" with "XY" gives "aXYc" and a caret at 3.
    auto [a, b] = byte_range(r);
    content = content.substr(0, a) + std::string(text) + content.substr(b);
    sel_start = sel_end = a + text.size();
    marked.reset();
    log.push_back("replace " + std::string(text));
    cx.notify();
  }
  void replace_and_mark_text_in_range(std::optional<Utf16Range> r, std::string_view text,
                                      std::optional<Utf16Range> new_selected, Window&,
                                      Context<TestField>& cx) {
    // The new text stays marked, so the next call without a range replaces it: marking "n" and
    // then "ni" leaves just "ni".
    auto [a, b] = byte_range(r);
    content = content.substr(0, a) + std::string(text) + content.substr(b);
    if (text.empty())
      marked.reset();
    else
      marked = std::pair{a, a + text.size()};
    if (new_selected) {
      // Offsets within the new text.
      std::string inserted(text);
      // Counts as to_bytes() does, but over the new text alone; adding the insertion point turns
      // the result into a content offset. With "é" inserted at byte 3, 1 unit gives 2 bytes and so
      // offset 5.
      auto within = [&](std::size_t u16) {
        std::size_t bytes = 0, units = 0;
        while (bytes < inserted.size() && units < u16) {
          std::size_t n = char_len(static_cast<unsigned char>(inserted[bytes]));
          bytes += n;
          units += n == 4 ? 2 : 1;
        }
        return bytes;
      };
      sel_start = a + within(new_selected->start);
      sel_end = a + within(new_selected->end);
    } else {
      sel_start = sel_end = a + text.size();
    }
    log.push_back("mark " + std::string(text));
    cx.notify();
  }
  std::optional<Bounds> bounds_for_range(Utf16Range r, const Bounds& element, Window&,
                                         Context<TestField>&) {
    if (content.empty()) return std::nullopt;
    auto [a, b] = byte_range(r);
    // Positions count characters, not bytes or units: at width 10 and a left edge of 0, the "b" of
    // "éb" spans 10 to 20.
    float x0 = element.left() + char_width * static_cast<float>(chars_before(a));
    float x1 = element.left() + char_width * static_cast<float>(chars_before(b));
    return Bounds{{x0, element.top()}, {x1 - x0, element.size.height}};
  }
  std::optional<std::size_t> character_index_for_point(Point p, Window&, Context<TestField>&) {
    if (p.x < 0) return std::nullopt;
    // The cast drops the fraction, so at width 10 an x of 25 gives index 2.
    return static_cast<std::size_t>(p.x / char_width);
  }
  InputHints input_hints(Window&, Context<TestField>&) { return hints; }
};

}  // namespace vantorel::ui::testing
