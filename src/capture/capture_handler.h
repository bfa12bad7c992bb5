#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "base/bgra_image.h"
#include "base/error.h"
#include "platform/window_capture.h"
#include "platform/window_system.h"

namespace vantorel::capture {

// Frames closer together than this are dropped.
constexpr std::chrono::milliseconds kFrameGate{500};
constexpr std::uint64_t kMaxFramePixels = 64'000'000;

// The part of a captured frame that shows the window's client area: the whole frame when the
// geometry is unknown, nothing when the client area is empty or lies outside the frame.
std::optional<platform::PixelRect> client_crop_rect(
    std::uint32_t frame_width, std::uint32_t frame_height,
    const std::optional<platform::WindowGeometry>& geometry);

// Tightly packed BGRA rows (width × 4 bytes each) of a mapped block: the block itself when its
// rows carry no padding, else the rows copied one by one into `scratch`. Fails with
// "画面像素长度异常" when the block holds fewer pixels than the rectangle.
Result<std::span<const std::uint8_t>> repack_rows(const platform::MappedPixels& mapped,
                                                  std::uint32_t width, std::uint32_t height,
                                                  std::vector<std::uint8_t>& scratch);

// Receives the frames of one capture on the capture thread: limits their rate and size, cuts out
// the client area and offers the pixels to the worker. Touched only by the capture thread.
class CaptureHandler {
 public:
  using Clock = std::chrono::steady_clock;
  // Tightly packed BGRA pixels of the client area.
  using Frame = BgraImage;
  // Hands a frame on without waiting (the frame is dropped when the worker is busy).
  using FrameOffer = std::function<void(Frame&&)>;
  using GeometryReader = std::function<std::optional<platform::WindowGeometry>()>;
  using Now = std::function<Clock::time_point()>;

  CaptureHandler(FrameOffer offer, platform::WindowId hwnd, GeometryReader geometry,
                 Now now = &Clock::now);

  // The frame callback; an error ends the capture.
  Result<void> on_frame_arrived(platform::CaptureFrame& frame);

  platform::WindowId hwnd() const { return hwnd_; }

 private:
  FrameOffer offer_;
  platform::WindowId hwnd_;
  GeometryReader geometry_;
  Now now_;
  std::optional<Clock::time_point> last_accepted_;
  std::vector<std::uint8_t> repack_buffer_;
};

// A geometry reader for `hwnd` over a window-system connection opened on first use by the
// thread that calls it.
CaptureHandler::GeometryReader window_geometry_reader(platform::WindowId hwnd);

}  // namespace vantorel::capture
