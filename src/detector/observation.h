#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <utility>
#include <vector>

#include "detector/detection.h"

namespace vantorel::detector {

// The compact observation the tracking service receives: records of 11 bytes, no header —
// class id (1 byte), then q(confidence), q(cx), q(cy), q(w), q(h) as unsigned 16-bit
// little-endian, q(v) = round(clamp(v, 0, 1) × 65535) with halves away from zero. Cards and pass
// marks (classes 0..15) come first, then screen elements (16..23); at most 128 records.
inline constexpr std::size_t kRecordBytes = 11;
inline constexpr std::size_t kMaxRecords = 128;

using DetectionRefs = std::vector<std::reference_wrapper<const Detection>>;

// Group A (classes 0..15) and group B (16..23), each in detection order; other classes dropped.
std::pair<DetectionRefs, DetectionRefs> split_observation_groups(
    std::span<const Detection> detections);

// The observation bytes of one frame's detections. When more than 128 records qualify, the
// groups are ranked (confidence descending, then class, centre y and centre x ascending) and
// cut, screen elements first.
std::vector<std::uint8_t> encode_observation(std::span<const Detection> detections);

// q(v) as above.
std::uint16_t quantize_unit(float v);

}  // namespace vantorel::detector
