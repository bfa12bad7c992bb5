#pragma once

// Counts the heap allocations made on the calling thread while a counter is alive, so that tests
// and fuzz targets can bound a decoder's work by its input's size instead of timing it.
//
// The counting lives in replacements of the global allocation functions
// (allocation_counter.cpp), which forward to malloc; link the object library
// `vantorel_tracking_allocation_counter` into the executable that uses this header.

#include <cstddef>

namespace vantorel::tracking::testing_support {

struct AllocationTally {
  std::size_t calls = 0;  // allocation functions called
  std::size_t bytes = 0;  // bytes asked for, over all calls
};

// Counts from construction to destruction, on this thread only; counters may nest.
class AllocationCounter {
 public:
  AllocationCounter();
  ~AllocationCounter();
  AllocationCounter(const AllocationCounter&) = delete;
  AllocationCounter& operator=(const AllocationCounter&) = delete;

  // What this thread allocated since this counter started.
  AllocationTally tally() const;

 private:
  AllocationTally start_;
};

}  // namespace vantorel::tracking::testing_support
