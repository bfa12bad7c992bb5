/*
 * Decodes an observation payload into records and tallies, and renders the tallies as JSON. A
 * broken rule is noted in the summary instead of stopping the decoding, so a malformed payload
 * still yields its whole records. Only the first problem found is kept. The JSON gives the number
 * of records, not their confidences or boxes.
 */
#include "support/fake_services/observation_summary.h"

namespace vantorel::fake_services {

namespace {

constexpr std::size_t kRecordBytes = 11;
constexpr std::size_t kMaxRecords = 128;

// The low byte comes first: 0x00 0x80 makes 32768 and gives about 0.500008, while 0xFF 0xFF gives
// exactly 1.
double unit(const unsigned char* at) { return static_cast<double>(at[0] | (at[1] << 8)) / 65535.0; }

}  // namespace

ObservationSummary summarize_observation(std::string_view payload) {
  ObservationSummary out;
  if (payload.size() % kRecordBytes != 0) {
    out.problem = "payload of " + std::to_string(payload.size()) + " bytes is no whole number of " +
                  "records";
  }
  // Integer division drops a trailing partial record, which keeps the loop inside the payload: 25
  // bytes give 2 records and leave 3 bytes unread.
  const std::size_t count = payload.size() / kRecordBytes;
  if (count > kMaxRecords && out.problem.empty()) {
    out.problem = std::to_string(count) + " records, more than " + std::to_string(kMaxRecords);
  }
  bool seen_element = false;
  for (std::size_t i = 0; i < count; ++i) {
    const auto* at = reinterpret_cast<const unsigned char*>(payload.data() + i * kRecordBytes);
    ObservedRecord record{at[0],        unit(at + 1), unit(at + 3),
                          unit(at + 5), unit(at + 7), unit(at + 9)};
    if (record.class_id < 15) {
      ++out.histogram[record.class_id];
    } else if (record.class_id == 15) {
      ++out.passes;
    } else if (record.class_id <= 23) {
      out.elements.push_back(record.class_id);
    } else if (out.problem.empty()) {
      out.problem = "record " + std::to_string(i) + " has class " + std::to_string(record.class_id);
    }
    if (record.class_id <= 15 && seen_element && out.problem.empty()) {
      out.problem = "record " + std::to_string(i) + " is a card after a screen element";
    }
    // Once set, the flag stays set, and a class above 23 does not set it. Classes 16, 3 make
    // record 1 the problem.
    seen_element = seen_element || (record.class_id >= 16 && record.class_id <= 23);
    out.records.push_back(record);
  }
  return out;
}

json::Value to_json(const ObservationSummary& summary) {
  json::Value histogram = json::Value::array();
  for (std::uint32_t n : summary.histogram) histogram.push_back(n);
  json::Value elements = json::Value::array();
  for (std::uint32_t id : summary.elements) elements.push_back(id);
  json::Value out = json::Value::object({{"records", summary.records.size()},
                                         {"histogram", std::move(histogram)},
                                         {"passes", summary.passes},
                                         {"elements", std::move(elements)}});
  if (!summary.problem.empty()) out.set("problem", summary.problem);
  return out;
}

}  // namespace vantorel::fake_services
