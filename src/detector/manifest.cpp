/*
 * Reads the detector's contract from JSON manifest text and exposes the manifest built into the
 * program. Parsing starts at the outer record, whose `detector` field is read by the contract's
 * own overload.
 */
#include "detector/manifest.h"

#include "base/json_reader.h"
#include "vantorel_detector_manifest.h"

namespace vantorel::detector {

Result<void> read_json(const json::Value& v, Contract& out) {
  return json::RecordReader("Contract")
      .required("sha256", out.sha256)
      .required("confidence_threshold", out.confidence_threshold)
      .required("class_names", out.class_names)
      .read(v);
}

Result<void> read_json(const json::Value& v, Manifest& out) {
  return json::RecordReader("Manifest").required("detector", out.detector).read(v);
}

Result<Manifest> parse_manifest(std::string_view text) { return json::read_text<Manifest>(text); }

std::string_view embedded_manifest_text() {
  auto bytes = embedded::resource("detector_manifest.json");
  // The view refers to the resource's bytes without copying them; its length comes from the size,
  // not from a terminating zero.
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace vantorel::detector
