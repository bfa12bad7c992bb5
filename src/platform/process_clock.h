#pragma once

// How long this process has been running, and how much memory it holds, as the system counts
// them (start-up reports and benchmarks read them).

#include <chrono>
#include <cstdint>
#include <optional>

namespace vantorel::platform {

// The time since the system started this process, in the system's clock ticks (10 ms on most
// Linux systems), so it includes loading the program before `main`. Nothing when unreadable.
std::optional<std::chrono::milliseconds> time_since_process_start();

// The resident memory of the process `pid` (0: this one), in bytes. Nothing when unreadable.
std::optional<std::uint64_t> resident_bytes(std::uint32_t pid = 0);

}  // namespace vantorel::platform
