#include "board/text_advance.h"

namespace vantorel::board {

namespace {
bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }
}  // namespace

bool next_char(std::string_view text, std::size_t& pos) {
  const auto lead = static_cast<unsigned char>(text[pos++]);
  if (lead < 0x80) return true;
  std::size_t expected = 0;
  if (lead >= 0xF0 && lead <= 0xF4) {
    expected = 3;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    expected = 2;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    expected = 1;
  }
  // A stray continuation byte or an invalid lead stands alone; a truncated sequence ends at the
  // first byte that does not continue it.
  while (expected > 0 && pos < text.size() &&
         is_continuation(static_cast<unsigned char>(text[pos]))) {
    ++pos;
    --expected;
  }
  return false;
}

CharCounts count_chars(std::string_view text) {
  CharCounts counts;
  for (std::size_t pos = 0; pos < text.size();) {
    if (next_char(text, pos)) {
      ++counts.ascii;
    } else {
      ++counts.other;
    }
  }
  return counts;
}

}  // namespace vantorel::board
