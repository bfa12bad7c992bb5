/*
 * Copies a rectangle of an X drawable into client memory and hands out a pointer to it, through a
 * shared-memory segment while that works and through XGetImage otherwise. read() checks the
 * rectangle and picks the way; both ways end in finish(), which checks the pixel layout and makes
 * windows without alpha opaque. The shared image and its segment are kept between reads, so a read
 * of the same size sets nothing up again. The pixels stay the reader's own, and the next read may
 * overwrite or free them.
 */
#include "platform/linux/x11_pixel_reader.h"

#include <X11/Xutil.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstring>

namespace vantorel::platform::linux_x11 {

PixelReader::PixelReader(Display* display, Visual* visual, int depth, bool use_shared_memory)
    : display_(display), visual_(visual), depth_(depth) {
  // -1 marks "no segment" for both fields, since 0 can be a real segment id and shmat() reports
  // failure as -1. release_segment() relies on the marker to know whether there is something to
  // unmap.
  segment_.shmid = -1;
  segment_.shmaddr = reinterpret_cast<char*>(-1);
  // The query only tells that the extension is there. Whether the server can really attach a
  // segment shows at the first shared read, which may clear this flag.
  shm_available_ = use_shared_memory && XShmQueryExtension(display_) != 0;
}

PixelReader::~PixelReader() {
  // Images go first, because shm_image_->data points into the segment.
  release_images();
  release_segment();
}

void PixelReader::release_images() {
  if (shm_image_ != nullptr) {
    shm_image_->data = nullptr;  // the segment is released on its own
    XDestroyImage(shm_image_);
    shm_image_ = nullptr;
  }
  if (plain_image_ != nullptr) {
    XDestroyImage(plain_image_);
    plain_image_ = nullptr;
  }
}

void PixelReader::release_segment() {
  // The server's side is detached and synced before the local mapping goes. The trap keeps an X
  // error from the detach away from the caller.
  if (segment_attached_) {
    ErrorTrap trap(display_);
    XShmDetach(display_, &segment_);
    trap.sync();
    segment_attached_ = false;
  }
  if (segment_.shmaddr != reinterpret_cast<char*>(-1)) {
    shmdt(segment_.shmaddr);
    segment_.shmaddr = reinterpret_cast<char*>(-1);
  }
  segment_.shmid = -1;
  segment_bytes_ = 0;
}

// Makes `segment_` hold at least `bytes`, attached here and in the server. A larger segment is
// reused: after 800 × 600 at 4 bytes a pixel (1,920,000 bytes), a 400 × 300 read needs 480,000 and
// keeps it. Growing destroys both stored images first, so a caller must not hold on to either of
// them across this call.
bool PixelReader::ensure_segment(std::size_t bytes) {
  if (segment_attached_ && segment_bytes_ >= bytes) return true;
  release_images();
  release_segment();
  const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (id < 0) return false;
  void* address = shmat(id, nullptr, 0);
  if (address == reinterpret_cast<void*>(-1)) {
    // Without the removal the segment would outlive the process, as System V segments are not
    // freed at exit.
    shmctl(id, IPC_RMID, nullptr);
    return false;
  }
  segment_.shmid = id;
  segment_.shmaddr = static_cast<char*>(address);
  segment_.readOnly = False;
  ErrorTrap trap(display_);
  const Bool attached = XShmAttach(display_, &segment_);
  const bool failed = trap.sync();
  // Once both sides are attached the segment can be marked for removal: it goes away with us.
  shmctl(id, IPC_RMID, nullptr);
  // XShmAttach() returns before the server has answered, so a refusal only appears as a trapped
  // error after the sync; both results count. Resetting the address keeps release_segment() from
  // unmapping it a second time.
  if (!attached || failed) {
    shmdt(segment_.shmaddr);
    segment_.shmaddr = reinterpret_cast<char*>(-1);
    segment_.shmid = -1;
    return false;
  }
  segment_attached_ = true;
  segment_bytes_ = bytes;
  return true;
}

Result<MappedPixels> PixelReader::read(Drawable drawable, const PixelRect& rect,
                                       XErrorInfo* error) {
  // Only the near edges are checked here. A rectangle that reaches past the far edge of the
  // drawable is refused by the server and comes back as a trapped error.
  if (rect.width() <= 0 || rect.height() <= 0 || rect.left < 0 || rect.top < 0 ||
      rect.width() > 0x7FFF || rect.height() > 0x7FFF) {
    return fail("采集区域无效");
  }
  // A failed shared read falls through to the plain way only if it cleared shm_available_, which
  // means the setup failed. When just the fetch failed, for instance because the window is gone,
  // the error is returned without a second try.
  if (shm_available_) {
    auto shared = read_shared(drawable, rect, error);
    // A server that refuses the segment (another machine, a restricted /dev/shm) is read the
    // plain way from now on.
    if (shared || shm_available_) return shared;
  }
  return read_plain(drawable, rect, error);
}

Result<MappedPixels> PixelReader::read_shared(Drawable drawable, const PixelRect& rect,
                                              XErrorInfo* error) {
  const auto width = static_cast<unsigned>(rect.width());
  const auto height = static_cast<unsigned>(rect.height());
  // The image fixes the size of the request, so another width or height needs a new one, even when
  // the segment is large enough.
  if (shm_image_ == nullptr || static_cast<unsigned>(shm_image_->width) != width ||
      static_cast<unsigned>(shm_image_->height) != height) {
    if (shm_image_ != nullptr) {
      shm_image_->data = nullptr;
      XDestroyImage(shm_image_);
      shm_image_ = nullptr;
    }
    // Created without data, because the segment's size follows from the bytes_per_line that Xlib
    // computes. The image keeps a pointer to `segment_`, so it sees the id and address that
    // ensure_segment() fills in afterwards.
    XImage* image = XShmCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap,
                                    nullptr, &segment_, width, height);
    if (image == nullptr) {
      shm_available_ = false;
      return fail("无法创建共享内存画面");
    }
    const std::size_t bytes = static_cast<std::size_t>(image->bytes_per_line) * height;
    // `image` stays a local until this succeeds, since ensure_segment() destroys the stored
    // images.
    if (!ensure_segment(bytes)) {
      image->data = nullptr;
      XDestroyImage(image);
      shm_available_ = false;
      return fail("无法使用共享内存读取画面");
    }
    image->data = segment_.shmaddr;
    shm_image_ = image;
  }
  ErrorTrap trap(display_);
  const Bool ok = XShmGetImage(display_, drawable, shm_image_, static_cast<int>(rect.left),
                               static_cast<int>(rect.top), AllPlanes);
  if (trap.sync() || !ok) {
    if (error != nullptr) *error = trap.first_error();
    return fail("读取窗口画面失败");
  }
  return finish(shm_image_);
}

Result<MappedPixels> PixelReader::read_plain(Drawable drawable, const PixelRect& rect,
                                             XErrorInfo* error) {
  if (plain_image_ != nullptr) {
    XDestroyImage(plain_image_);
    plain_image_ = nullptr;
  }
  ErrorTrap trap(display_);
  XImage* image = XGetImage(display_, drawable, static_cast<int>(rect.left),
                            static_cast<int>(rect.top), static_cast<unsigned>(rect.width()),
                            static_cast<unsigned>(rect.height()), AllPlanes, ZPixmap);
  if (trap.sync() || image == nullptr) {
    if (image != nullptr) XDestroyImage(image);
    if (error != nullptr) *error = trap.first_error();
    return fail("读取窗口画面失败");
  }
  // Stored before finish() runs, so the image has an owner even when its format is refused.
  plain_image_ = image;
  return finish(image);
}

Result<MappedPixels> PixelReader::finish(XImage* image) {
  // 32 bits per pixel, little-endian, red in the third byte: blue, green, red, then the fourth
  // byte, which carries alpha only on 32-bit (ARGB) windows.
  // XGetImage leaves the image's masks empty; the visual has them.
  if (image->bits_per_pixel != 32 || image->byte_order != LSBFirst || visual_ == nullptr ||
      visual_->red_mask != 0xFF0000 || visual_->green_mask != 0xFF00 ||
      visual_->blue_mask != 0xFF) {
    return fail("不支持的窗口像素格式");
  }
  const std::size_t pitch = static_cast<std::size_t>(image->bytes_per_line);
  const std::size_t rows = static_cast<std::size_t>(image->height);
  auto* data = reinterpret_cast<std::uint8_t*>(image->data);
  // The fourth byte has no defined meaning at other depths, so it is set to opaque. For a width of
  // 3, row_bytes is 12 and bytes 3, 7 and 11 are written; padding up to `pitch` is left alone.
  if (image->depth != 32) {
    const std::size_t row_bytes = static_cast<std::size_t>(image->width) * 4;
    for (std::size_t y = 0; y < rows; ++y) {
      std::uint8_t* row = data + y * pitch;
      for (std::size_t x = 3; x < row_bytes; x += 4) row[x] = 0xFF;
    }
  }
  return MappedPixels{data, pitch * rows, pitch};
}

}  // namespace vantorel::platform::linux_x11
