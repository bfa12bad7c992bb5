#pragma once

// What a node reads out of an observation payload: records of 11 bytes (class id, then five
// unsigned 16-bit little-endian numbers: confidence, centre x, centre y, width, height, each as
// value × 65535), cards and pass marks first, then screen elements. Decoded here on its own, from
// the wire form, so a scenario sees what the service would see.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_value.h"

namespace vantorel::fake_services {

struct ObservedRecord {
  std::uint32_t class_id = 0;
  double confidence = 0;
  double cx = 0, cy = 0, w = 0, h = 0;
};

struct ObservationSummary {
  std::vector<ObservedRecord> records;
  // Records of each card kind 0..14 (3, 4, ..., 2, small joker, big joker).
  std::array<std::uint32_t, 15> histogram{};
  std::uint32_t passes = 0;             // class 15
  std::vector<std::uint32_t> elements;  // classes 16..23, in payload order
  // What breaks the rules of the form, empty when nothing does: a length that is no multiple of
  // 11, more than 128 records, a class above 23, a card after a screen element.
  std::string problem;
};

ObservationSummary summarize_observation(std::string_view payload);

// {"records": n, "histogram": [15], "passes": n, "elements": [...], "problem": "..."} (the
// problem only when there is one).
json::Value to_json(const ObservationSummary& summary);

}  // namespace vantorel::fake_services
