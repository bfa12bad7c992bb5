/*
 * Locates the detector model and builds a source that reads it on demand. A model that is absent
 * is an empty success, so callers can tell it from one that exists but cannot be read.
 */
#include "detector/model_source.h"

#include <cerrno>
#include <cstdlib>

#include "detector/manifest.h"
#include "platform/files.h"
#include "platform/folders.h"

namespace vantorel::detector {

namespace {
// Far above any detector model; keeps a misconfigured path (a disk image, /dev/zero) from
// being read into memory.
constexpr std::size_t kMaxModelBytes = std::size_t{1} << 30;
}  // namespace

std::filesystem::path default_model_path() {
  if (const char* env = std::getenv("VANTOREL_DETECTOR_MODEL"); env != nullptr && *env != '\0') {
    return env;
  }
  const auto folder = platform::executable_folder();
  // When the executable's folder is unknown the path becomes relative, so it is resolved against
  // the working directory.
  return folder.value_or(std::filesystem::path()) / "models" / "detector.onnx";
}

Result<std::optional<std::vector<std::uint8_t>>> read_model_file(
    const std::filesystem::path& path) {
  auto bytes = platform::read_file_bytes(path, {.max_bytes = kMaxModelBytes});
  if (bytes) return std::optional<std::vector<std::uint8_t>>(std::move(*bytes));
  const platform::FileReadError& failure = bytes.error();
  switch (failure.kind) {
    case platform::FileReadError::Kind::open_failed:
      // Just a missing file counts as no model; other open failures, such as denied permission,
      // stay errors.
      if (failure.error_number == ENOENT) return std::optional<std::vector<std::uint8_t>>();
      break;
    case platform::FileReadError::Kind::not_regular_file:
      // Stands for everything that is not a regular file, devices included.
      return fail(Error::from_errno(EISDIR));
    case platform::FileReadError::Kind::too_large:
      return fail(Error::from_errno(EFBIG));
    case platform::FileReadError::Kind::read_failed:
      break;
  }
  return fail(failure.error);
}

ModelSource default_model_source() {
  ModelSource source;
  source.manifest_text = std::string(embedded_manifest_text());
  const std::filesystem::path path = default_model_path();
  // The path is fixed here but the file is read at each call, so a model put there later is found.
  source.read_model = [path] { return read_model_file(path); };
  source.location = path.string();
  return source;
}

}  // namespace vantorel::detector
