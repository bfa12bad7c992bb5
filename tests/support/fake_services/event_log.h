#pragma once

// The standalone fake's log: one JSON object per line, written and flushed as each thing happens,
// so a scenario can follow it while the fake runs. Every line starts with
//   "n"      its number, from 1, in the order the lines were written
//   "t_ms"   milliseconds since the fake started (steady clock)
//   "mono_us" the system's monotonic clock in microseconds, which every process of the machine
//            shares, so a scenario can line the fake's events up with its own and others' times
//   "source" "services", "api", "node" or "control"
//   "event"  what happened ("request"s are named by endpoint: "captcha", "login", ...)
// followed by the event's own members.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/json_value.h"

namespace vantorel::fake_services {

class EventLog {
 public:
  // Creates (or empties) the file.
  static Result<std::unique_ptr<EventLog>> open(const std::string& path);
  ~EventLog();
  EventLog(const EventLog&) = delete;
  EventLog& operator=(const EventLog&) = delete;

  // Writes one line; `fields` is an object whose members follow the common ones. Thread-safe.
  void write(std::string_view source, std::string_view event, const json::Value& fields = {});

 private:
  explicit EventLog(int fd) : fd_(fd) {}

  int fd_ = -1;
  std::mutex mutex_;
  std::uint64_t count_ = 0;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace vantorel::fake_services
