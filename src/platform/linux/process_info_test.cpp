#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/window_system.h"

extern char** environ;

namespace vantorel::platform {
namespace {

namespace fs = std::filesystem;

// A copy of a small system program, running under a chosen file name until the test ends.
class RunningCopy {
 public:
  // `first_argument`: what the program is started as (its own path when not given).
  RunningCopy(const fs::path& folder, const std::string& name,
              std::optional<std::string> first_argument = std::nullopt)
      : path_(folder / name) {
    fs::copy_file("/bin/sleep", path_, fs::copy_options::overwrite_existing);
    fs::permissions(path_, fs::perms::owner_all);
    std::string program = path_.string();
    std::string argument0 = first_argument.value_or(program);
    std::string seconds = "60";
    char* argv[] = {argument0.data(), seconds.data(), nullptr};
    if (posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
      pid_ = 0;
      return;
    }
    // posix_spawn returns while the new program is being set up: /proc already names its file,
    // but its arguments read empty until it has its stack. Waits at most 5 s for them.
    const std::string cmdline = "/proc/" + std::to_string(pid_) + "/cmdline";
    for (int attempt = 0; attempt < 5000; ++attempt) {
      std::ifstream in(cmdline, std::ios::binary);
      if (in.get() != std::ifstream::traits_type::eof()) return;
      usleep(1000);
    }
    ADD_FAILURE() << "the arguments of " << program << " never became readable";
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

TEST(ProcessExecutableName, WineProcessesNameTheWindowsProgram) {
  const fs::path folder =
      fs::path(VANTOREL_BINARY_DIR) / ("process_info_wine_test_" + std::to_string(getpid()));
  fs::create_directories(folder);
  struct Case {
    std::string file_name;
    std::string first_argument;
    std::string expected;
  };
  const Case cases[] = {
      {"wine64-preloader", "C:\\Program Files\\Tencent\\WeChat\\WeChatAppEx.exe",
       "WeChatAppEx.exe"},
      {"wine-preloader", "C:\\Games\\牌桌.exe", "牌桌.exe"},
      {"wine", "/home/u/.wine/drive_c/Games/Table Host.exe", "Table Host.exe"},
      {"wine64", "Z:\\opt/games\\Host.EXE", "Host.EXE"},
      {"wine64", "Host.exe", "Host.exe"},
      // Nothing usable in the argument: the loader's own name, as for any program.
      {"wine64-preloader", "/usr/lib/wine/wine64-preloader", "wine64-preloader"},
      {"wine64-preloader", "", "wine64-preloader"},
      {"wine64-preloader", "C:\\Games\\", "wine64-preloader"},
      {"wine64-preloader", "C:\\Games\\bad\xff.exe", ""},  // not text
      // Only the loader is read this way: no other program names itself by its argument.
      {"table-host", "C:\\Program Files\\WeChatAppEx.exe", "table-host"},
      {"wine64-preloader.old", "C:\\WeChatAppEx.exe", "wine64-preloader.old"},
      {"Wine", "C:\\WeChatAppEx.exe", "Wine"},
  };
  for (const auto& c : cases) {
    RunningCopy copy(folder, c.file_name, c.first_argument);
    ASSERT_NE(copy.pid(), 0u) << c.file_name;
    EXPECT_EQ(process_executable_name(copy.pid()), c.expected)
        << c.file_name << " started as " << c.first_argument;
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
