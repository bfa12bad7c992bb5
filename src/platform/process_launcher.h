#pragma once

// Starting other programs.

#include <filesystem>
#include <string>
#include <vector>

#include "base/error.h"

namespace vantorel::platform {

// Starts `program` with exactly `args` as its arguments (no shell, no script), inheriting the
// environment and the standard handles, without waiting for it. The process is reaped when it
// ends, so none stays behind as a zombie. Errors are the system's text.
Result<void> spawn_detached(const std::filesystem::path& program,
                            const std::vector<std::string>& args);

}  // namespace vantorel::platform
