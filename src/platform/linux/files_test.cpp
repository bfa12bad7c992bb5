/*
 * Exercises the file functions against real files, folders, FIFOs and a device in a temporary
 * folder. Reading is checked by a table of paths and limits, with each read on its own thread so
 * that a stuck one is reported instead of hanging silently. The replacement and rename tests then
 * compare what is on disk after both successes and failures, since the promise under test is
 * mostly about what stays untouched.
 */
#include "platform/files.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <chrono>
#include <future>
#include <optional>
#include <string>

#include "support/files/temp_folder.h"

namespace vantorel::platform {
namespace {

namespace fs = std::filesystem;
using Kind = FileReadError::Kind;

using test_support::read_file;

// Each test gets a fresh fixture and with it its own TempFolder.
class FilesTest : public ::testing::Test {
 protected:
  fs::path write(const std::string& name, const std::string& bytes) {
    const fs::path path = dir_ / name;
    test_support::write_file(path, bytes);
    return path;
  }

  test_support::TempFolder folder_{"vantorel-files"};
  // Bound from folder_, so it must stay declared after it: members are initialised in declaration
  // order.
  const fs::path& dir_ = folder_.path();
};

TEST_F(FilesTest, ReadsWithinTheLimitAndRefusesEverythingElse) {
  write("four", "abcd");
  write("empty", "");
  fs::create_directory(dir_ / "folder");
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  // One read and its expected outcome. When text is set, the fields after it are not compared, so
  // the successful rows fill them with arbitrary values.
  struct Case {
    const char* name;
    fs::path path;
    FileReadLimits limits;
    std::optional<std::string> text;  // what is read, or nothing on failure
    Kind kind;                        // the failure's kind, its missing() and its text
    bool missing;
    std::string error;
  };
  // The limit is inclusive: four bytes pass with limits 5 and 4 and are refused with 3, and an
  // empty file passes even with 0.
  const Case cases[] = {
      {"within the limit", dir_ / "four", {.max_bytes = 5}, "abcd", Kind::open_failed, false, ""},
      {"exactly the limit", dir_ / "four", {.max_bytes = 4}, "abcd", Kind::open_failed, false, ""},
      {"empty", dir_ / "empty", {.max_bytes = 0}, "", Kind::open_failed, false, ""},
      {"above the limit",
       dir_ / "four",
       {.max_bytes = 3},
       std::nullopt,
       Kind::too_large,
       false,
       "the file is larger than 3 bytes"},
      {"missing",
       dir_ / "absent",
       {.max_bytes = 9},
       std::nullopt,
       Kind::open_failed,
       true,
       "No such file or directory"},
      {"a file on the way",
       dir_ / "four" / "x",
       {.max_bytes = 9},
       std::nullopt,
       Kind::open_failed,
       true,
       "Not a directory"},
      {"a folder",
       dir_ / "folder",
       {.max_bytes = 9},
       std::nullopt,
       Kind::not_regular_file,
       false,
       "Is a directory"},
      {"a folder, devices allowed",
       dir_ / "folder",
       {.max_bytes = 9, .regular_file_only = false},
       std::nullopt,
       Kind::not_regular_file,
       false,
       "Is a directory"},
      // Opened without waiting for a writer, then refused.
      {"a FIFO",
       dir_ / "fifo",
       {.max_bytes = 9},
       std::nullopt,
       Kind::not_regular_file,
       false,
       "not a regular file"},
      // A device without an end stops at the limit.
      {"an endless device",
       "/dev/zero",
       {.max_bytes = 100000, .regular_file_only = false},
       std::nullopt,
       Kind::too_large,
       false,
       "the file is larger than 100000 bytes"},
  };
  for (const Case& c : cases) {
    // Runs on another thread so that the wait below can time out. The future's destructor waits
    // for that thread, which is why a stuck reader must be released before moving on.
    auto read = std::async(std::launch::async, [&c] { return read_file_text(c.path, c.limits); });
    if (read.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      // A reader stuck on a FIFO waits for a writer: give it one, so the test ends.
      const int fd = ::open(c.path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      // Closing the only writer gives the reader an end of file, so its thread can finish. The
      // non-blocking open fails instead of waiting if no reader is there.
      if (fd >= 0) ::close(fd);
      ADD_FAILURE() << c.name << ": the read did not end within 20 s";
      continue;
    }
    auto text = read.get();
    // An empty expected text still counts as a success; only nullopt marks a failure row.
    if (c.text) {
      ASSERT_TRUE(text) << c.name << ": " << text.error().error.full_text();
      EXPECT_EQ(*text, *c.text) << c.name;
      continue;
    }
    ASSERT_FALSE(text) << c.name;
    EXPECT_EQ(text.error().kind, c.kind) << c.name;
    EXPECT_EQ(text.error().missing(), c.missing) << c.name;
    EXPECT_EQ(text.error().error.full_text(), c.error) << c.name;
  }
  // The byte reader shares its implementation with the text reader, so one case at the exact limit
  // is enough to cover the other result type.
  auto bytes = read_file_bytes(dir_ / "four", {.max_bytes = 4});
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes, (std::vector<std::uint8_t>{'a', 'b', 'c', 'd'}));
}

// Without O_NONBLOCK, each side's open of a FIFO waits for the other side, so writer and reader
// need threads of their own. The read ends once the writer closes its descriptor.
TEST_F(FilesTest, PipesAreReadWhenDevicesAreAllowed) {
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  auto writer = std::async(std::launch::async, [this] {
    const int fd = ::open((dir_ / "fifo").c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool written = ::write(fd, "piped", 5) == 5;
    ::close(fd);
    return written;
  });
  auto read = std::async(std::launch::async, [this] {
    return read_file_text(dir_ / "fifo", {.max_bytes = 64, .regular_file_only = false});
  });
  ASSERT_EQ(read.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  auto text = read.get();
  ASSERT_TRUE(text) << text.error().error.full_text();
  EXPECT_EQ(*text, "piped");
  EXPECT_TRUE(writer.get());
}

TEST_F(FilesTest, ReplaceCreatesTheFolderAndLeavesNoTemporaryFile) {
  // Neither "a" nor "b" exists yet, so the first call has to create both levels. The second call
  // runs with the folders and the file already there.
  const fs::path file = dir_ / "a" / "b" / "settings.json";
  ASSERT_TRUE(replace_file(file, "first"));
  EXPECT_EQ(read_file(file), "first");
  ASSERT_TRUE(replace_file(file, "second"));
  EXPECT_EQ(read_file(file), "second");
  EXPECT_EQ(replacement_path(file).filename(), "settings.json.tmp");
  EXPECT_FALSE(fs::exists(replacement_path(file)));
}

TEST_F(FilesTest, AFailedReplaceKeepsThePreviousFile) {
  const fs::path file = write("settings.json", "old");
  // The temporary file cannot be created where a folder stands.
  fs::create_directory(replacement_path(file));
  // Opening a folder for writing fails, so the replacement stops before the rename and the old
  // file is never touched.
  auto replaced = replace_file(file, "new");
  ASSERT_FALSE(replaced);
  EXPECT_TRUE(
      replaced.error().full_text().starts_with("无法创建 " + replacement_path(file).string()))
      << replaced.error().full_text();
  EXPECT_EQ(read_file(file), "old");

  // No folder can be made below a file.
  auto below = replace_file(file / "inner.json", "new");
  // The parent of the target is the regular file itself, so this fails in the folder step, before
  // a temporary file is attempted.
  ASSERT_FALSE(below);
  EXPECT_TRUE(below.error().full_text().starts_with("无法创建文件夹 " + file.string()))
      << below.error().full_text();
}

TEST_F(FilesTest, RenameIfAbsentNeverReplaces) {
  const fs::path from = write("from", "moved");
  const fs::path taken = write("taken", "kept");
  // A taken target is an answer, not an error: the result holds false, and both files keep their
  // place and content.
  auto refused = rename_if_absent(from, taken);
  ASSERT_TRUE(refused);
  EXPECT_FALSE(*refused);
  EXPECT_EQ(read_file(taken), "kept");
  EXPECT_TRUE(fs::exists(from));

  auto renamed = rename_if_absent(from, dir_ / "free");
  ASSERT_TRUE(renamed);
  EXPECT_TRUE(*renamed);
  EXPECT_EQ(read_file(dir_ / "free"), "moved");
  EXPECT_FALSE(fs::exists(from));

  // The source was moved away just above, so this is a real failure and arrives as an error rather
  // than as false.
  auto missing = rename_if_absent(from, dir_ / "other");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().full_text(), "No such file or directory");
}

}  // namespace
}  // namespace vantorel::platform
