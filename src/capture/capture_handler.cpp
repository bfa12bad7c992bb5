/*
 * Turns frames of a captured window into tightly packed BGRA images of its client area and offers
 * them on. A frame passes the time gate and the size checks, then the geometry gives the crop
 * rectangle, only that rectangle is mapped, and its rows are packed and copied into an image of
 * their own. A dropped frame counts as success, while an oversized frame, a failed mapping or a
 * short block is an error. The last accepted time and the repack buffer carry over between calls
 * without a lock.
 */
#include "capture/capture_handler.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace vantorel::capture {

std::optional<platform::PixelRect> client_crop_rect(
    std::uint32_t frame_width, std::uint32_t frame_height,
    const std::optional<platform::WindowGeometry>& geometry) {
  const std::int64_t W = frame_width;
  const std::int64_t H = frame_height;
  const platform::PixelRect whole{0, 0, W, H};
  if (!geometry) return whole;
  const auto& g = *geometry;
  const std::int64_t fw = g.frame_right - g.frame_left;
  const std::int64_t fh = g.frame_bottom - g.frame_top;
  if (g.client_width <= 0 || g.client_height <= 0 || fw <= 0 || fh <= 0) return std::nullopt;
  // Screen units become frame pixels, multiplying before dividing so the integer division keeps
  // the scale: W = 150, fw = 100 and an offset of 25 give 37, while 150 / 100 first would give 25.
  const std::int64_t x0 = W * std::clamp<std::int64_t>(g.client_x - g.frame_left, 0, fw) / fw;
  const std::int64_t x1 =
      W * std::clamp<std::int64_t>(g.client_x - g.frame_left + g.client_width, 0, fw) / fw;
  const std::int64_t y0 = H * std::clamp<std::int64_t>(g.client_y - g.frame_top, 0, fh) / fh;
  const std::int64_t y1 =
      H * std::clamp<std::int64_t>(g.client_y - g.frame_top + g.client_height, 0, fh) / fh;
  // A client area beyond the frame has both edges clamped to the same side, which leaves no
  // pixels.
  if (x0 >= x1 || y0 >= y1) return std::nullopt;
  return platform::PixelRect{x0, y0, x1, y1};
}

Result<std::span<const std::uint8_t>> repack_rows(const platform::MappedPixels& mapped,
                                                  std::uint32_t width, std::uint32_t height,
                                                  std::vector<std::uint8_t>& scratch) {
  const std::size_t row_bytes = static_cast<std::size_t>(width) * 4;
  const std::size_t tight = row_bytes * height;
  if (mapped.data == nullptr && tight > 0) return fail("画面像素长度异常");
  if (mapped.row_pitch == row_bytes) {
    const std::size_t available = std::min(mapped.size, mapped.row_pitch * height);
    if (available < tight) return fail("画面像素长度异常");
    // This span points into the mapped block, so it is valid only as long as the mapping.
    return std::span<const std::uint8_t>(mapped.data, tight);
  }
  scratch.clear();
  scratch.reserve(tight);
  for (std::size_t y = 0; y < height; ++y) {
    const std::size_t offset = y * mapped.row_pitch;
    // Checked before the unsigned subtraction below, which would otherwise wrap. The last row
    // needs no padding: three 8-byte rows at pitch 12 fit in 32 bytes.
    if (offset >= mapped.size) break;
    const std::size_t take = std::min(row_bytes, mapped.size - offset);
    scratch.insert(scratch.end(), mapped.data + offset, mapped.data + offset + take);
    if (take < row_bytes) break;
  }
  if (scratch.size() < tight) return fail("画面像素长度异常");
  return std::span<const std::uint8_t>(scratch.data(), tight);
}

CaptureHandler::CaptureHandler(FrameOffer offer, platform::WindowId hwnd, GeometryReader geometry,
                               Now now)
    : offer_(std::move(offer)), hwnd_(hwnd), geometry_(std::move(geometry)), now_(std::move(now)) {}

Result<void> CaptureHandler::on_frame_arrived(platform::CaptureFrame& frame) {
  const auto now = now_();
  if (last_accepted_ && now - *last_accepted_ < kFrameGate) return {};
  const std::uint32_t W = frame.width();
  const std::uint32_t H = frame.height();
  if (W == 0 || H == 0) return {};
  if (W > kMaxImageSide || H > kMaxImageSide ||
      static_cast<std::uint64_t>(W) * H > kMaxFramePixels) {
    return fail("窗口画面过大");
  }
  // Set after the size checks, so an empty frame leaves the gate open, but before cropping, so a
  // frame without a visible client area still uses up the interval.
  last_accepted_ = now;

  const auto rect = client_crop_rect(W, H, geometry_ ? geometry_() : std::nullopt);
  if (!rect) return {};
  auto mapped = frame.map(*rect);
  if (!mapped) return fail(mapped.error());
  const auto width = static_cast<std::uint32_t>(rect->width());
  const auto height = static_cast<std::uint32_t>(rect->height());
  auto packed = repack_rows(*mapped, width, height, repack_buffer_);
  if (!packed) return fail(packed.error());
  // The pixels are copied because the span refers to the mapping or to the buffer the next frame
  // overwrites.
  offer_(Frame(std::vector<std::uint8_t>(packed->begin(), packed->end()), width, height));
  return {};
}

CaptureHandler::GeometryReader window_geometry_reader(platform::WindowId hwnd) {
  // Shared pointers let copies of the returned function use one connection and one flag.
  auto connection = std::make_shared<std::optional<platform::WindowSystem>>();
  auto tried = std::make_shared<bool>(false);
  return [hwnd, connection, tried]() -> std::optional<platform::WindowGeometry> {
    if (!*tried) {
      *tried = true;
      if (auto opened = platform::WindowSystem::open()) connection->emplace(std::move(*opened));
    }
    if (!connection->has_value()) return std::nullopt;
    return (*connection)->window_geometry(hwnd);
  };
}

}  // namespace vantorel::capture
