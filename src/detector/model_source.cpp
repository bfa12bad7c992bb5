#include "detector/model_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "detector/manifest.h"

namespace vantorel::detector {

namespace {
// Far above any detector model; keeps a misconfigured path (a disk image, /dev/zero) from
// being read into memory.
constexpr off_t kMaxModelBytes = off_t{1} << 30;
}  // namespace

std::filesystem::path default_model_path() {
  if (const char* env = std::getenv("VANTOREL_DETECTOR_MODEL"); env != nullptr && *env != '\0') {
    return env;
  }
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::filesystem::path("models") / "detector.onnx";
  return exe.parent_path() / "models" / "detector.onnx";
}

Result<std::optional<std::vector<std::uint8_t>>> read_model_file(
    const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::optional<std::vector<std::uint8_t>>();
    return fail(Error::from_errno(errno));
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail(Error::from_errno(errno));
  if (!S_ISREG(st.st_mode)) return fail(Error::from_errno(EISDIR));
  if (st.st_size > kMaxModelBytes) return fail(Error::from_errno(EFBIG));
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(Error::from_errno(errno));
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);
  return std::optional<std::vector<std::uint8_t>>(std::move(bytes));
}

ModelSource default_model_source() {
  ModelSource source;
  source.manifest_text = std::string(embedded_manifest_text());
  const std::filesystem::path path = default_model_path();
  source.read_model = [path] { return read_model_file(path); };
  source.location = path.string();
  return source;
}

}  // namespace vantorel::detector
