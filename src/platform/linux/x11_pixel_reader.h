#pragma once

// Reads rectangles of a drawable as BGRA pixels: through a shared-memory segment when the
// display offers MIT-SHM, with a plain XGetImage otherwise.

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <cstddef>
#include <cstdint>

#include "base/error.h"
#include "platform/linux/x11_error_trap.h"
#include "platform/window_capture.h"

namespace vantorel::platform::linux_x11 {

class PixelReader {
 public:
  // `visual` and `depth` describe the drawables that will be read.
  PixelReader(Display* display, Visual* visual, int depth, bool use_shared_memory);
  ~PixelReader();
  PixelReader(const PixelReader&) = delete;
  PixelReader& operator=(const PixelReader&) = delete;

  bool uses_shared_memory() const { return shm_available_; }

  // Reads the rectangle of `drawable`. The pixels stay valid until the next read. `error`
  // receives what the server reported when the read fails.
  Result<MappedPixels> read(Drawable drawable, const PixelRect& rect, XErrorInfo* error = nullptr);

 private:
  Result<MappedPixels> read_shared(Drawable drawable, const PixelRect& rect, XErrorInfo* error);
  Result<MappedPixels> read_plain(Drawable drawable, const PixelRect& rect, XErrorInfo* error);
  Result<MappedPixels> finish(XImage* image);
  bool ensure_segment(std::size_t bytes);
  void release_segment();
  void release_images();

  Display* display_;
  Visual* visual_;
  int depth_;
  bool shm_available_ = false;
  XShmSegmentInfo segment_{};
  std::size_t segment_bytes_ = 0;
  bool segment_attached_ = false;
  XImage* shm_image_ = nullptr;
  XImage* plain_image_ = nullptr;
};

}  // namespace vantorel::platform::linux_x11
