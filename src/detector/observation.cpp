/*
 * Packs detections into fixed-size binary records. Detections are split by class into two groups
 * of references, cut down if together they exceed the cap, then written group A first. The
 * references point into the caller's span, which must outlive the groups.
 */
#include "detector/observation.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace vantorel::detector {

namespace {

constexpr std::uint32_t kLastGroupA = 15;
constexpr std::uint32_t kLastGroupB = 23;

// A key whose integer order is the IEEE 754 total order of the float.
std::int32_t total_order_key(float f) {
  const auto bits = std::bit_cast<std::int32_t>(f);
  // For a negative float the mask is 0x7FFFFFFF, which flips every bit but the sign and so
  // reverses the order: -2.0 then sorts below -1.0. Positive values are unchanged. NaN gets a
  // fixed place too, so sorting stays well defined.
  return bits ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 31) >> 1);
}

float centre_x(const Detection& d) { return (d.bounds[0] + d.bounds[2]) * 0.5f; }
float centre_y(const Detection& d) { return (d.bounds[1] + d.bounds[3]) * 0.5f; }

bool ranks_before(const Detection& a, const Detection& b) {
  const auto ca = total_order_key(a.confidence);
  const auto cb = total_order_key(b.confidence);
  if (ca != cb) return ca > cb;
  if (a.class_id != b.class_id) return a.class_id < b.class_id;
  const auto ya = total_order_key(centre_y(a));
  const auto yb = total_order_key(centre_y(b));
  if (ya != yb) return ya < yb;
  return total_order_key(centre_x(a)) < total_order_key(centre_x(b));
}

void keep_best(DetectionRefs& group, std::size_t count) {
  // Sorts even when nothing needs to be removed; the caller therefore calls this just when over
  // the cap, to keep detection order otherwise.
  std::stable_sort(group.begin(), group.end(),
                   [](const Detection& a, const Detection& b) { return ranks_before(a, b); });
  if (group.size() > count)
    group.erase(group.begin() + static_cast<std::ptrdiff_t>(count), group.end());
}

void put_u16(std::uint8_t* at, std::uint16_t v) {
  at[0] = static_cast<std::uint8_t>(v & 0xFF);
  at[1] = static_cast<std::uint8_t>(v >> 8);
}

}  // namespace

std::uint16_t quantize_unit(float v) {
  // NaN is clamped to 0 like any value below the range.
  const float clamped = std::isnan(v) ? 0.0f : std::min(std::max(v, 0.0f), 1.0f);
  return static_cast<std::uint16_t>(std::round(clamped * 65535.0f));
}

std::pair<DetectionRefs, DetectionRefs> split_observation_groups(
    std::span<const Detection> detections) {
  DetectionRefs a;
  DetectionRefs b;
  for (const Detection& d : detections) {
    if (d.class_id <= kLastGroupA) {
      a.push_back(std::cref(d));
    } else if (d.class_id <= kLastGroupB) {
      b.push_back(std::cref(d));
    }
  }
  return {std::move(a), std::move(b)};
}

std::vector<std::uint8_t> encode_observation(std::span<const Detection> detections) {
  auto [a, b] = split_observation_groups(detections);
  if (a.size() + b.size() > kMaxRecords) {
    // Group B is cut first, so the subtraction below cannot wrap. With 130 in A and 5 in B, A is
    // cut to 123; with 10 and 200, B takes all 128 and A none.
    if (b.size() > kMaxRecords) keep_best(b, kMaxRecords);
    keep_best(a, kMaxRecords - b.size());
  }
  std::vector<std::uint8_t> out((a.size() + b.size()) * kRecordBytes);
  std::uint8_t* at = out.data();
  for (const DetectionRefs* group : {&a, &b}) {
    for (const Detection& d : *group) {
      const auto [x1, y1, x2, y2] = d.bounds;
      at[0] = static_cast<std::uint8_t>(d.class_id);
      // The 16-bit fields start at odd offsets, so they are written byte by byte, which also fixes
      // the byte order on every host.
      put_u16(at + 1, quantize_unit(d.confidence));
      put_u16(at + 3, quantize_unit((x1 + x2) * 0.5f));
      put_u16(at + 5, quantize_unit((y1 + y2) * 0.5f));
      put_u16(at + 7, quantize_unit(x2 - x1));
      put_u16(at + 9, quantize_unit(y2 - y1));
      at += kRecordBytes;
    }
  }
  return out;
}

}  // namespace vantorel::detector
