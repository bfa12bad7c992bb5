/*
 * Finds the per-user data folder, the temporary folder and the running program's folder on Linux.
 * The first two try environment variables in a fixed order, skipping a value that folder_from_env
 * rejects; the third reads the target of a /proc link.
 */
#include "platform/folders.h"

#include <cstdlib>
#include <system_error>

namespace vantorel::platform {

namespace {

// A usable folder named by an environment variable: set, non-empty and absolute.
std::optional<std::filesystem::path> folder_from_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  std::filesystem::path folder(value);
  if (!folder.is_absolute()) return std::nullopt;
  return folder;
}

}  // namespace

std::optional<std::filesystem::path> local_data_folder() {
  if (auto folder = folder_from_env("LOCALAPPDATA")) return folder;
  if (auto folder = folder_from_env("XDG_DATA_HOME")) return folder;
  // HOME is only the base of the data folder: HOME=/h gives /h/.local/share.
  if (auto home = folder_from_env("HOME")) return *home / ".local" / "share";
  return std::nullopt;
}

std::filesystem::path temporary_folder() {
  if (auto folder = folder_from_env("TEMP")) return *folder;
  if (auto folder = folder_from_env("TMPDIR")) return *folder;
  return "/tmp";
}

std::optional<std::filesystem::path> executable_folder() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return exe.parent_path();
}

}  // namespace vantorel::platform
