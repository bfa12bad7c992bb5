#pragma once

// Estimated text widths for chips and strip items, counted per character (Unicode code point),
// never per byte: a CJK label is one character of three bytes.

#include <cstddef>
#include <string_view>

namespace vantorel::board {

struct CharCounts {
  std::size_t ascii = 0;
  std::size_t other = 0;
  friend bool operator==(const CharCounts&, const CharCounts&) = default;
};

// Reads the character starting at `pos` and moves `pos` past it; returns whether it is ASCII.
// A malformed UTF-8 byte counts as one non-ASCII character of its own.
bool next_char(std::string_view text, std::size_t& pos);

// ASCII and other characters of `text`.
CharCounts count_chars(std::string_view text);

}  // namespace vantorel::board
