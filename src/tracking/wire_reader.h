#pragma once

// The low-level reader under the node-message decoder: proto3 wire-format keys, varints,
// length-delimited runs and skipped fields, over one frame held in memory. Reading never goes past
// the frame and never allocates more than the bytes it consumed; the first failure is kept with
// the "Message.field" segments collected while the nested decoders unwind.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantorel::tracking {

using Bytes = std::vector<std::uint8_t>;

enum class WireType : std::uint8_t {
  varint = 0,
  sixty_four_bit = 1,
  length_delimited = 2,
  start_group = 3,
  end_group = 4,
  thirty_two_bit = 5,
};

std::string_view wire_type_name(WireType type);

// Messages and groups may nest this deep; the envelope's members are at depth 1.
inline constexpr int kRecursionLimit = 100;

class WireReader {
 public:
  explicit WireReader(std::span<const std::uint8_t> frame)
      : pos_(frame.data()), end_(frame.data() + frame.size()) {}

  const std::uint8_t* position() const { return pos_; }
  std::size_t remaining() const { return static_cast<std::size_t>(end_ - pos_); }

  // Every read returns false after recording the failure (the first one wins).
  bool read_varint(std::uint64_t& value);
  bool read_key(std::uint32_t& field, WireType& type);
  // Skips one field whose key was read; `depth` is the level of the message holding it.
  bool skip_field(std::uint32_t field, WireType type, int depth);
  // Checks the wire type a known field arrived with.
  bool expect(WireType arrived, WireType expected);

  bool read_uint64(WireType type, std::uint64_t& value);
  bool read_uint32(WireType type, std::uint32_t& value);
  bool read_int32(WireType type, std::int32_t& value);
  bool read_sint32(WireType type, std::int32_t& value);
  bool read_bool(WireType type, bool& value);
  bool read_bytes(WireType type, Bytes& value);
  bool read_string(WireType type, std::string& value);
  // A repeated sint32 field: one packed run or one unpacked element, appended.
  bool read_repeated_sint32(WireType type, std::vector<std::int32_t>& values);

  // Reads a length-delimited message body at `depth` + 1; `body(reader, depth)` consumes fields
  // until the reader's limit is reached.
  template <class Body>
  bool read_message(WireType type, int depth, Body&& body) {
    if (!expect(type, WireType::length_delimited)) return false;
    if (depth + 1 > kRecursionLimit) return fail("recursion limit reached");
    const std::uint8_t* limit = nullptr;
    if (!read_limit(limit)) return false;
    const std::uint8_t* outer = limit_;
    limit_ = limit;
    bool ok = body(*this, depth + 1) && finish_limit(limit);
    limit_ = outer;
    return ok;
  }

  // True while the current message body (or the frame at top level) has bytes left.
  bool more() const { return pos_ < (limit_ ? limit_ : end_); }

  bool fail(std::string description);
  // Adds the segment of the field whose decoding failed, on the way out; returns false.
  bool in_field(std::string_view message, std::string_view field);

  bool failed() const { return failed_; }
  // "Inner.field: Outer.field: description" (without the common prefix).
  std::string failure_text() const;

 private:
  bool read_length(std::size_t& length);
  bool read_limit(const std::uint8_t*& limit);
  bool finish_limit(const std::uint8_t* limit);

  const std::uint8_t* pos_;
  const std::uint8_t* end_;
  const std::uint8_t* limit_ = nullptr;  // end of the message body being read, none at top level
  bool failed_ = false;
  std::string description_;
  std::vector<std::string> segments_;
};

// Whether `data` is well-formed UTF-8 (no overlong forms, surrogates or values above U+10FFFF).
bool is_utf8(std::string_view data);

}  // namespace vantorel::tracking
