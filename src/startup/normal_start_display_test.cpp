// The program's normal start, as a user runs it: the real `vantorel` on the display with a home
// of its own and no account settings, its console window found by its title, the card panel of
// the demonstration beside it, a picture's capture on the console's page, and a quit signal
// ending it with code 0; the sample viewer started beside it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/x11_init.h"
#include "platform/window_capture.h"
#include "support/files/temp_folder.h"

extern char** environ;

namespace vantorel::startup {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::TempFolder;

std::string run_command(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

// Settings the program would otherwise read from the user's environment.
bool left_out(std::string_view entry) {
  for (std::string_view name :
       {"HOME=", "XDG_DATA_HOME=", "XDG_CONFIG_HOME=", "XDG_CACHE_HOME=", "LOCALAPPDATA=",
        "QT_QPA_PLATFORM=", "LSAN_OPTIONS=", "VANTOREL_API_ORIGIN=", "VANTOREL_PAYLOAD_KEY=",
        "VANTOREL_PAYLOAD_IV=", "VANTOREL_DEPLOYMENT_FILE=", "VANTOREL_CREDENTIAL_SERVICE=",
        "VANTOREL_DETECTOR_MODEL="}) {
    if (entry.starts_with(name)) return true;
  }
  return false;
}

// `vantorel` with its own home, data and configuration folders, standard error in a file.
class VantorelProcess {
 public:
  VantorelProcess(const TempFolder& home, std::vector<std::string> args)
      : stderr_path_(home / "stderr.txt") {
    for (const char* folder : {"data", "config", "cache"}) fs::create_directories(home / folder);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      if (!left_out(*e)) env.emplace_back(*e);
    }
    env.push_back("HOME=" + home.path().string());
    env.push_back("XDG_DATA_HOME=" + (home / "data").string());
    env.push_back("XDG_CONFIG_HOME=" + (home / "config").string());
    env.push_back("XDG_CACHE_HOME=" + (home / "cache").string());
    // In sanitizer builds: fontconfig keeps its cache until the process ends, which the leak
    // checker would report at every exit; any other leak still fails the exit code.
    const fs::path suppressions = home / "lsan.supp";
    std::ofstream(suppressions) << "leak:libfontconfig.so\n";
    env.push_back("LSAN_OPTIONS=suppressions=" + suppressions.string());
    args.insert(args.begin(), VANTOREL_EXE);
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, stderr_path_.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (::posix_spawn(&pid_, VANTOREL_EXE, &actions, nullptr, argv.data(), envp.data()) != 0)
      pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~VantorelProcess() {
    if (pid_ > 0 && !exit_status_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  pid_t pid() const { return pid_; }
  // The exit status once the process has ended within `limit`.
  std::optional<int> wait_for_exit(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!exit_status_ && std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        exit_status_ = status;
        break;
      }
      std::this_thread::sleep_for(20ms);
    }
    return exit_status_;
  }
  std::string standard_error() const { return test_support::read_file(stderr_path_); }

 private:
  fs::path stderr_path_;
  pid_t pid_ = -1;
  std::optional<int> exit_status_;
};

struct FoundWindow {
  std::uint64_t id = 0;
  int width = 0;
  int height = 0;
};

// The shown top-level windows of `pid` whose name is `name`, bigger than `min_side` each way, as
// the X server lists them (xwininfo) and their owner declares itself (_NET_WM_PID).
std::vector<FoundWindow> windows_of(pid_t pid, const std::string& name, int min_side) {
  std::vector<FoundWindow> out;
  const std::string tree = run_command("xwininfo -root -tree 2>/dev/null");
  const std::regex line("(0x[0-9a-f]+) \"" + name +
                        "\": \\(\"vantorel\" \"vantorel\"\\)\\s+(\\d+)x(\\d+)");
  for (auto it = std::sregex_iterator(tree.begin(), tree.end(), line); it != std::sregex_iterator();
       ++it) {
    const auto& m = *it;
    FoundWindow w{std::stoull(m[1].str(), nullptr, 16), std::stoi(m[2].str()),
                  std::stoi(m[3].str())};
    if (w.width <= min_side || w.height <= min_side) continue;
    const std::string props = run_command("xprop -id " + m[1].str() + " _NET_WM_PID 2>/dev/null");
    if (props.find("= " + std::to_string(pid)) == std::string::npos) continue;
    const std::string info = run_command("xwininfo -id " + m[1].str() + " 2>/dev/null");
    if (info.find("IsViewable") == std::string::npos) continue;
    out.push_back(w);
  }
  return out;
}

// Polls until `found` gives a window (at most `limit`).
std::optional<FoundWindow> await_window(const std::function<std::vector<FoundWindow>()>& found,
                                        std::chrono::milliseconds limit = 30s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    auto windows = found();
    if (!windows.empty()) return windows.front();
    std::this_thread::sleep_for(100ms);
  }
  return std::nullopt;
}

// One frame of the window as the X server has it (our own capture), as BGRA rows.
std::optional<cv::Mat> grab(std::uint64_t window) {
  std::mutex mutex;
  std::optional<cv::Mat> picture;
  auto capture = platform::start_window_capture(
      window, {}, [&](platform::CaptureFrame& frame) -> Result<void> {
        const platform::PixelRect all{0, 0, frame.width(), frame.height()};
        auto mapped = frame.map(all);
        if (!mapped) return fail(mapped.error());
        cv::Mat rows(static_cast<int>(frame.height()), static_cast<int>(frame.width()), CV_8UC4,
                     const_cast<std::uint8_t*>(mapped->data), mapped->row_pitch);
        std::lock_guard lock(mutex);
        if (!picture) picture = rows.clone();
        return {};
      });
  if (!capture) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  for (;;) {
    {
      std::lock_guard lock(mutex);
      if (picture || std::chrono::steady_clock::now() > deadline) break;
    }
    std::this_thread::sleep_for(20ms);
  }
  (void)(*capture)->stop();
  std::lock_guard lock(mutex);
  return picture;
}

// Pixels within `tolerance` of the colour (B, G, R) in each channel.
int pixels_near(const cv::Mat& bgra, cv::Vec3b colour, int tolerance = 24) {
  int n = 0;
  for (int y = 0; y < bgra.rows; ++y) {
    for (int x = 0; x < bgra.cols; ++x) {
      const auto& p = bgra.at<cv::Vec4b>(y, x);
      if (std::abs(p[0] - colour[0]) <= tolerance && std::abs(p[1] - colour[1]) <= tolerance &&
          std::abs(p[2] - colour[2]) <= tolerance)
        ++n;
    }
  }
  return n;
}

// Grabs the window until a frame satisfies `drawn` (a window may be mapped before its first
// paint), at most 30 s; the last frame either way.
std::optional<cv::Mat> grab_when(std::uint64_t window,
                                 const std::function<bool(const cv::Mat&)>& drawn) {
  std::optional<cv::Mat> shown;
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < deadline) {
    shown = grab(window);
    if (shown && drawn(*shown)) break;
    std::this_thread::sleep_for(200ms);
  }
  return shown;
}

// Writes a picture into the build folder for a person to look at.
void keep_picture(const std::string& name, const cv::Mat& bgra) {
  cv::imwrite((fs::path(VANTOREL_BINARY_DIR) / name).string(), bgra);
}

class NormalStart : public ::testing::Test {
 protected:
  void SetUp() override { platform::linux_x11::init_threads(); }
  TempFolder home_{"vantorel-normal-start"};
};

// A plain start and the demonstration both open the console window and draw its page; the
// demonstration adds the card panel and its counts. A term signal ends either with code 0.
TEST_F(NormalStart, TheConsoleOpensTheDemonstrationAddsItsPanelAndATermSignalQuits) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool panel;
  };
  for (const Case& k : {Case{"plain", {}, false}, Case{"demo", {"--demo"}, true}}) {
    SCOPED_TRACE(k.name);
    TempFolder home{"vantorel-normal-start"};
    VantorelProcess vantorel(home, k.args);
    ASSERT_GT(vantorel.pid(), 0);
    const auto console = await_window([&] { return windows_of(vantorel.pid(), "Vantorel", 3); });
    ASSERT_TRUE(console) << vantorel.standard_error();
    EXPECT_EQ(console->width, 760);
    EXPECT_EQ(console->height, 620);

    // The console page on its light background, around the white cards.
    const cv::Vec3b background{0xF5, 0xF7, 0xF7};
    const auto console_picture = grab_when(console->id, [&](const cv::Mat& m) {
      return pixels_near(m, background, 2) > 760 * 620 / 4;
    });
    ASSERT_TRUE(console_picture);
    keep_picture(std::string("normal_start_") + k.name + "_console.png", *console_picture);
    EXPECT_GT(pixels_near(*console_picture, background, 2), 760 * 620 / 4)
        << "the console's window background";

    if (k.panel) {
      const auto panel = await_window([&] { return windows_of(vantorel.pid(), "vantorel", 3); });
      ASSERT_TRUE(panel) << "the demonstration panel";
      // The panel's rack and lanes over its dark background.
      const auto contrast = [](const cv::Mat& m) {
        cv::Mat grey;
        cv::extractChannel(m, grey, 1);
        double lowest = 0, highest = 0;
        cv::minMaxLoc(grey, &lowest, &highest);
        return highest - lowest;
      };
      const auto panel_picture =
          grab_when(panel->id, [&](const cv::Mat& m) { return contrast(m) > 100; });
      ASSERT_TRUE(panel_picture);
      keep_picture("normal_start_demo_panel.png", *panel_picture);
      EXPECT_EQ(panel_picture->cols, panel->width);
      EXPECT_GT(contrast(*panel_picture), 100) << "the panel draws its counts over its background";
    }

    ::kill(vantorel.pid(), SIGTERM);
    const auto status = vantorel.wait_for_exit(20s);
    ASSERT_TRUE(status) << "still running 20 s after SIGTERM";
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    EXPECT_TRUE(windows_of(vantorel.pid(), "Vantorel", 3).empty());
    EXPECT_EQ(vantorel.standard_error().find("无法打开记牌器窗口"), std::string::npos)
        << vantorel.standard_error();
  }
}

TEST_F(NormalStart, APictureStartShowsThePictureOnTheConsoleAndAnInterruptQuits) {
  // A colour no part of the console's page uses.
  const cv::Vec3b magenta{0xB4, 0x1E, 0xC8};
  const fs::path picture = home_ / "table.png";
  ASSERT_TRUE(cv::imwrite(picture.string(), cv::Mat(140, 240, CV_8UC3, cv::Scalar(magenta))));
  VantorelProcess vantorel(home_, {"--image", picture.string()});
  ASSERT_GT(vantorel.pid(), 0);
  const auto console = await_window([&] { return windows_of(vantorel.pid(), "Vantorel", 3); });
  ASSERT_TRUE(console) << vantorel.standard_error();
  // The preview box shows the picture at about 340 × 200: the page has it once the first frame
  // went through the recognition.
  const auto shown =
      grab_when(console->id, [&](const cv::Mat& m) { return pixels_near(m, magenta) > 240 * 140; });
  ASSERT_TRUE(shown);
  keep_picture("normal_start_picture.png", *shown);
  EXPECT_GT(pixels_near(*shown, magenta), 240 * 140) << vantorel.standard_error();

  ::kill(vantorel.pid(), SIGINT);
  const auto status = vantorel.wait_for_exit(20s);
  ASSERT_TRUE(status) << "still running 20 s after SIGINT";
  ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
  EXPECT_EQ(WEXITSTATUS(*status), 0);
}

// `vantorel --sample` starts the viewer beside it and goes on to the console; the viewer's window
// carries the mini-game title with a 960 × 444 client area, where the window search will look for
// it. The picture's path reaches the viewer byte for byte, also when it is not valid UTF-8.
TEST_F(NormalStart, TheSampleOpensTheViewerWindowBesideTheConsole) {
  for (const std::string name : {"table.png",
                                 "t\xFF\xFE"
                                 "ble.png"}) {
    SCOPED_TRACE(name);
    const fs::path picture = home_ / name;
    ASSERT_TRUE(cv::imwrite((home_ / "plain.png").string(),
                            cv::Mat(90, 200, CV_8UC3, cv::Scalar(0, 128, 0))));
    fs::rename(home_ / "plain.png", picture);
    VantorelProcess vantorel(home_, {"--sample", picture.string()});
    ASSERT_GT(vantorel.pid(), 0);

    const std::regex viewer(R"re((0x[0-9a-f]+) "微信小游戏 · 验收样图".*\s(\d+)x(\d+)\+)re");
    std::smatch found;
    std::string tree;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
      tree = run_command("xwininfo -root -tree 2>/dev/null");
      if (std::regex_search(tree, found, viewer)) break;
      std::this_thread::sleep_for(50ms);
    }
    ASSERT_FALSE(found.empty()) << tree;
    EXPECT_EQ(found[2].str(), "960");
    EXPECT_EQ(found[3].str(), "444");
    EXPECT_TRUE(await_window([&] { return windows_of(vantorel.pid(), "Vantorel", 3); }))
        << vantorel.standard_error();

    // The viewer goes first, so that the next case cannot find this window again.
    const std::string window = found[1].str();
    std::smatch pid;
    const std::string pid_text = run_command("xprop -id " + window + " _NET_WM_PID");
    ASSERT_TRUE(std::regex_search(pid_text, pid, std::regex(R"(= (\d+))"))) << pid_text;
    ::kill(std::stoi(pid[1].str()), SIGTERM);
    ::kill(vantorel.pid(), SIGTERM);
    const auto status = vantorel.wait_for_exit(20s);
    ASSERT_TRUE(status) << "still running 20 s after SIGTERM";
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
    EXPECT_EQ(WEXITSTATUS(*status), 0) << vantorel.standard_error();
    bool gone = false;
    for (const auto until = std::chrono::steady_clock::now() + 30s;
         !gone && std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(50ms)) {
      gone =
          run_command("xwininfo -root -tree 2>/dev/null").find(window + " ") == std::string::npos;
    }
    EXPECT_TRUE(gone) << "the viewer's window " << window;
  }
}

}  // namespace
}  // namespace vantorel::startup
