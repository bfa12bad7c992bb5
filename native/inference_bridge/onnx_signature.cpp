/*
 * Extracts the declared input and output tensors from ONNX model bytes by walking the nested
 * protobuf messages directly. WireReader steps through one message, for_each_field hands each
 * field to a callback, and the read functions form a chain from the graph down to a single
 * dimension, each passing a field's bytes to the next. Fields that are not wanted are skipped by
 * wire type without looking inside them. A failure at any visited level is folded into `ok` on the
 * way up and turns the whole result into nullopt.
 */
#include "inference_bridge/onnx_signature.h"

#include <cstddef>

namespace vantorel::inference_bridge {
namespace {

// A cursor over protobuf wire data. Every read checks the bounds; a malformed message makes the
// cursor fail and stay failed.
class WireReader {
 public:
  // Only a view is kept, so the bytes must outlive the reader and the spans it hands out.
  explicit WireReader(std::span<const std::uint8_t> data) : data_(data) {}

  // A failed reader also counts as ended, which stops the field loops; failed() tells the two
  // cases apart.
  bool at_end() const { return pos_ >= data_.size() || failed_; }
  bool failed() const { return failed_; }

  // Each byte carries seven bits, lowest group first, with the high bit set while more follow: AC
  // 02 gives 44 + (2 << 7) = 300. The reader fails if the data runs out first or if the tenth byte
  // still asks for more.
  std::uint64_t varint() {
    std::uint64_t value = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      if (pos_ >= data_.size()) break;
      const std::uint8_t byte = data_[pos_++];
      value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
      if ((byte & 0x80) == 0) return value;
    }
    failed_ = true;
    return 0;
  }

  // Reads the next field's key; false at the end of the data or on a malformed key.
  bool next(std::uint32_t& field, std::uint32_t& wire_type) {
    if (at_end()) return false;
    const std::uint64_t key = varint();
    if (failed_) return false;
    // The low three bits hold the wire type and the rest the field number: 0x3A (58) is field 7,
    // type 2.
    field = static_cast<std::uint32_t>(key >> 3);
    wire_type = static_cast<std::uint32_t>(key & 7);
    return field != 0;
  }

  std::span<const std::uint8_t> bytes() {
    const std::uint64_t length = varint();
    // The length is compared with the bytes left rather than added to pos_, since a huge length
    // could wrap the sum. pos_ never passes the end, so the subtraction cannot wrap.
    if (failed_ || length > data_.size() - pos_) {
      failed_ = true;
      return {};
    }
    auto out = data_.subspan(pos_, static_cast<std::size_t>(length));
    pos_ += static_cast<std::size_t>(length);
    return out;
  }

  void skip(std::uint32_t wire_type) {
    switch (wire_type) {
      case 0:
        varint();
        break;
      case 1:
        advance(8);
        break;
      case 2:
        bytes();
        break;
      case 5:
        advance(4);
        break;
      // Without a known size the next key cannot be found, so other wire types, groups included,
      // end the parse.
      default:
        failed_ = true;
    }
  }

 private:
  void advance(std::size_t n) {
    if (n > data_.size() - pos_) {
      failed_ = true;
      return;
    }
    pos_ += n;
  }

  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
  bool failed_ = false;
};

// Calls `on_field(reader, field, wire_type)` for every field of a message; the callback must
// consume the field's value. Returns false when the message is malformed.
template <class F>
bool for_each_field(std::span<const std::uint8_t> message, F&& on_field) {
  WireReader reader(message);
  std::uint32_t field = 0;
  std::uint32_t wire_type = 0;
  while (reader.next(field, wire_type)) on_field(reader, field, wire_type);
  return !reader.failed();
}

bool read_dimension(std::span<const std::uint8_t> message, std::int64_t& out) {
  // Stays -1 unless a fixed value arrives, which is how a symbolic or empty dimension is reported.
  out = -1;
  return for_each_field(message, [&](WireReader& r, std::uint32_t field, std::uint32_t type) {
    if (field == 1 && type == 0) {
      out = static_cast<std::int64_t>(r.varint());
    } else {
      r.skip(type);
    }
  });
}

bool read_shape(std::span<const std::uint8_t> message, std::vector<std::int64_t>& dims) {
  bool ok = true;
  const bool well_formed =
      for_each_field(message, [&](WireReader& r, std::uint32_t field, std::uint32_t type) {
        if (field == 1 && type == 2) {
          std::int64_t dim = -1;
          // The call stands before `&& ok` so that it always runs. With the operands swapped, an
          // earlier failure would short-circuit r.bytes(), and the unread value would be taken for
          // the next key. The other readers use the same order.
          ok = read_dimension(r.bytes(), dim) && ok;
          dims.push_back(dim);
        } else {
          r.skip(type);
        }
      });
  return well_formed && ok;
}

bool read_tensor_type(std::span<const std::uint8_t> message, TensorSignature& out) {
  bool ok = true;
  const bool well_formed =
      for_each_field(message, [&](WireReader& r, std::uint32_t field, std::uint32_t type) {
        if (field == 1 && type == 0) {
          out.element_type = static_cast<std::int32_t>(r.varint());
        } else if (field == 2 && type == 2) {
          // A repeated shape replaces the earlier one instead of adding its dimensions to it.
          out.dims.clear();
          ok = read_shape(r.bytes(), out.dims) && ok;
        } else {
          r.skip(type);
        }
      });
  return well_formed && ok;
}

bool read_type(std::span<const std::uint8_t> message, TensorSignature& out) {
  bool ok = true;
  const bool well_formed =
      for_each_field(message, [&](WireReader& r, std::uint32_t field, std::uint32_t type) {
        if (field == 1 && type == 2) {
          ok = read_tensor_type(r.bytes(), out) && ok;
        } else {
          // Types other than tensors land here, leaving element_type at 0 and dims empty.
          r.skip(type);
        }
      });
  return well_formed && ok;
}

bool read_value_info(std::span<const std::uint8_t> message, TensorSignature& out) {
  bool ok = true;
  const bool well_formed =
      for_each_field(message, [&](WireReader& r, std::uint32_t field, std::uint32_t type) {
        if (field == 1 && type == 2) {
          auto name = r.bytes();
          // The name is copied, so the signature does not depend on the model bytes afterwards.
          out.name.assign(name.begin(), name.end());
        } else if (field == 2 && type == 2) {
          ok = read_type(r.bytes(), out) && ok;
        } else {
          r.skip(type);
        }
      });
  return well_formed && ok;
}

bool read_graph(std::span<const std::uint8_t> message, ModelSignature& out) {
  bool ok = true;
  const bool well_formed =
      for_each_field(message, [&](WireReader& r, std::uint32_t field, std::uint32_t type) {
        if ((field == 11 || field == 12) && type == 2) {
          // A fresh object per entry keeps one tensor's name, type or shape from carrying over to
          // the next.
          TensorSignature tensor;
          ok = read_value_info(r.bytes(), tensor) && ok;
          (field == 11 ? out.inputs : out.outputs).push_back(std::move(tensor));
        } else {
          r.skip(type);
        }
      });
  return well_formed && ok;
}

}  // namespace

std::optional<ModelSignature> read_onnx_signature(std::span<const std::uint8_t> bytes) {
  ModelSignature signature;
  bool has_graph = false;
  bool ok = true;
  const bool well_formed =
      for_each_field(bytes, [&](WireReader& r, std::uint32_t field, std::uint32_t type) {
        if (field == 7 && type == 2) {
          has_graph = true;
          ok = read_graph(r.bytes(), signature) && ok;
        } else {
          r.skip(type);
        }
      });
  // Empty input parses as a well-formed message with no fields, so has_graph is what rejects it.
  if (!well_formed || !ok || !has_graph) return std::nullopt;
  return signature;
}

}  // namespace vantorel::inference_bridge
