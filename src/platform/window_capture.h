#pragma once

// Continuous capture of one window's pixels on a thread of its own. The capture calls a frame
// handler on that thread for each frame; the handler asks the frame for the rectangle it wants,
// which is the only part copied out of the window system.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "base/error.h"
#include "platform/window_system.h"

namespace vantorel::platform {

struct CaptureSettings {
  bool capture_cursor = false;
  // Whether the system draws a border around the captured window; nothing leaves it to the
  // system's default.
  std::optional<bool> draw_border = false;
};

// A pixel rectangle of a frame: left and top included, right and bottom excluded.
struct PixelRect {
  std::int64_t left = 0;
  std::int64_t top = 0;
  std::int64_t right = 0;
  std::int64_t bottom = 0;
  std::int64_t width() const { return right - left; }
  std::int64_t height() const { return bottom - top; }
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// A mapped block of BGRA pixels: `height` rows of `row_pitch` bytes each (the last may be
// shorter); valid until the frame handler returns.
struct MappedPixels {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::size_t row_pitch = 0;
};

// One frame as the handler sees it, valid during the handler's call.
class CaptureFrame {
 public:
  virtual ~CaptureFrame() = default;
  virtual std::uint32_t width() const = 0;
  virtual std::uint32_t height() const = 0;
  // Copies the rectangle of the frame out of the window system and maps it.
  virtual Result<MappedPixels> map(const PixelRect& rect) = 0;
};

// Called on the capture thread for each frame; an error ends the capture with that error. The
// capture releases the handler on that thread as it ends, so what the handler holds (the sending
// end of a queue) tells its users of the end at once.
using FrameHandler = std::function<Result<void>(CaptureFrame&)>;

// A running capture. Destroying it stops the capture.
class WindowCapture {
 public:
  virtual ~WindowCapture() = default;
  // True once the capture has ended on its own (the window closed, or an error).
  virtual bool is_finished() const = 0;
  // Halts the capture, waits for its thread and returns the capture's result.
  virtual Result<void> stop() = 0;
  // Waits for a capture that has ended on its own and returns its result.
  virtual Result<void> join() = 0;
  // Like join, but waits at most `limit`: nothing when the capture is still running then.
  virtual std::optional<Result<void>> join_for(std::chrono::milliseconds limit) = 0;
};

// How the X11 capture reads pixels; the defaults suit the program, benchmarks and tests change
// them.
struct CaptureTuning {
  // How often the capture thread offers a frame to the handler.
  std::chrono::milliseconds frame_interval{100};
  // Read through shared memory when the display offers it.
  bool use_shared_memory = true;
};

// Starts capturing `window` on a new thread. Fails when the window cannot be captured.
Result<std::unique_ptr<WindowCapture>> start_window_capture(WindowId window,
                                                            const CaptureSettings& settings,
                                                            FrameHandler handler,
                                                            const CaptureTuning& tuning = {});

}  // namespace vantorel::platform
