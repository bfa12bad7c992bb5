#pragma once

// The one picture type of the program: BGRA pixels with a process-wide identity. Captured window
// frames, decoded picture files, recognition previews and thumbnails are all BgraImages; the UI
// wraps one in its own image type without copying. The pixels cannot change once the image is
// made, so a shared image can be read from any thread.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vantorel {

// The longest side of a picture the program takes in, from a window capture or a picture file.
inline constexpr std::uint32_t kMaxImageSide = 16'384;

class BgraImage {
 public:
  // `pixels` holds width × height × 4 bytes: rows top to bottom, no padding, each pixel blue,
  // green, red, alpha. Each image gets a fresh id from the process-wide counter. The size is not
  // checked here: readers that index the pixels check `holds_pixels()` first.
  BgraImage(std::vector<std::uint8_t> pixels, std::uint32_t width, std::uint32_t height);

  const std::vector<std::uint8_t>& pixels() const { return pixels_; }
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  // The buffer holds exactly width × height pixels.
  bool holds_pixels() const {
    return pixels_.size() == static_cast<std::size_t>(width_) * height_ * 4;
  }
  // Physical pixels per logical pixel; these pictures are always drawn at 1.0.
  float scale_factor() const { return 1.0f; }
  // Unique among all images of the process (a copy keeps its original's, as it has the same
  // pixels); a renderer may cache by it.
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
