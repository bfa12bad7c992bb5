#pragma once

// Reading a whole file with a size limit, and replacing a file so that a crash leaves either the
// old or the new one.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace vantorel::platform {

struct FileReadLimits {
  // A larger file is refused before it is read, and so is one that grows past this while read.
  std::size_t max_bytes = 0;
  // Refuse anything but a regular file; it is opened without waiting, so a FIFO planted in its
  // place cannot stall the program. Otherwise only a folder is refused, and pipes and devices
  // (/dev/stdin) are read as they come.
  bool regular_file_only = true;
};

// Why a file was not read. `error` holds the system's text (or, for `too_large`, "the file is
// larger than N bytes"); callers that show their own words map the kind onto them.
struct FileReadError {
  enum class Kind {
    open_failed,       // `error_number` says why (ENOENT: nothing there)
    not_regular_file,  // a folder, or with `regular_file_only` anything else that is no file
    too_large,
    read_failed,  // the file was opened but could not be read
  };
  Kind kind;
  int error_number;  // errno of an open or read failure; 0 otherwise
  Error error;

  // Nothing exists at the path (or a folder on the way is a file).
  bool missing() const;
};

template <class T>
using FileRead = std::expected<T, FileReadError>;

FileRead<std::vector<std::uint8_t>> read_file_bytes(const std::filesystem::path& file,
                                                    const FileReadLimits& limits);
FileRead<std::string> read_file_text(const std::filesystem::path& file,
                                     const FileReadLimits& limits);

// The file a replacement is written to before it is renamed over `file`: `<file>.tmp`.
std::filesystem::path replacement_path(const std::filesystem::path& file);

// Replaces `file` with `bytes` durably: creates its folder, writes `<file>.tmp`, flushes it to
// disk, renames it over `file` and flushes the folder. The previous file stays intact on every
// failure. Errors: "无法创建文件夹 <folder>", "无法创建 <tmp>", "无法写入 <tmp>",
// "无法替换 <file>", "无法写入文件夹 <folder>", each with the system's cause.
Result<void> replace_file(const std::filesystem::path& file, std::string_view bytes);

// Renames `from` to `to` unless something is already at `to`: then nothing is renamed and the
// answer is false. Errors are the system's text.
Result<bool> rename_if_absent(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace vantorel::platform
