#pragma once

// The files of the updates folder at the level of descriptors: a partial download that only its
// owner can publish, and an installer opened once, proved against its digest and started from
// that same descriptor, so that the bytes checked are the bytes run.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "base/error.h"

namespace vantorel::update {

// A download being written: created by this process under a name nobody else uses, never through
// a link, readable and writable by the user alone.
class PartialFile {
 public:
  // Creates "<stem>-XXXXXX.part" in `folder` (X a random character).
  static Result<PartialFile> create(const std::filesystem::path& folder, std::string_view stem);

  PartialFile(PartialFile&& other) noexcept;
  PartialFile& operator=(PartialFile&&) = delete;
  PartialFile(const PartialFile&) = delete;
  // Closes the file and leaves it where it is (a transfer cut short leaves its partial file).
  ~PartialFile();

  const std::filesystem::path& path() const { return path_; }

  // Writes all of `bytes`.
  Result<void> write(std::span<const std::uint8_t> bytes);
  // Flushes the data to the disk.
  Result<void> sync();
  // Makes the file executable by its owner, renames it to `target` (replacing what is there) and
  // checks that `target` now names this very file; when another file took its place, that one
  // is removed and the publication fails.
  Result<void> publish(const std::filesystem::path& target);
  // Closes the file and deletes it.
  void discard();

 private:
  PartialFile(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
  void close();

  int fd_ = -1;
  std::filesystem::path path_;
};

// An installer opened for reading: a regular file reached without following a link.
class OpenedInstaller {
 public:
  // Fails when the path is missing, a link or not a regular file, or cannot be opened.
  static Result<OpenedInstaller> open(const std::filesystem::path& path);

  OpenedInstaller(OpenedInstaller&& other) noexcept;
  OpenedInstaller& operator=(OpenedInstaller&&) = delete;
  OpenedInstaller(const OpenedInstaller&) = delete;
  ~OpenedInstaller();

  std::uint64_t size() const { return size_; }
  // True when the file is `size` bytes long and its SHA-256 is `sha256_hex`; the length is
  // compared first, so a file of the wrong size is never read.
  Result<bool> matches(std::uint64_t size, std::string_view sha256_hex) const;
  // Up to `count` bytes from the start of the file.
  Result<std::string> head(std::size_t count) const;
  // Adds execute permission for the owner when it is missing.
  Result<void> make_executable() const;
  // The path under which the kernel reaches exactly this open file (for starting it).
  std::filesystem::path descriptor_path() const;

 private:
  OpenedInstaller(int fd, std::uint64_t size, std::uint32_t mode)
      : fd_(fd), size_(size), mode_(mode) {}

  int fd_ = -1;
  std::uint64_t size_ = 0;
  std::uint32_t mode_ = 0;
};

}  // namespace vantorel::update
