#pragma once

#include <filesystem>
#include <string>

#include "base/error.h"

namespace vantorel::startup {

// The sample viewer executable shipped beside the program.
std::filesystem::path sample_viewer_path();

// Starts the sample viewer on a picture: `vantorel-sample-viewer <picture>`, through the
// platform's launcher (an argument vector, no shell, no script), without waiting for it.
Result<void> launch_sample_viewer(const std::string& picture);

}  // namespace vantorel::startup
