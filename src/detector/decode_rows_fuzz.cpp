// Arbitrary model output rows and frame sizes through decoding, the observation encoding, the
// strip geometry and the preview.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "detector/detector.h"
#include "detector/observation.h"
#include "detector/preview.h"
#include "detector/strip_geometry.h"

namespace {
const std::vector<std::string> kNames(25, "x");
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vantorel::detector;
  if (size < 4) return 0;
  // The first four bytes pick a frame size (sides up to 3000, at most about 200,000 pixels,
  // so the preview's reduction is reached without slowing every run); the rest are rows of six
  // floats.
  const std::uint32_t width = 1 + (data[0] | (data[1] << 8)) % 3000;
  const std::uint32_t height =
      1 + (data[2] | (data[3] << 8)) % std::max<std::uint32_t>(1, 200000 / width);
  data += 4;
  size -= 4;
  const Letterbox lb = letterbox_for(width, height);
  const DecodeContext context{0.25f, kNames, lb.s, lb.pad_x, lb.pad_y, float(width), float(height)};
  std::vector<Detection> detections;
  const std::size_t row_bytes = sizeof(float) * kRowValues;
  for (std::size_t at = 0; at + row_bytes <= size; at += row_bytes) {
    float row[kRowValues];
    std::memcpy(row, data + at, row_bytes);
    if (auto d = decode_row(std::span<const float, kRowValues>(row, kRowValues), context)) {
      for (float v : d->bounds) {
        if (!(v >= 0.0f && v <= 1.0f)) __builtin_trap();
      }
      if (!(d->bounds[2] > d->bounds[0]) || !(d->bounds[3] > d->bounds[1])) __builtin_trap();
      detections.push_back(std::move(*d));
    }
  }
  const auto bytes = encode_observation(detections);
  if (bytes.size() % kRecordBytes != 0 || bytes.size() > kMaxRecords * kRecordBytes) {
    __builtin_trap();
  }
  for (std::size_t i = 0; i < bytes.size(); i += kRecordBytes) {
    if (bytes[i] > 23) __builtin_trap();
  }
  (void)strip_geometry_from_detections(detections);
  vantorel::BgraImage frame{std::vector<std::uint8_t>(std::size_t{width} * height * 4, 0x40), width,
                            height};
  const auto preview = draw_preview(frame, detections);
  if (!preview.holds_pixels()) __builtin_trap();
  return 0;
}
