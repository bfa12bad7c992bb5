/*
 * Starts the viewer that sits in the running executable's own folder, as a detached process with
 * the picture as its single argument.
 */
#include "startup/sample_viewer_launcher.h"

#include "platform/folders.h"
#include "platform/process_launcher.h"

namespace vantorel::startup {

std::filesystem::path sample_viewer_path() {
  // If that folder can't be determined, the path is taken from the current folder.
  return platform::executable_folder().value_or(".") / "vantorel-sample-viewer";
}

Result<void> launch_sample_viewer(const std::string& picture) {
  return platform::spawn_detached(sample_viewer_path(), {picture});
}

}  // namespace vantorel::startup
