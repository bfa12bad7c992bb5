#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "capture/window_candidate.h"
#include "platform/linux/x11_init.h"
#include "support/x_test_client/x_test_client_process.h"

extern char** environ;

namespace vantorel::capture {
namespace {

namespace fs = std::filesystem;

// The test X client run from a copy of its executable under another file name and started with
// a first argument of the test's choosing, as the Wine loader runs a Windows program.
class RenamedClient {
 public:
  RenamedClient(const fs::path& folder, const std::string& file_name,
                const std::string& first_argument, const std::vector<std::string>& options) {
    const fs::path program = folder / file_name;
    fs::copy_file(test_support::x_test_client_path(), program,
                  fs::copy_options::overwrite_existing);
    int to_child[2];
    int from_child[2];
    if (pipe2(to_child, O_CLOEXEC) != 0 || pipe2(from_child, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
    std::vector<std::string> all{first_argument};
    all.insert(all.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int spawned =
        posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(to_child[0]);
    ::close(from_child[1]);
    input_ = to_child[1];  // kept open: the client ends when its input does
    output_ = from_child[0];
    if (spawned != 0) {
      pid_ = -1;
      return;
    }
    const std::string first = read_line();
    if (first.starts_with("window ")) window_ = std::stoull(first.substr(7));
  }
  ~RenamedClient() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (input_ >= 0) ::close(input_);
    if (output_ >= 0) ::close(output_);
  }
  RenamedClient(const RenamedClient&) = delete;
  RenamedClient& operator=(const RenamedClient&) = delete;

  platform::WindowId window() const { return window_; }
  std::uint32_t pid() const { return static_cast<std::uint32_t>(pid_); }

 private:
  // One line of the client's output, waiting at most 20 s for it.
  std::string read_line() {
    std::string line;
    char c = 0;
    while (true) {
      pollfd ready{output_, POLLIN, 0};
      if (::poll(&ready, 1, 20'000) != 1 || ::read(output_, &c, 1) != 1 || c == '\n') break;
      line += c;
    }
    return line;
  }

  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  platform::WindowId window_ = 0;
};

std::optional<WindowCandidate> find(const std::vector<WindowCandidate>& list,
                                    platform::WindowId hwnd) {
  for (const auto& c : list) {
    if (c.hwnd == hwnd) return c;
  }
  return std::nullopt;
}

TEST(WindowCandidateDisplayTest, WineHostIsRecognisedByItsWindowsProgram) {
  platform::linux_x11::init_threads();
  // Under the build folder: a temporary folder may forbid running programs.
  const fs::path folder =
      fs::path(VANTOREL_BINARY_DIR) / ("window_candidate_wine_" + std::to_string(getpid()));
  fs::create_directories(folder);
  const std::string host = "C:\\Program Files\\Tencent\\WeChat\\WeChatAppEx.exe";
  {
    test_support::XTestClientProcess plain({"--title", "A table"});
    RenamedClient wine(folder, "wine64-preloader", host, {"--title", "斗地主"});
    // Any other program may start itself under the host's name: it stays what it is.
    RenamedClient impostor(folder, "table-host", host, {"--title", "B table"});
    ASSERT_TRUE(plain.started()) << plain.failure();
    ASSERT_NE(wine.window(), 0u);
    ASSERT_NE(impostor.window(), 0u);

    auto list = list_window_candidates();
    ASSERT_TRUE(list) << list.error().full_text();
    const auto from_wine = find(*list, wine.window());
    const auto from_impostor = find(*list, impostor.window());
    ASSERT_TRUE(from_wine && from_impostor && find(*list, plain.window()));
    EXPECT_EQ(from_wine->exe, "wechatappex.exe");
    EXPECT_EQ(from_wine->pid, wine.pid());
    EXPECT_TRUE(from_wine->is_mini_game);
    EXPECT_EQ(from_impostor->exe, "table-host");
    EXPECT_FALSE(from_impostor->is_mini_game);
    // The host's window comes before the others although its title sorts after theirs.
    auto place = [&](platform::WindowId hwnd) {
      return std::find_if(list->begin(), list->end(),
                          [&](const WindowCandidate& c) { return c.hwnd == hwnd; }) -
             list->begin();
    };
    EXPECT_LT(place(wine.window()), place(plain.window()));
    EXPECT_LT(place(wine.window()), place(impostor.window()));
  }
  fs::remove_all(folder);
}

}  // namespace
}  // namespace vantorel::capture
