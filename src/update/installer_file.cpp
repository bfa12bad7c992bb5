#include "update/installer_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <vector>

#include "update/sha256_stream.h"

namespace vantorel::update {

namespace fs = std::filesystem;

namespace {

Error system_error(std::string context) {
  return Error::from_errno(errno).context(std::move(context));
}

// Large enough that hashing runs at the speed of the disk cache, small enough to sit on the heap
// of any thread.
constexpr std::size_t kReadBlock = 1 << 20;

}  // namespace

// ---- PartialFile ------------------------------------------------------------------------------

Result<PartialFile> PartialFile::create(const fs::path& folder, std::string_view stem) {
  constexpr std::string_view kSuffix = ".part";
  std::string pattern = (folder / (std::string(stem) + "-XXXXXX")).string();
  pattern += kSuffix;
  // mkostemps opens with O_CREAT | O_EXCL and mode 0600: an existing name, a link among them, is
  // never opened, and the name is one nobody else holds.
  const int fd = ::mkostemps(pattern.data(), static_cast<int>(kSuffix.size()), O_CLOEXEC);
  if (fd < 0) return fail(system_error("无法创建 " + pattern));
  return PartialFile(fd, fs::path(pattern));
}

PartialFile::PartialFile(PartialFile&& other) noexcept
    : fd_(other.fd_), path_(std::move(other.path_)) {
  other.fd_ = -1;
}

PartialFile::~PartialFile() { close(); }

void PartialFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

Result<void> PartialFile::write(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return fail(system_error("无法写入 " + path_.string()));
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return {};
}

Result<void> PartialFile::sync() {
  if (::fsync(fd_) != 0) return fail(system_error("无法写入 " + path_.string()));
  return {};
}

Result<void> PartialFile::publish(const fs::path& target) {
  struct stat own {};
  if (::fstat(fd_, &own) != 0) return fail(system_error("无法读取 " + path_.string()));
  // Only a file that was proved is ever made executable.
  if (::fchmod(fd_, S_IRUSR | S_IWUSR | S_IXUSR) != 0) {
    return fail(system_error("无法设置 " + path_.string()));
  }
  if (::rename(path_.c_str(), target.c_str()) != 0) {
    return fail(system_error("无法重命名为 " + target.string()));
  }
  // Our name could have been replaced between the last write and the rename (another process
  // cleaning the folder): what now sits at `target` must be the file this object wrote.
  struct stat published {};
  if (::lstat(target.c_str(), &published) != 0 || published.st_dev != own.st_dev ||
      published.st_ino != own.st_ino) {
    ::unlink(target.c_str());
    return fail(Error("安装包在写入后被替换").context("无法重命名为 " + target.string()));
  }
  path_ = target;
  close();
  return {};
}

void PartialFile::discard() {
  close();
  ::unlink(path_.c_str());
}

// ---- OpenedInstaller --------------------------------------------------------------------------

Result<OpenedInstaller> OpenedInstaller::open(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return fail(system_error("无法打开 " + path.string()));
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    Error error = system_error("无法读取 " + path.string());
    ::close(fd);
    return fail(std::move(error));
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    return fail(Error("不是普通文件").context("无法打开 " + path.string()));
  }
  return OpenedInstaller(fd, static_cast<std::uint64_t>(info.st_size),
                         static_cast<std::uint32_t>(info.st_mode));
}

OpenedInstaller::OpenedInstaller(OpenedInstaller&& other) noexcept
    : fd_(other.fd_), size_(other.size_), mode_(other.mode_) {
  other.fd_ = -1;
}

OpenedInstaller::~OpenedInstaller() {
  if (fd_ >= 0) ::close(fd_);
}

Result<bool> OpenedInstaller::matches(std::uint64_t size, std::string_view sha256_hex) const {
  if (size_ != size) return false;
  Sha256Stream hash;
  std::vector<std::uint8_t> block(kReadBlock);
  std::uint64_t total = 0;
  for (;;) {
    const ssize_t got = ::pread(fd_, block.data(), block.size(), static_cast<off_t>(total));
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(system_error("无法读取安装包"));
    }
    if (got == 0) break;
    total += static_cast<std::uint64_t>(got);
    // A file that grows while it is read is not the file that was measured.
    if (total > size) return false;
    hash.add(std::span(block.data(), static_cast<std::size_t>(got)));
  }
  if (total != size) return false;
  return hash.finish_hex() == sha256_hex;
}

Result<std::string> OpenedInstaller::head(std::size_t count) const {
  std::string bytes(count, '\0');
  std::size_t have = 0;
  while (have < count) {
    const ssize_t got = ::pread(fd_, bytes.data() + have, count - have, static_cast<off_t>(have));
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(system_error("无法读取安装包"));
    }
    if (got == 0) break;
    have += static_cast<std::size_t>(got);
  }
  bytes.resize(have);
  return bytes;
}

Result<void> OpenedInstaller::make_executable() const {
  if ((mode_ & S_IXUSR) != 0) return {};
  if (::fchmod(fd_, static_cast<mode_t>((mode_ & 07777) | S_IXUSR)) != 0) {
    return fail(system_error("无法设置安装包权限"));
  }
  return {};
}

fs::path OpenedInstaller::descriptor_path() const {
  return fs::path("/proc/self/fd") / std::to_string(fd_);
}

}  // namespace vantorel::update
