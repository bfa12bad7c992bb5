/*
 * Converts bytes to Base64 text and back through one alphabet string: encoding indexes it
 * directly, while decoding looks characters up in a reverse table built from it at compile time.
 * Both directions work group by group, packing three bytes or four 6-bit values into the low 24
 * bits of an integer. Decoding returns an error at the first fault, so partial output never
 * reaches the caller.
 */
#include "base/base64.h"

#include <array>
#include <string>

namespace vantorel::base64 {
namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> make_reverse() {
  std::array<std::int8_t, 256> table{};
  // -1 marks a byte outside the alphabet; 0 cannot, since it is the value of "A".
  for (auto& entry : table) entry = -1;
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  }
  return table;
}
constexpr std::array<std::int8_t, 256> kReverse = make_reverse();

// "Base64 文本第 <n> 个字符<what>", counting from 1.
std::string at_char(std::size_t index, const char* what) {
  return "Base64 文本第 " + std::to_string(index + 1) + " 个字符" + what;
}

}  // namespace

std::string encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) |
                            std::uint32_t{bytes[i + 2]};
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(kAlphabet[(v >> 6) & 63]);
    out.push_back(kAlphabet[v & 63]);
  }
  const std::size_t rest = bytes.size() - i;
  if (rest == 1) {
    // The missing bytes count as zero bits. "f" (0x66) splits into 25 and 32, giving "Zg" before
    // the padding.
    const std::uint32_t v = std::uint32_t{bytes[i]} << 16;
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.append("==");
  } else if (rest == 2) {
    const std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8);
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(kAlphabet[(v >> 6) & 63]);
    out.push_back('=');
  }
  return out;
}

std::string encode(std::string_view bytes) {
  return encode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

Result<std::vector<std::uint8_t>> decode(std::string_view text) {
  if (text.size() % 4 != 0) {
    return fail("Base64 文本长度 " + std::to_string(text.size()) + " 不是 4 的倍数");
  }
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t group = 0; group < text.size(); group += 4) {
    const bool last = group + 4 == text.size();
    std::uint32_t sextets[4] = {0, 0, 0, 0};
    std::size_t padding = 0;
    for (std::size_t j = 0; j < 4; ++j) {
      const char c = text[group + j];
      if (c == '=') {
        // "=" may only fill the last one or two places of the final group.
        if (!last || j < 2) return fail(at_char(group + j, "的填充位置无效"));
        ++padding;
        continue;
      }
      if (padding > 0) return fail(at_char(group + j, "在填充之后"));
      // The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed.
      const std::int8_t value = kReverse[static_cast<unsigned char>(c)];
      if (value < 0) return fail(at_char(group + j, "无效"));
      sextets[j] = static_cast<std::uint32_t>(value);
    }
    const std::uint32_t v =
        (sextets[0] << 18) | (sextets[1] << 12) | (sextets[2] << 6) | sextets[3];
    // Two characters carry 12 bits but only one byte is kept, so the second's low four bits must
    // be zero. In "Zh==", "h" is 33 and 33 & 15 is 1, so it is refused.
    if (padding == 2 && (sextets[1] & 0x0f) != 0) {
      return fail(at_char(group + 1, "的剩余位不为零"));
    }
    if (padding == 1 && (sextets[2] & 0x03) != 0) {
      return fail(at_char(group + 2, "的剩余位不为零"));
    }
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    if (padding < 2) out.push_back(static_cast<std::uint8_t>(v >> 8));
    if (padding < 1) out.push_back(static_cast<std::uint8_t>(v));
  }
  return out;
}

}  // namespace vantorel::base64
