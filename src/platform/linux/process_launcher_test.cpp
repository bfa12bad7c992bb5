/*
 * Spawns a real shell that writes its arguments to a file, then compares that file byte for byte
 * and waits until no zombie child is left. A second spawn, of a missing program, must come back as
 * an error.
 */
#include "platform/process_launcher.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "support/files/temp_folder.h"

namespace vantorel::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using test_support::read_file;

// Children of this process that have ended but were not reaped.
int zombie_children() {
  int zombies = 0;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = read_file(entry.path() / "stat");
    // A command name may itself hold ')', so the state and the parent's pid are read after the
    // last one.
    const auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == ::getpid() &&
        state == 'Z') {
      ++zombies;
    }
  }
  return zombies;
}

TEST(ProcessLauncher, SpawnPassesTheArgumentVectorExactlyAndReaps) {
  const test_support::TempFolder dir("vantorel-launcher");
  const fs::path out = dir / "argv";
  // With `sh -c`, the argument after the script becomes $0, here the output path, and "$@" starts
  // at --x. The script writes a .tmp file and renames it, so once `out` exists its content is
  // complete.
  const std::vector<std::string> args = {
      "-c",         "printf '%s\\n' \"$@\" > \"$0.tmp\" && mv \"$0.tmp\" \"$0\"",
      out.string(), "--x",
      "two words",  "$(touch nope)",
      "\xFF\xFE"};
  ASSERT_TRUE(spawn_detached("/bin/sh", args));
  // Safety-net deadline; the child finishes at once.
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!fs::exists(out) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(read_file(out), "--x\ntwo words\n$(touch nope)\n\xFF\xFE\n");
  // The file would exist if a shell had expanded the $(touch nope) argument.
  EXPECT_FALSE(fs::exists(fs::current_path() / "nope"));
  // The reaping runs on another thread and may lag behind the output file, so it is polled under
  // the same deadline.
  while (zombie_children() > 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(zombie_children(), 0);

  auto missing = spawn_detached(dir / "no-such-viewer", {});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().full_text(), "No such file or directory");
}

}  // namespace
}  // namespace vantorel::platform
