/*
 * Runs one picture through load, model read, detector creation and detection, returning at the
 * first step that fails. The picture is loaded before the model is read, so when both are unusable
 * the picture's error is the one reported.
 */
#include "startup/image_report.h"

#include <optional>

#include "detector/detector.h"
#include "detector/picture.h"

namespace vantorel::startup {

Result<std::string> inspect_picture(const std::filesystem::path& picture,
                                    const detector::ModelSource& model) {
  auto frame = detector::load_picture(picture);
  if (!frame) return fail(std::move(frame.error()));
  auto bytes = model.read_model();
  if (!bytes) return fail(std::move(bytes.error()));
  // The read itself succeeded but found no model, a case kept apart from a read error.
  if (!*bytes) {
    return fail(Error("没有找到识别模型").caused_by(Error(model.location + " 不存在")));
  }
  std::vector<detector::Detection> detections;
  {
    auto made = detector::Detector::create(**bytes, model.manifest_text);
    if (!made) return fail(std::move(made.error()));
    auto found = made->detect(*frame);
    if (!found) return fail(std::move(found.error()));
    detections = std::move(*found);
  }  // the detector is released before anything is written
  return detector::serialize_detections(detections);
}

}  // namespace vantorel::startup
