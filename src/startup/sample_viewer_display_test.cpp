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

// `vantorel --sample` starts the viewer beside it and goes on; the viewer's window carries the
// mini-game title with a 960 × 444 client area, where the window search will look for it.
TEST(SampleViewer, VantorelSampleOpensTheViewerWindow) {
  const fs::path dir =
      fs::temp_directory_path() / ("vantorel_sample_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path picture = dir / "table.png";
  ASSERT_TRUE(cv::imwrite(picture.string(), cv::Mat(90, 200, CV_8UC3, cv::Scalar(0, 128, 0))));

  const std::string command =
      std::string("'") + VANTOREL_EXE + "' --sample '" + picture.string() + "' >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  // Safety-net deadline for the window to be mapped; it normally appears within a second.
  const std::regex line(R"re((0x[0-9a-f]+) "微信小游戏 · 验收样图".*\s(\d+)x(\d+)\+)re");
  std::smatch found;
  std::string tree;
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  bool seen = false;
  while (!seen && std::chrono::steady_clock::now() < deadline) {
    tree = capture("xwininfo -root -tree 2>/dev/null");
    seen = std::regex_search(tree, found, line);
    if (!seen) std::this_thread::sleep_for(50ms);
  }
  ASSERT_TRUE(seen) << tree;
  EXPECT_EQ(found[2].str(), "960");
  EXPECT_EQ(found[3].str(), "444");

  const std::string pid_text = capture("xprop -id " + found[1].str() + " _NET_WM_PID");
  std::smatch pid;
  if (std::regex_search(pid_text, pid, std::regex(R"(= (\d+))"))) {
    ::kill(std::stoi(pid[1].str()), SIGTERM);
  }
  fs::remove_all(dir);
}

}  // namespace
