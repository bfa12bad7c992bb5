/*
 * Turns detections into compact JSON; the single and the array form build each object with the
 * same function, so field names and order agree.
 */
#include "detector/detection.h"

#include "base/json_value.h"
#include "base/json_writer.h"

namespace vantorel::detector {

namespace {
json::Value to_json(const Detection& d) {
  return json::Value::object({
      {"class_id", d.class_id},
      {"label", d.label},
      {"confidence", d.confidence},
      {"bounds", json::Value::array({d.bounds[0], d.bounds[1], d.bounds[2], d.bounds[3]})},
  });
}
}  // namespace

std::string Detection::serialize() const { return json::write_compact(to_json(*this)); }

std::string serialize_detections(std::span<const Detection> detections) {
  // Each element's JSON tree is built and appended in turn, so no tree of the whole list is held.
  std::string out = "[";
  for (std::size_t i = 0; i < detections.size(); ++i) {
    if (i > 0) out += ',';
    json::append_compact(out, to_json(detections[i]));
  }
  out += ']';
  return out;
}

}  // namespace vantorel::detector
