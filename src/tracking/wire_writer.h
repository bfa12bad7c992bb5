#pragma once

// The low-level writer under the client-message encoder: keys, varints and length-delimited runs
// into a buffer whose exact size was computed beforehand.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "tracking/wire_reader.h"

namespace vantorel::tracking {

// The number of 7-bit groups that the varint of `value` needs (1 to 10).
constexpr std::size_t varint_size(std::uint64_t value) {
  std::size_t size = 1;
  while (value >= 0x80) {
    value >>= 7;
    ++size;
  }
  return size;
}

// Key, length prefix and body of a length-delimited field with a one-byte key (fields 1..15).
constexpr std::size_t delimited_size(std::size_t body) { return 1 + varint_size(body) + body; }

// Writes into a buffer reserved to its final size; never reallocates while the sizes agree.
class WireWriter {
 public:
  explicit WireWriter(std::size_t capacity) { out_.reserve(capacity); }

  void varint(std::uint64_t value) {
    while (value >= 0x80) {
      out_.push_back(static_cast<std::uint8_t>(value | 0x80));
      value >>= 7;
    }
    out_.push_back(static_cast<std::uint8_t>(value));
  }
  void key(std::uint32_t field, WireType type) {
    varint((static_cast<std::uint64_t>(field) << 3) | static_cast<std::uint8_t>(type));
  }
  void header(std::uint32_t field, std::size_t body_size) {
    key(field, WireType::length_delimited);
    varint(body_size);
  }
  void raw(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out_.insert(out_.end(), bytes, bytes + size);
  }

  // Scalars holding their default are left out.
  void uint_field(std::uint32_t field, std::uint64_t value) {
    if (value == 0) return;
    key(field, WireType::varint);
    varint(value);
  }
  void bool_field(std::uint32_t field, bool value) {
    if (!value) return;
    key(field, WireType::varint);
    out_.push_back(1);
  }
  void bytes_field(std::uint32_t field, const void* data, std::size_t size) {
    if (size == 0) return;
    header(field, size);
    raw(data, size);
  }
  void string_field(std::uint32_t field, std::string_view text) {
    bytes_field(field, text.data(), text.size());
  }

  std::size_t size() const { return out_.size(); }
  Bytes take() { return std::move(out_); }

 private:
  Bytes out_;
};

// Sizes of scalar fields with a one-byte key, zero when left out.
constexpr std::size_t uint_field_size(std::uint64_t value) {
  return value == 0 ? 0 : 1 + varint_size(value);
}
constexpr std::size_t bool_field_size(bool value) { return value ? 2 : 0; }
constexpr std::size_t bytes_field_size(std::size_t size) {
  return size == 0 ? 0 : delimited_size(size);
}

}  // namespace vantorel::tracking
