#pragma once

// UTF-8 text as the text field keeps it: byte offsets that always lie on character boundaries,
// characters counted as Unicode scalar values, and UTF-16 offsets only where the platform's input
// method talks in them.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vantorel::text_input {

// The scalar value encoded at `pos`, moving `pos` past it. An ill-formed sequence (a stray
// continuation byte, a truncated or overlong sequence, an encoded surrogate, a value above
// U+10FFFF) gives nothing and moves `pos` past its first byte only.
std::optional<char32_t> decode_utf8(std::string_view text, std::size_t& pos);
void append_utf8(std::string& out, char32_t c);
inline std::size_t utf16_units(char32_t c) { return c >= 0x10000 ? 2 : 1; }

// Characters (scalar values) of valid UTF-8 text.
std::size_t char_count(std::string_view text);
// Characters in `text[from, to)`.
std::size_t char_count(std::string_view text, std::size_t from, std::size_t to);

// The boundary one character before `offset` (0 at 0), and one character after it (the length at
// the end). Both stay inside the text whatever offset they are given.
std::size_t previous_boundary(std::string_view text, std::size_t offset);
std::size_t next_boundary(std::string_view text, std::size_t offset);
// `offset` cut at the text's length and moved back to the start of the character it falls in.
std::size_t floor_boundary(std::string_view text, std::size_t offset);

// Offsets counted in UTF-8 bytes against UTF-16 units of the same text. An offset inside a
// character (inside a multi-byte sequence, or between the halves of a surrogate pair) maps to the
// boundary after that character; one beyond the end maps to the end.
std::size_t utf8_to_utf16(std::string_view text, std::size_t byte_offset);
std::size_t utf16_to_utf8(std::string_view text, std::size_t unit_offset);

struct ByteRange {
  std::size_t start = 0;
  std::size_t end = 0;
  bool empty() const { return start == end; }
  std::size_t length() const { return end - start; }
  friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

// The run of characters of one kind (letters and digits, spaces, or punctuation) around the
// character that starts at or contains `offset`: what a double click selects.
ByteRange word_range_at(std::string_view text, std::size_t offset);

}  // namespace vantorel::text_input
