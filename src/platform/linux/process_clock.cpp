/*
 * Reads a process's age and resident memory from the text files under /proc. Both functions load a
 * whole file through read_small_file, pick one value out of it and return nullopt when it is
 * missing or malformed. The age is the time since boot now minus the start time since boot.
 */
#include "platform/process_clock.h"

#include <time.h>
#include <unistd.h>

#include <charconv>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace vantorel::platform {

namespace {

std::optional<std::string> read_small_file(const std::string& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A pid of 0 stands for the calling process: (0, "stat") gives /proc/self/stat.
std::string proc_path(std::uint32_t pid, std::string_view file) {
  return "/proc/" + (pid == 0 ? std::string("self") : std::to_string(pid)) + "/" +
         std::string(file);
}

}  // namespace

std::optional<std::chrono::milliseconds> time_since_process_start() {
  const auto stat = read_small_file(proc_path(0, "stat"));
  if (!stat) return std::nullopt;
  // The command name in parentheses may hold spaces and parentheses of its own: the fields are
  // counted from the last ')'. The start time is field 22, the 20th after it.
  const auto close = stat->rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(stat->substr(close + 1));
  std::string field;
  // Each pass overwrites `field`, so the 20th pass leaves the start time in it.
  for (int i = 0; i < 20 && fields >> field; ++i) {
  }
  std::uint64_t start_ticks = 0;
  const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), start_ticks);
  if (ec != std::errc() || end != field.data() + field.size()) return std::nullopt;
  const long ticks_per_second = sysconf(_SC_CLK_TCK);
  timespec now{};
  // The kernel counts start times from boot with suspended time included, so the clock must be
  // CLOCK_BOOTTIME; CLOCK_MONOTONIC stops during suspend.
  if (ticks_per_second <= 0 || clock_gettime(CLOCK_BOOTTIME, &now) != 0) return std::nullopt;
  const auto since_boot = std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
  // Multiplying first keeps the fraction of a second: 12345 ticks at 100 per second are 123450 ms.
  const auto started = std::chrono::milliseconds(start_ticks * 1000 / ticks_per_second);
  const auto running = std::chrono::duration_cast<std::chrono::milliseconds>(since_boot) - started;
  if (running.count() < 0) return std::nullopt;
  return running;
}

std::optional<std::uint64_t> resident_bytes(std::uint32_t pid) {
  const auto status = read_small_file(proc_path(pid, "status"));
  if (!status) return std::nullopt;
  // The leading newline ties the match to the start of a line; the 7 below is this string's
  // length.
  const auto at = status->find("\nVmRSS:");
  if (at == std::string::npos) return std::nullopt;
  std::istringstream line(status->substr(at + 7));
  std::uint64_t kib = 0;
  std::string unit;
  if (!(line >> kib >> unit) || unit != "kB") return std::nullopt;
  return kib * 1024;
}

}  // namespace vantorel::platform
