/*
 * Walks and converts UTF-8 text held as bytes, using byte offsets throughout. The boundary
 * functions and counters look only at whether a byte has the continuation form 10xxxxxx, so they
 * are cheap but rely on the text being well formed; decode_utf8 is the one that checks a sequence
 * in full. The UTF-16 conversions step with next_boundary, and word_range_at combines stepping
 * with decoding to compare neighbouring characters. Nothing here keeps state between calls.
 */
#include "text_input/utf8.h"

#include <algorithm>

namespace vantorel::text_input {

namespace {

bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

enum class CharKind { space, word, punctuation };

CharKind kind_of(char32_t c) {
  if (c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0xA0 || c == 0x1680 ||
      (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
      c == 0x3000)
    return CharKind::space;
  // ASCII is settled here, so the range tests below only see U+0080 and up. The underscore joins
  // words, as in identifiers.
  if (c < 0x80) {
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return alnum || c == '_' ? CharKind::word : CharKind::punctuation;
  }
  // Latin-1 signs, general punctuation, CJK symbols and punctuation, vertical and small forms,
  // and the full-width ASCII punctuation.
  if ((c >= 0xA1 && c <= 0xBF && c != 0xAA && c != 0xB5 && c != 0xBA) || c == 0xD7 || c == 0xF7 ||
      (c >= 0x2010 && c <= 0x2027) || (c >= 0x2030 && c <= 0x205E) ||
      (c >= 0x3001 && c <= 0x3003) || (c >= 0x3008 && c <= 0x3011) ||
      (c >= 0x3014 && c <= 0x301F) || (c >= 0xFE10 && c <= 0xFE19) ||
      (c >= 0xFE30 && c <= 0xFE6B) || (c >= 0xFF01 && c <= 0xFF0F) ||
      (c >= 0xFF1A && c <= 0xFF20) || (c >= 0xFF3B && c <= 0xFF40) || (c >= 0xFF5B && c <= 0xFF65))
    return CharKind::punctuation;
  // Whatever is left counts as word: accented letters, CJK ideographs, emoji, and the U+FFFD that
  // word_range_at puts in for undecodable bytes.
  return CharKind::word;
}

}  // namespace

// The caller must pass a `pos` below the text's length, since the first byte is read unchecked.
// For 中 (E4 B8 AD) the lead byte leaves 4, the next byte makes it 0x138 and the last 0x4E2D.
std::optional<char32_t> decode_utf8(std::string_view text, std::size_t& pos) {
  const auto b0 = static_cast<unsigned char>(text[pos]);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  std::size_t n = 0;
  char32_t c = 0, min = 0;
  // C0 and C1 are left out because they could only begin overlong forms of ASCII.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2;
    c = b0 & 0x1F;
    min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3;
    c = b0 & 0x0F;
    min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4;
    c = b0 & 0x07;
    min = 0x10000;
  } else {
    ++pos;
    return std::nullopt;
  }
  // This must come before the loop, which reads n - 1 further bytes without a bounds check.
  if (pos + n > text.size()) {
    ++pos;
    return std::nullopt;
  }
  for (std::size_t i = 1; i < n; ++i) {
    const auto b = static_cast<unsigned char>(text[pos + i]);
    if (!is_continuation(b)) {
      ++pos;
      return std::nullopt;
    }
    c = (c << 6) | (b & 0x3F);
  }
  // E0 80 AF passes the byte checks but yields 0x2F, below the three-byte minimum of 0x800, so it
  // is refused as overlong.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++pos;
    return std::nullopt;
  }
  pos += n;
  return c;
}

// The length is chosen by magnitude alone, so `c` must already be a scalar value. U+1F600 takes
// the last branch and becomes F0 9F 98 80.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::size_t char_count(std::string_view text) { return char_count(text, 0, text.size()); }

// Counts the bytes that start a character, so a `from` inside a character leaves that character
// out. A `from` at or past `to` gives 0.
std::size_t char_count(std::string_view text, std::size_t from, std::size_t to) {
  to = std::min(to, text.size());
  std::size_t n = 0;
  for (std::size_t i = from; i < to; ++i)
    if (!is_continuation(static_cast<unsigned char>(text[i]))) ++n;
  return n;
}

std::size_t previous_boundary(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  if (offset == 0) return 0;
  // Stepping back before the test is what leaves a boundary the offset already stands on.
  --offset;
  while (offset > 0 && is_continuation(static_cast<unsigned char>(text[offset]))) --offset;
  return offset;
}

std::size_t next_boundary(std::string_view text, std::size_t offset) {
  if (offset >= text.size()) return text.size();
  ++offset;
  while (offset < text.size() && is_continuation(static_cast<unsigned char>(text[offset])))
    ++offset;
  return offset;
}

std::size_t floor_boundary(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  while (offset > 0 && offset < text.size() &&
         is_continuation(static_cast<unsigned char>(text[offset])))
    --offset;
  return offset;
}

std::size_t utf8_to_utf16(std::string_view text, std::size_t byte_offset) {
  std::size_t bytes = 0, units = 0;
  while (bytes < text.size() && bytes < byte_offset) {
    const std::size_t n = next_boundary(text, bytes) - bytes;
    bytes += n;
    // Only four-byte sequences encode values from U+10000 up, which need a surrogate pair.
    units += n == 4 ? 2 : 1;
  }
  return units;
}

std::size_t utf16_to_utf8(std::string_view text, std::size_t unit_offset) {
  std::size_t bytes = 0, units = 0;
  while (bytes < text.size() && units < unit_offset) {
    const std::size_t n = next_boundary(text, bytes) - bytes;
    bytes += n;
    units += n == 4 ? 2 : 1;
  }
  return bytes;
}

ByteRange word_range_at(std::string_view text, std::size_t offset) {
  if (text.empty()) return {};
  std::size_t start = floor_boundary(text, offset);
  // At the end of the text no character starts, so the last one is taken: offset 11 in "hello
  // world" starts from the "d" at 10 and grows back to {6, 11}.
  if (start == text.size()) start = previous_boundary(text, start);
  auto kind_at = [&](std::size_t at) {
    // decode_utf8 moves the position it is given, so it works on a copy.
    std::size_t pos = at;
    return kind_of(decode_utf8(text, pos).value_or(0xFFFD));
  };
  const CharKind kind = kind_at(start);
  std::size_t end = next_boundary(text, start);
  while (start > 0) {
    const std::size_t before = previous_boundary(text, start);
    if (kind_at(before) != kind) break;
    start = before;
  }
  while (end < text.size() && kind_at(end) == kind) end = next_boundary(text, end);
  return {start, end};
}

}  // namespace vantorel::text_input
