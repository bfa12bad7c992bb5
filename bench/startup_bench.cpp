// The program's start as a user meets it, on a real X display (Xvfb + openbox):
//   scripts/with_display build/default/bench/bench_startup
// Each iteration starts the real `vantorel` (no arguments: the console window, no round) with
// VANTOREL_REPORT_START set and reads the line the program writes once the console window's
// first frame is on the screen. The iteration time is the program's own count from the process's
// start (10 ms ticks); `after_normal_start_ms` is the part after the start-up began. `cold`
// starts each time in a new home folder (no prefs, no caches of its own); `warm` starts again in a
// home folder a first start has already used. BM_ResidentWithConsoleOpen reads the resident
// memory of the running program 2 s after its first frame.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/process_clock.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct StartReport {
  double since_process_start_ms = 0;
  double since_normal_start_ms = 0;
};

// One running `vantorel` whose standard error the benchmark reads.
class Program {
 public:
  explicit Program(const fs::path& home) {
    int err[2];
    if (pipe(err) != 0) return;
    std::vector<std::string> env_text;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      if (entry.rfind("HOME=", 0) == 0 || entry.rfind("XDG_", 0) == 0) continue;
      env_text.push_back(entry);
    }
    env_text.push_back("HOME=" + home.string());
    env_text.push_back("XDG_RUNTIME_DIR=" + home.string());
    env_text.push_back("VANTOREL_REPORT_START=1");
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string path = VANTOREL_PROGRAM;
    char* argv[] = {path.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(err[1]);
    err_ = err[0];
  }
  ~Program() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      // The program quits within its own bounded waits; a hung one is killed.
      for (int i = 0; i < 100; ++i) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
          pid_ = -1;
          break;
        }
        std::this_thread::sleep_for(50ms);
      }
      if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
      }
    }
    if (err_ >= 0) close(err_);
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  pid_t pid() const { return pid_; }

  // The start report, waiting at most 20 s for it.
  std::optional<StartReport> await_report() {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
      const auto line_end = text_.find('\n');
      if (line_end != std::string::npos) {
        const std::string line = text_.substr(0, line_end);
        text_.erase(0, line_end + 1);
        long long process_ms = 0;
        long long start_ms = 0;
        if (std::sscanf(line.c_str(),
                        "start report: first console frame %lld ms after the process started, "
                        "%lld ms",
                        &process_ms, &start_ms) == 2) {
          return StartReport{static_cast<double>(process_ms), static_cast<double>(start_ms)};
        }
        continue;
      }
      pollfd p{err_, POLLIN, 0};
      if (poll(&p, 1, 200) <= 0) continue;
      char chunk[4096];
      const ssize_t n = read(err_, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      text_.append(chunk, static_cast<std::size_t>(n));
    }
    return std::nullopt;
  }

 private:
  pid_t pid_ = -1;
  int err_ = -1;
  std::string text_;
};

fs::path new_home() {
  std::string pattern = (fs::temp_directory_path() / "vantorel-start-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void BM_StartToFirstFrame(benchmark::State& state) {
  const bool warm = state.range(0) == 1;
  fs::path shared_home;
  if (warm) {
    shared_home = new_home();
    Program first(shared_home);
    if (!first.await_report()) state.SkipWithError("the first start wrote no start report");
  }
  std::vector<double> after_start;
  for (auto _ : state) {
    const fs::path home = warm ? shared_home : new_home();
    std::optional<StartReport> report;
    {
      Program program(home);
      report = program.await_report();
    }
    if (!warm) fs::remove_all(home);
    if (!report) {
      state.SkipWithError("the program wrote no start report (is DISPLAY set?)");
      break;
    }
    state.SetIterationTime(report->since_process_start_ms / 1000.0);
    after_start.push_back(report->since_normal_start_ms);
  }
  if (warm) fs::remove_all(shared_home);
  state.counters["after_normal_start_ms_p50"] = median(after_start);
}
BENCHMARK(BM_StartToFirstFrame)
    ->ArgName("warm")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_ResidentWithConsoleOpen(benchmark::State& state) {
  for (auto _ : state) {
    const fs::path home = new_home();
    {
      Program program(home);
      if (!program.await_report()) {
        state.SkipWithError("the program wrote no start report (is DISPLAY set?)");
        break;
      }
      std::this_thread::sleep_for(2s);
      const auto resident =
          vantorel::platform::resident_bytes(static_cast<std::uint32_t>(program.pid()));
      if (!resident) {
        state.SkipWithError("the program's resident size is unreadable");
        break;
      }
      state.counters["resident_mib"] = static_cast<double>(*resident) / (1024.0 * 1024.0);
    }
    fs::remove_all(home);
  }
}
BENCHMARK(BM_ResidentWithConsoleOpen)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
