#pragma once

// Keeps some cores busy while it lives, as other work on a loaded machine would, so that tests
// of timing-sensitive code meet late wake-ups and preemption.
//   BusyThreads load(4);

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace vantorel::test_support {

class BusyThreads {
 public:
  explicit BusyThreads(unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
      threads_.emplace_back([this, i] {
        std::uint64_t x = 0x9E3779B97F4A7C15ull + i;
        while (!stop_.load(std::memory_order_relaxed)) {
          // Arithmetic the compiler cannot drop, in short bursts between checks of the flag.
          for (int k = 0; k < 10'000; ++k) x = x * 6364136223846793005ull + 1442695040888963407ull;
          sink_.fetch_xor(x, std::memory_order_relaxed);
        }
      });
    }
  }
  ~BusyThreads() {
    stop_.store(true, std::memory_order_relaxed);
    for (auto& thread : threads_) thread.join();
  }
  BusyThreads(const BusyThreads&) = delete;
  BusyThreads& operator=(const BusyThreads&) = delete;

 private:
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> sink_{0};
  std::vector<std::thread> threads_;
};

}  // namespace vantorel::test_support
