/*
 * Gives each constructed image its id from one atomic counter; relaxed order is enough, since only
 * uniqueness matters.
 */
#include "base/bgra_image.h"

#include <atomic>
#include <utility>

namespace vantorel {

std::uint64_t next_image_id() {
  static std::atomic<std::uint64_t> counter{0};
  return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

BgraImage::BgraImage(std::vector<std::uint8_t> pixels, std::uint32_t width, std::uint32_t height)
    : pixels_(std::move(pixels)), width_(width), height_(height), id_(next_image_id()) {}

}  // namespace vantorel
