#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/window_system.h"

extern char** environ;

namespace vantorel::platform {
namespace {

namespace fs = std::filesystem;

// A copy of a small system program, running under a chosen file name until the test ends.
class RunningCopy {
 public:
  RunningCopy(const fs::path& folder, const std::string& name) : path_(folder / name) {
    fs::copy_file("/bin/sleep", path_, fs::copy_options::overwrite_existing);
    fs::permissions(path_, fs::perms::owner_all);
    std::string program = path_.string();
    std::string seconds = "60";
    char* argv[] = {program.data(), seconds.data(), nullptr};
    // posix_spawn returns once the new program runs, so /proc already names it.
    if (posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv, environ) != 0) pid_ = 0;
  }
  ~RunningCopy() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  std::uint32_t pid() const { return static_cast<std::uint32_t>(pid_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
  pid_t pid_ = 0;
};

TEST(ProcessExecutableName, NamesTheFileOfTheRunningProgram) {
  // Under the build folder: a temporary folder may forbid running programs.
  const fs::path folder =
      fs::path(VANTOREL_BINARY_DIR) / ("process_info_test_" + std::to_string(getpid()));
  fs::create_directories(folder);
  struct Case {
    std::string file_name;
    bool delete_file;
    std::string expected;
  };
  const Case cases[] = {
      {"Table Host.EXE", false, "Table Host.EXE"},  // kept as it is: lowering is the caller's
      {"a-very-long-executable-name-beyond-fifteen-bytes", false,
       "a-very-long-executable-name-beyond-fifteen-bytes"},
      {"牌桌", false, "牌桌"},
      {"replaced", true, "replaced"},  // the file was removed while the program runs
      {"bad\xff\xfename", false, ""},  // not text
  };
  for (const auto& c : cases) {
    RunningCopy copy(folder, c.file_name);
    ASSERT_NE(copy.pid(), 0u) << c.expected;
    if (c.delete_file) fs::remove(copy.path());
    EXPECT_EQ(process_executable_name(copy.pid()), c.expected) << c.expected;
  }
  fs::remove_all(folder);
}

TEST(ProcessExecutableName, UnknownProcessesGiveAnEmptyName) {
  EXPECT_EQ(process_executable_name(0), "");
  EXPECT_EQ(process_executable_name(0xFFFFFFF0u), "");
  EXPECT_EQ(current_process_id(), static_cast<std::uint32_t>(getpid()));
}

}  // namespace
}  // namespace vantorel::platform
