#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <regex>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string capture(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

// Waits (with a safety-net deadline) until the window tree matches or stops matching `pattern`.
bool await_tree(const std::regex& pattern, bool present, std::smatch& found, std::string& tree) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < deadline) {
    tree = capture("xwininfo -root -tree 2>/dev/null");
    if (std::regex_search(tree, found, pattern) == present) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

// `vantorel --sample` starts the viewer beside it and goes on; the viewer's window carries the
// mini-game title with a 960 × 444 client area, where the window search will look for it. The
// picture's path reaches the viewer byte for byte, also when it is not valid UTF-8.
TEST(SampleViewer, VantorelSampleOpensTheViewerWindow) {
  const fs::path dir =
      fs::temp_directory_path() / ("vantorel_sample_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  for (const std::string name : {"table.png",
                                 "t\xFF\xFE"
                                 "ble.png"}) {
    SCOPED_TRACE(name);
    const fs::path picture = dir / name;
    ASSERT_TRUE(cv::imwrite((dir / "plain.png").string(),
                            cv::Mat(90, 200, CV_8UC3, cv::Scalar(0, 128, 0))));
    fs::rename(dir / "plain.png", picture);

    const std::string command =
        std::string("'") + VANTOREL_EXE + "' --sample '" + picture.string() + "' >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    const std::regex line(R"re((0x[0-9a-f]+) "微信小游戏 · 验收样图".*\s(\d+)x(\d+)\+)re");
    std::smatch found;
    std::string tree;
    ASSERT_TRUE(await_tree(line, true, found, tree)) << tree;
    EXPECT_EQ(found[2].str(), "960");
    EXPECT_EQ(found[3].str(), "444");

    const std::string window = found[1].str();
    const std::string pid_text = capture("xprop -id " + window + " _NET_WM_PID");
    std::smatch pid;
    if (std::regex_search(pid_text, pid, std::regex(R"(= (\d+))"))) {
      ::kill(std::stoi(pid[1].str()), SIGTERM);
    }
    // The next case must not find this window again.
    std::smatch gone;
    EXPECT_TRUE(await_tree(std::regex(window + " "), false, gone, tree));
  }
  fs::remove_all(dir);
}

}  // namespace
