#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/error.h"

namespace vantorel::startup {

// The sample viewer executable shipped beside the program.
std::filesystem::path sample_viewer_path();

// Starts `program` with exactly `args` (no shell, no script), inheriting the standard handles,
// without waiting; a detached thread reaps it when it ends, so no zombie stays behind. Errors
// are the system's text.
Result<void> spawn_detached(const std::filesystem::path& program,
                            const std::vector<std::string>& args);

// Starts the sample viewer on a picture: `vantorel-sample-viewer <picture>`.
Result<void> launch_sample_viewer(const std::string& picture);

}  // namespace vantorel::startup
