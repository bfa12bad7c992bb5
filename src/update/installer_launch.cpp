#include "update/installer_launch.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "platform/process_launcher.h"
#include "update/installer_file.h"
#include "update/update_texts.h"

namespace vantorel::update {

namespace {

// ELF header fields that decide whether this system can run a program: class and byte order in
// the identification bytes, then the object type and the machine.
constexpr std::size_t kElfHeadBytes = 20;
constexpr std::size_t kClass = 4;
constexpr std::size_t kData = 5;
constexpr std::size_t kType = 16;
constexpr std::size_t kMachine = 18;

bool is_elf(std::string_view head) {
  return head.size() >= kElfHeadBytes && head.substr(0, 4) ==
                                             "\x7f"
                                             "ELF";
}

// The running program's own header is the reference: whatever it is built for, an installer that
// matches it runs here.
const std::string& own_head() {
  static const std::string head = [] {
    // A link by nature: read through it, unlike an installer.
    std::ifstream self("/proc/self/exe", std::ios::binary);
    std::string bytes(kElfHeadBytes, '\0');
    self.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(self.gcount(), 0)));
    return bytes;
  }();
  return head;
}

Error cannot_launch(Error cause) {
  return std::move(cause).context(std::string(texts::kCannotLaunch));
}

}  // namespace

ProgramKind program_kind(std::string_view head) {
  if (head.starts_with("MZ")) return ProgramKind::windows;
  const std::string& own = own_head();
  if (!is_elf(head) || !is_elf(own)) return ProgramKind::other;
  if (head[kClass] != own[kClass] || head[kData] != own[kData]) return ProgramKind::other;
  if (head.substr(kMachine, 2) != std::string_view(own).substr(kMachine, 2)) {
    return ProgramKind::other;
  }
  // Executables and position-independent executables; the byte order is the running program's.
  const bool little = own[kData] == 1;
  const auto type =
      static_cast<unsigned>(static_cast<unsigned char>(head[kType + (little ? 0 : 1)]));
  const auto type_high =
      static_cast<unsigned>(static_cast<unsigned char>(head[kType + (little ? 1 : 0)]));
  if (type_high != 0 || (type != 2 && type != 3)) return ProgramKind::other;
  return ProgramKind::native;
}

Result<void> launch_installer(const std::filesystem::path& path, const UpdateOffer& offer) {
  auto opened = OpenedInstaller::open(path);
  if (!opened) return fail(cannot_launch(std::move(opened.error())));
  auto same = opened->matches(offer.asset_byte_size, offer.asset_sha256);
  if (!same) return fail(cannot_launch(std::move(same.error())));
  if (!*same) return fail(cannot_launch(Error(std::string(texts::kVerifyFailed))));
  auto head = opened->head(kElfHeadBytes);
  if (!head) return fail(cannot_launch(std::move(head.error())));
  switch (program_kind(*head)) {
    case ProgramKind::windows:
      return fail(cannot_launch(Error(std::string(texts::kWindowsInstaller))));
    case ProgramKind::other:
      return fail(cannot_launch(Error(std::string(texts::kNotNativeProgram))));
    case ProgramKind::native:
      break;
  }
  if (auto executable = opened->make_executable(); !executable) {
    return fail(cannot_launch(std::move(executable.error())));
  }
  const std::vector<std::string> args(kInstallerArguments.begin(), kInstallerArguments.end());
  // The descriptor that was just proved is the file the kernel starts: replacing the file at
  // `path` in the meantime changes nothing.
  if (auto started = platform::spawn_detached(opened->descriptor_path(), args); !started) {
    return fail(cannot_launch(std::move(started.error())));
  }
  return {};
}

}  // namespace vantorel::update
