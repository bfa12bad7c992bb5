#pragma once

#include <filesystem>
#include <string>

#include "base/error.h"
#include "detector/model_source.h"

namespace vantorel::startup {

// Loads the picture, makes a detector from the model source, detects, releases the detector
// and returns the detections as one compact JSON array. Without a model there is nothing to
// inspect with: that is an error too.
Result<std::string> inspect_picture(const std::filesystem::path& picture,
                                    const detector::ModelSource& model);

}  // namespace vantorel::startup
