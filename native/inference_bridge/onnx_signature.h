#pragma once

// The declared inputs and outputs of an ONNX model, read straight from its protobuf wire form.
//
// The inference library offers no way to ask a loaded network for its declared tensor names and
// shapes, so the bridge reads them from the model bytes: ModelProto.graph (field 7) holds
// GraphProto.input (11) and .output (12), each a ValueInfoProto with a name (1) and a type (2)
// whose tensor_type (1) carries the element type (1) and the shape (2) as a list of dimensions
// (1), each a fixed value (1) or a symbolic name (2).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vantorel::inference_bridge {

struct TensorSignature {
  std::string name;
  std::int32_t element_type = 0;  // ONNX TensorProto.DataType; 1 is float32
  // One entry per dimension; a symbolic or missing dimension is -1.
  std::vector<std::int64_t> dims;
};

struct ModelSignature {
  std::vector<TensorSignature> inputs;
  std::vector<TensorSignature> outputs;
};

// The signature of the model in `bytes`, or nothing when the bytes are not a well-formed
// ModelProto with a graph.
std::optional<ModelSignature> read_onnx_signature(std::span<const std::uint8_t> bytes);

}  // namespace vantorel::inference_bridge
