#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/linux/x11_properties.h"
#include "platform/window_system.h"

namespace vantorel::platform {

std::uint32_t current_process_id() { return static_cast<std::uint32_t>(::getpid()); }

std::string process_executable_name(std::uint32_t pid) {
  if (pid == 0) return {};
  std::error_code error;
  // The link target names the executable file in full (/proc/<pid>/comm is cut at 15 bytes).
  const auto target = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
  if (error) return {};
  std::string name = target.filename().string();
  // A replaced executable reads "<path> (deleted)".
  constexpr std::string_view kDeleted = " (deleted)";
  if (name.size() > kDeleted.size() && name.ends_with(kDeleted)) {
    name.resize(name.size() - kDeleted.size());
  }
  // File names are bytes; one that is not text cannot be shown or matched, so it counts as
  // unknown.
  if (!linux_x11::is_valid_utf8(name)) return {};
  return name;
}

}  // namespace vantorel::platform
