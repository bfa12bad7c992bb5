#pragma once

#include <atomic>
#include <chrono>

namespace vantorel::ui {

using Instant = std::chrono::steady_clock::time_point;
using Duration = std::chrono::steady_clock::duration;

// The time source of timers, click counting and animations. Tests substitute a virtual clock.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual Instant now() const = 0;
};

class SystemClock final : public Clock {
 public:
  Instant now() const override { return std::chrono::steady_clock::now(); }
};

// Moves only when told to; thread-safe to read.
class VirtualClock final : public Clock {
 public:
  Instant now() const override { return Instant(Duration(ticks_.load())); }
  void advance(Duration d) { ticks_ += d.count(); }
  void set(Instant t) { ticks_ = t.time_since_epoch().count(); }

 private:
  // Starts well after the epoch so that "now minus something" stays meaningful.
  std::atomic<Duration::rep> ticks_{
      std::chrono::duration_cast<Duration>(std::chrono::hours(1)).count()};
};

}  // namespace vantorel::ui
