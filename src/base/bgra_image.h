#pragma once

// A picture of BGRA pixels with a process-wide identity, for handing finished frames (such as
// the recognition preview) from worker threads to the UI, which wraps it in its own image type.
// Immutable once made, so it can be shared between threads.

#include <cstdint>
#include <vector>

namespace vantorel {

class BgraImage {
 public:
  // `pixels` holds width × height × 4 bytes: rows top to bottom, no padding, each pixel blue,
  // green, red, alpha. Each image gets a fresh id from the process-wide counter.
  BgraImage(std::vector<std::uint8_t> pixels, std::uint32_t width, std::uint32_t height);

  const std::vector<std::uint8_t>& pixels() const { return pixels_; }
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  // Physical pixels per logical pixel; these pictures are always drawn at 1.0.
  float scale_factor() const { return 1.0f; }
  // Unique among all images of the process; a renderer may cache by it.
  std::uint64_t id() const { return id_; }

 private:
  std::vector<std::uint8_t> pixels_;
  std::uint32_t width_;
  std::uint32_t height_;
  std::uint64_t id_;
};

// The next image id of the process (never 0, never repeated).
std::uint64_t next_image_id();

}  // namespace vantorel
