#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace vantorel::detector {

// One thing the detector found: its class, the class's name, the model's score, and the box
// corners x1, y1, x2, y2 as fractions (0..1) of the picture's width and height, x2 > x1, y2 > y1.
struct Detection {
  std::uint32_t class_id = 0;
  std::string label;
  float confidence = 0.0f;
  std::array<float, 4> bounds = {0, 0, 0, 0};

  // {"class_id":3,"label":"6","confidence":0.5,"bounds":[0.0,0.25,1.0,0.5]}; floats in the
  // shortest form that reads back as the same 32-bit value.
  std::string serialize() const;

  friend bool operator==(const Detection&, const Detection&) = default;
};

// The detections as one compact JSON array ("[]" when empty).
std::string serialize_detections(std::span<const Detection> detections);

}  // namespace vantorel::detector
