/*
 * Builds wire messages by hand, so a test can state the exact bytes a decoder is to meet. Varints
 * are the base: field keys and body lengths are varints too, and the field helpers join such
 * pieces in order, so a finished field can serve as the body of an enclosing one.
 */
#pragma once

// Tests' hand-built wire bytes: keys, varints and length-delimited fields, concatenated.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "tracking/wire_reader.h"

namespace vantorel::tracking::test_bytes {

// Low seven bits go first, and the high bit marks that more follow: 300 gives AC 02, and 0 still
// gives one byte.
inline Bytes varint(std::uint64_t value) {
  Bytes out;
  while (value >= 0x80) {
    out.push_back(static_cast<std::uint8_t>(value | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<std::uint8_t>(value));
  return out;
}

inline Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

inline Bytes key(std::uint64_t field, WireType type) {
  return varint((field << 3) | static_cast<std::uint8_t>(type));
}

inline Bytes varint_field(std::uint64_t field, std::uint64_t value) {
  return cat({key(field, WireType::varint), varint(value)});
}

inline Bytes delimited(std::uint64_t field, const Bytes& body) {
  return cat({key(field, WireType::length_delimited), varint(body.size()), body});
}

inline Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }

// Maps -1 to 1, 1 to 2 and -2 to 3; staying in 32 bits keeps negatives from widening into ten-byte
// varints.
inline std::uint64_t zigzag(std::int32_t v) {
  return static_cast<std::uint32_t>((static_cast<std::uint32_t>(v) << 1) ^
                                    static_cast<std::uint32_t>(v >> 31));
}

inline Bytes repeat(std::uint8_t byte, std::size_t count) { return Bytes(count, byte); }

}  // namespace vantorel::tracking::test_bytes
