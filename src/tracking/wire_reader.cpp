/*
 * Decodes protobuf wire data through one cursor, pos_, which successful reads leave just past what
 * they consumed. A caller reads a key, then passes its wire type to a typed read or to skip_field,
 * so the key must come first. Keys, lengths and integers all go through read_varint, which stops
 * at the end of the frame. Lengths are checked against the whole frame, and a run that overruns
 * its enclosing body is caught when finish_limit compares the cursor with that body's end. Failure
 * travels up as false, while fail and in_field gather the text that failure_text joins.
 */
#include "tracking/wire_reader.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace vantorel::tracking {

std::string_view wire_type_name(WireType type) {
  switch (type) {
    case WireType::varint:
      return "Varint";
    case WireType::sixty_four_bit:
      return "SixtyFourBit";
    case WireType::length_delimited:
      return "LengthDelimited";
    case WireType::start_group:
      return "StartGroup";
    case WireType::end_group:
      return "EndGroup";
    case WireType::thirty_two_bit:
      return "ThirtyTwoBit";
  }
  // Reached for a value outside the enum, since the switch has no default.
  return "Varint";
}

// Returns false so that a caller can record and return in one statement. The cursor is not
// rewound, so reading must stop after a failure.
bool WireReader::fail(std::string description) {
  if (!failed_) {
    failed_ = true;
    description_ = std::move(description);
  }
  return false;
}

// Callers add their segment as they return, so the innermost field comes first in segments_.
bool WireReader::in_field(std::string_view message, std::string_view field) {
  std::string segment;
  segment.reserve(message.size() + field.size() + 1);
  segment.append(message).append(".").append(field);
  segments_.push_back(std::move(segment));
  return false;
}

std::string WireReader::failure_text() const {
  std::string text;
  for (const auto& segment : segments_) text.append(segment).append(": ");
  text.append(description_);
  return text;
}

bool WireReader::read_varint(std::uint64_t& value) {
  std::uint64_t result = 0;
  for (int i = 0; i < 10; ++i) {
    if (pos_ == end_) return fail("invalid varint");
    const std::uint8_t byte = *pos_++;
    // Nine bytes fill bits 0 to 62, so the tenth has room for bit 63 alone. Anything above 1 would
    // overflow or, with its high bit set, ask for an eleventh byte.
    if (i == 9 && byte > 1) return fail("invalid varint");
    // Low groups come first: 0xAC 0x02 gives 0x2C + (2 << 7) = 300.
    result |= static_cast<std::uint64_t>(byte & 0x7F) << (7 * i);
    if ((byte & 0x80) == 0) {
      value = result;
      return true;
    }
  }
  return fail("invalid varint");  // unreachable: the tenth byte above stops every run
}

bool WireReader::read_key(std::uint32_t& field, WireType& type) {
  std::uint64_t key = 0;
  if (!read_varint(key)) return false;
  if (key > std::numeric_limits<std::uint32_t>::max()) {
    return fail("invalid key value: " + std::to_string(key));
  }
  // The low three bits are the wire type and the rest is the field number: key 18 is type 2, field
  // 2.
  const auto wire = static_cast<std::uint32_t>(key & 0x07);
  if (wire > 5) return fail("invalid wire type value: " + std::to_string(wire));
  field = static_cast<std::uint32_t>(key >> 3);
  if (field == 0) return fail("invalid tag value: 0");
  type = static_cast<WireType>(wire);
  return true;
}

bool WireReader::read_length(std::size_t& length) {
  std::uint64_t value = 0;
  if (!read_varint(value)) return false;
  // Compared in 64 bits, before the narrowing below, so that pos_ + length stays inside the frame.
  if (value > remaining()) return fail("buffer underflow");
  length = static_cast<std::size_t>(value);
  return true;
}

bool WireReader::read_limit(const std::uint8_t*& limit) {
  std::size_t length = 0;
  if (!read_length(length)) return false;
  limit = pos_ + length;
  return true;
}

bool WireReader::finish_limit(const std::uint8_t* limit) {
  // Nested reads are not held to the limit, so the cursor may have passed it; equality catches
  // that as well as stopping short.
  if (pos_ != limit) return fail("delimited length exceeded");
  return true;
}

bool WireReader::skip_field(std::uint32_t field, WireType type, int depth) {
  switch (type) {
    case WireType::varint: {
      std::uint64_t ignored = 0;
      return read_varint(ignored);
    }
    case WireType::sixty_four_bit:
    case WireType::thirty_two_bit: {
      const std::size_t size = type == WireType::sixty_four_bit ? 8 : 4;
      if (remaining() < size) return fail("buffer underflow");
      pos_ += size;
      return true;
    }
    case WireType::length_delimited: {
      std::size_t length = 0;
      if (!read_length(length)) return false;
      pos_ += length;
      return true;
    }
    case WireType::start_group: {
      // A group at depth 99 is still skipped, one at depth 100 is refused. This bounds the
      // recursion on nested input.
      if (depth + 1 > kRecursionLimit) return fail("recursion limit reached");
      for (;;) {
        std::uint32_t inner_field = 0;
        WireType inner_type{};
        // A group carries no length, so its fields are skipped until an end key with the same
        // field number. A frame that ends first fails here.
        if (!read_key(inner_field, inner_type)) return false;
        if (inner_type == WireType::end_group) {
          if (inner_field != field) return fail("unexpected end group tag");
          return true;
        }
        if (!skip_field(inner_field, inner_type, depth + 1)) return false;
      }
    }
    case WireType::end_group:
      return fail("unexpected end group tag");
  }
  return fail("unexpected end group tag");
}

bool WireReader::expect(WireType arrived, WireType expected) {
  if (arrived == expected) return true;
  std::string text = "invalid wire type: ";
  text.append(wire_type_name(arrived)).append(" (expected ");
  text.append(wire_type_name(expected)).append(")");
  return fail(std::move(text));
}

bool WireReader::read_uint64(WireType type, std::uint64_t& value) {
  return expect(type, WireType::varint) && read_varint(value);
}

bool WireReader::read_uint32(WireType type, std::uint32_t& value) {
  std::uint64_t raw = 0;
  if (!read_uint64(type, raw)) return false;
  // Keeps the low 32 bits. A negative int32 may arrive sign-extended to 64 bits, so -1 comes as
  // ten bytes and read_int32 still gets -1.
  value = static_cast<std::uint32_t>(raw);
  return true;
}

bool WireReader::read_int32(WireType type, std::int32_t& value) {
  std::uint32_t raw = 0;
  if (!read_uint32(type, raw)) return false;
  value = static_cast<std::int32_t>(raw);
  return true;
}

namespace {
std::int32_t zigzag32(std::uint32_t raw) {
  // The low bit is the sign: it becomes a mask of all zeros or all ones. Raw 4 gives 2 ^ 0 = 2,
  // raw 3 gives 1 ^ 0xFFFFFFFF = -2.
  return static_cast<std::int32_t>((raw >> 1) ^ (~(raw & 1) + 1));
}
}  // namespace

bool WireReader::read_sint32(WireType type, std::int32_t& value) {
  std::uint32_t raw = 0;
  if (!read_uint32(type, raw)) return false;
  value = zigzag32(raw);
  return true;
}

bool WireReader::read_bool(WireType type, bool& value) {
  std::uint64_t raw = 0;
  if (!read_uint64(type, raw)) return false;
  // Tests all 64 bits; going through read_uint32 would turn 1 << 32 into false.
  value = raw != 0;
  return true;
}

bool WireReader::read_bytes(WireType type, Bytes& value) {
  if (!expect(type, WireType::length_delimited)) return false;
  std::size_t length = 0;
  if (!read_length(length)) return false;
  value.assign(pos_, pos_ + length);
  pos_ += length;
  return true;
}

bool WireReader::read_string(WireType type, std::string& value) {
  if (!expect(type, WireType::length_delimited)) return false;
  std::size_t length = 0;
  if (!read_length(length)) return false;
  std::string_view text(reinterpret_cast<const char*>(pos_), length);
  // Checked before the assignment, so bad text leaves value and the cursor unchanged.
  if (!is_utf8(text)) return fail("invalid string value: data is not UTF-8 encoded");
  value.assign(text);
  pos_ += length;
  return true;
}

bool WireReader::read_repeated_sint32(WireType type, std::vector<std::int32_t>& values) {
  // Any other type goes to read_sint32, which rejects all but a varint.
  if (type != WireType::length_delimited) {
    std::int32_t value = 0;
    if (!read_sint32(type, value)) return false;
    values.push_back(value);
    return true;
  }
  const std::uint8_t* limit = nullptr;
  if (!read_limit(limit)) return false;
  // One element per byte that ends a varint: room for the whole run in one step, counted from the
  // bytes present. A list that needs more room at least doubles, so a node that splits one list
  // into many short runs still costs work in proportion to the frame.
  std::size_t count = 0;
  for (const std::uint8_t* p = pos_; p < limit; ++p) count += (*p & 0x80) == 0;
  const std::size_t needed = values.size() + count;
  if (needed > values.capacity()) values.reserve(std::max(needed, 2 * values.capacity()));
  // The last varint may cross the limit: a run of length 1 holding 0x80 takes its next byte from
  // beyond. finish_limit then fails, with the decoded elements already in values.
  while (pos_ < limit) {
    std::uint64_t raw = 0;
    if (!read_varint(raw)) return false;
    values.push_back(zigzag32(static_cast<std::uint32_t>(raw)));
  }
  return finish_limit(limit);
}

bool is_utf8(std::string_view data) {
  const auto* p = reinterpret_cast<const unsigned char*>(data.data());
  const auto* end = p + data.size();
  while (p < end) {
    const unsigned char lead = *p;
    if (lead < 0x80) {
      ++p;
      continue;
    }
    int extra = 0;
    std::uint32_t min = 0;
    std::uint32_t code = 0;
    // The lead byte sets how many bytes follow; min is the smallest code that needs that length.
    if ((lead & 0xE0) == 0xC0) {
      extra = 1, min = 0x80, code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2, min = 0x800, code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3, min = 0x10000, code = lead & 0x07;
    } else {
      // A stray continuation byte, or a lead of 0xF8 and above.
      return false;
    }
    // The sequence needs extra + 1 bytes, so this keeps p[i] inside the data.
    if (end - p <= extra) return false;
    for (int i = 1; i <= extra; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
      code = (code << 6) | (p[i] & 0x3F);
    }
    // 0xC0 0x80 decodes to 0, below min 0x80, and is refused as overlong; 0xE2 0x82 0xAC gives
    // 0x20AC and passes.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    p += extra + 1;
  }
  return true;
}

}  // namespace vantorel::tracking
