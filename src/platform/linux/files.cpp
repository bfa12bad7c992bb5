/*
 * Reads whole files under a size limit and replaces or renames files through Linux system calls.
 * Both public readers go through one template that opens the file, inspects the open descriptor
 * and then reads it in chunks, so the checks apply to the very file that is read. Replacement runs
 * in a fixed order: write a sibling temporary file, flush it, rename it over the target, flush the
 * folder. Failures come back as values that carry the errno, and descriptors close themselves on
 * early returns.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace vantorel::platform {

namespace {

// A file descriptor closed when it goes out of scope.
class Fd {
 public:
  // Takes ownership of the descriptor. A negative value from a failed open is accepted, so callers
  // test get() afterwards.
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now, reporting the result (close can report a delayed write error).
  int close() {
    const int result = ::close(fd_);
    // Cleared even when close failed, because Linux has released the number by then. A second
    // close in the destructor could hit a descriptor another thread has just been given.
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

FileReadError system_failure(FileReadError::Kind kind, int error_number) {
  return FileReadError{kind, error_number, Error::from_errno(error_number)};
}

FileReadError too_large(std::size_t max_bytes) {
  return FileReadError{FileReadError::Kind::too_large, 0,
                       Error("the file is larger than " + std::to_string(max_bytes) + " bytes")};
}

// Shared by the byte and text readers; Bytes needs reserve, size and insert at the end.
template <class Bytes>
FileRead<Bytes> read_bounded(const std::filesystem::path& file, const FileReadLimits& limits) {
  // O_NONBLOCK lets the open of a FIFO without a writer return at once, so the type check below
  // gets to refuse it. When pipes are allowed the flag is left out, so open and read wait for
  // data.
  const int flags = O_RDONLY | O_CLOEXEC | (limits.regular_file_only ? O_NONBLOCK : 0);
  Fd fd(::open(file.c_str(), flags));
  if (fd.get() < 0) return std::unexpected(system_failure(FileReadError::Kind::open_failed, errno));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) {
    return std::unexpected(system_failure(FileReadError::Kind::read_failed, errno));
  }
  // Opening a folder read-only succeeds, so it has to be recognised here. EISDIR supplies the
  // usual system text, while error_number stays 0 because no call failed.
  if (S_ISDIR(info.st_mode)) {
    return std::unexpected(
        FileReadError{FileReadError::Kind::not_regular_file, 0, Error::from_errno(EISDIR)});
  }
  const bool regular = S_ISREG(info.st_mode);
  if (!regular && limits.regular_file_only) {
    return std::unexpected(
        FileReadError{FileReadError::Kind::not_regular_file, 0, Error("not a regular file")});
  }
  // Pipes and devices report no useful size, so for them only the check in the loop applies.
  if (regular && static_cast<std::uintmax_t>(info.st_size) > limits.max_bytes) {
    return std::unexpected(too_large(limits.max_bytes));
  }
  Bytes bytes;
  // The size has passed the limit check, so the reservation is never larger than max_bytes.
  if (regular) bytes.reserve(static_cast<std::size_t>(info.st_size));
  char chunk[65536];
  for (;;) {
    // A read may return less than a full chunk; only 0 means the end.
    const ssize_t got = ::read(fd.get(), chunk, sizeof chunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(system_failure(FileReadError::Kind::read_failed, errno));
    }
    if (got == 0) break;
    // A file that grows while it is read, or a device without an end, stops at the limit.
    if (static_cast<std::size_t>(got) > limits.max_bytes - bytes.size()) {
      return std::unexpected(too_large(limits.max_bytes));
    }
    // Appending only what fits keeps bytes.size() at or below max_bytes, so the subtraction in the
    // check cannot wrap. With a limit of 100000, a first chunk of 65536 is kept and leaves 34464;
    // a second full chunk exceeds that and ends the read.
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  return bytes;
}

// Loops because write may accept only part of the bytes. Empty input succeeds without a call.
Result<void> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return fail(Error::from_errno(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

}  // namespace

bool FileReadError::missing() const {
  // ENOTDIR covers a path such as "four/x" where "four" is a file.
  return kind == Kind::open_failed && (error_number == ENOENT || error_number == ENOTDIR);
}

FileRead<std::vector<std::uint8_t>> read_file_bytes(const std::filesystem::path& file,
                                                    const FileReadLimits& limits) {
  return read_bounded<std::vector<std::uint8_t>>(file, limits);
}

FileRead<std::string> read_file_text(const std::filesystem::path& file,
                                     const FileReadLimits& limits) {
  return read_bounded<std::string>(file, limits);
}

std::filesystem::path replacement_path(const std::filesystem::path& file) {
  std::filesystem::path tmp = file;
  // Appends to the whole name instead of replacing the extension, so the temporary file shares the
  // target's folder and the rename stays within one folder.
  tmp += ".tmp";
  return tmp;
}

Result<void> replace_file(const std::filesystem::path& file, std::string_view bytes) {
  const std::filesystem::path folder = file.parent_path();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return fail(Error::from_error_code(ec).context("无法创建文件夹 " + folder.string()));
  const std::filesystem::path tmp = replacement_path(file);
  {
    // O_TRUNC discards what an interrupted earlier replacement may have left under this name.
    Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (fd.get() < 0) return fail(Error::from_errno(errno).context("无法创建 " + tmp.string()));
    if (auto written = write_all(fd.get(), bytes); !written) {
      return fail(std::move(written.error()).context("无法写入 " + tmp.string()));
    }
    // The data must be on disk before the rename is, or a crash could leave an empty file.
    if (::fsync(fd.get()) != 0 || fd.close() != 0) {
      return fail(Error::from_errno(errno).context("无法写入 " + tmp.string()));
    }
  }
  // The rename swaps the name in one step, so a reader opening the path finds either the old
  // content or the complete new one.
  if (::rename(tmp.c_str(), file.c_str()) != 0) {
    return fail(Error::from_errno(errno).context("无法替换 " + file.string()));
  }
  // The new name lives in the folder, so the folder is flushed too. A folder that cannot be
  // opened, or a file system that answers EINVAL to flushing one, does not turn the replacement
  // into a failure.
  Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0 && ::fsync(dir.get()) != 0 && errno != EINVAL) {
    return fail(Error::from_errno(errno).context("无法写入文件夹 " + folder.string()));
  }
  return {};
}

Result<bool> rename_if_absent(const std::filesystem::path& from, const std::filesystem::path& to) {
  // With RENAME_NOREPLACE the kernel checks and renames in one step, so no other program can
  // create the target in between.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EEXIST) return false;
  if (errno != EINVAL && errno != ENOSYS) return fail(Error::from_errno(errno));
  // A file system without no-replace renames: look first, then rename.
  std::error_code ec;
  // A lookup that fails also answers false, since the plain rename below would replace an existing
  // file.
  if (std::filesystem::exists(to, ec) || ec) return false;
  std::filesystem::rename(from, to, ec);
  if (ec) return fail(Error::from_error_code(ec));
  return true;
}

}  // namespace vantorel::platform
