#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"

namespace vantorel::detector {

// Where a detector's model comes from: the manifest text it must match and a way to read the
// model bytes. The deployment supplies the model; until it does, `read_model` finds nothing.
struct ModelSource {
  std::string manifest_text;
  // Nothing when no model is available; an error when one is there but cannot be read.
  std::function<Result<std::optional<std::vector<std::uint8_t>>>()> read_model;
  // Where the model is looked for, as the user should read it ("/opt/vantorel/models/...").
  std::string location;
};

// The model file of the program: $VANTOREL_DETECTOR_MODEL when set and not empty, otherwise
// models/detector.onnx beside the executable.
std::filesystem::path default_model_path();

// The embedded manifest with the model file above. A missing file counts as no model.
ModelSource default_model_source();

// Reads a whole model file; a missing file gives nothing, other failures the system's error.
Result<std::optional<std::vector<std::uint8_t>>> read_model_file(const std::filesystem::path& path);

}  // namespace vantorel::detector
