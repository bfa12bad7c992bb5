#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/linux/x11_properties.h"
#include "platform/window_system.h"

namespace vantorel::platform {

namespace {

// The executables of the Wine loader. A Windows program run by Wine is a process of one of
// them; the program itself is only named by the process's argument vector.
constexpr std::array<std::string_view, 4> kWineLoaders = {"wine", "wine64", "wine-preloader",
                                                          "wine64-preloader"};

bool is_wine_loader(std::string_view file_name) {
  return std::find(kWineLoaders.begin(), kWineLoaders.end(), file_name) != kWineLoaders.end();
}

// The first argument of a process (what it was started as, or what Wine renamed it to), or
// nothing when it cannot be read.
std::optional<std::string> first_argument(std::uint32_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/cmdline";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  // A Windows path is at most 32,767 UTF-16 units; a longer first argument is nothing Wine wrote.
  constexpr std::size_t kLimit = 128 * 1024;
  std::string bytes;
  char chunk[4096];
  bool failed = false;
  while (bytes.size() < kLimit && bytes.find('\0') == std::string::npos) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) failed = true;
    if (got <= 0) break;
    bytes.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(fd);
  const std::size_t end = bytes.find('\0');
  if (failed || end == std::string::npos) return std::nullopt;
  bytes.resize(end);
  return bytes;
}

// The file name of a path written the Windows way ("C:\Games\Table.exe") or the Unix way
// ("/home/u/.wine/drive_c/Games/Table.exe").
std::string_view windows_file_name(std::string_view path) {
  const std::size_t separator = path.find_last_of("\\/");
  return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

}  // namespace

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
  // Wine names the Windows program in the first argument. Only a process of the loader gets
  // this reading: any other program could put a host's name there.
  if (is_wine_loader(name)) {
    if (const auto argument = first_argument(pid)) {
      const std::string_view program = windows_file_name(*argument);
      if (!program.empty() && !is_wine_loader(program)) name = program;
    }
  }
  // File names are bytes; one that is not text cannot be shown or matched, so it counts as
  // unknown.
  if (!linux_x11::is_valid_utf8(name)) return {};
  return name;
}

}  // namespace vantorel::platform
