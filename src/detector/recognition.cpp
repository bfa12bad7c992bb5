/*
 * Turns one captured frame into a RecognitionFrame. The detections feed three results: the encoded
 * observation, the strip geometry and the card counts; they also decide which outlines the preview
 * gets. The caller's RecognitionState carries the detector and the last logged values from call to
 * call, so successive frames must be given the same state.
 */
#include "detector/recognition.h"

#include <chrono>
#include <cstdio>

#include "detector/observation.h"
#include "detector/preview.h"

namespace vantorel::detector {

namespace {
// Indexed by class id, so the order is fixed: id 0 prints as 3, id 12 as 2 and id 14 as 大王.
constexpr const char* kDiagnosticLabels[kCardKinds] = {"3", "4", "5", "6", "7", "8",    "9",   "10",
                                                       "J", "Q", "K", "A", "2", "小王", "大王"};
}  // namespace

DetectorFactory detector_factory(ModelSource source) {
  // The lambda owns the source, so the factory can be called again after an empty result or an
  // error, and each call reads the model anew.
  return [source = std::move(source)]() -> Result<std::optional<Detector>> {
    auto bytes = source.read_model();
    if (!bytes) return fail(std::move(bytes.error()));
    // A read that succeeds without bytes is not an error: the empty optional tells process_frame
    // to go on without a detector.
    if (!*bytes) return std::optional<Detector>();
    auto detector = Detector::create(**bytes, source.manifest_text);
    if (!detector) return fail(std::move(detector.error()));
    return std::optional<Detector>(std::move(*detector));
  };
}

std::string diagnostic_line(std::uint32_t width, std::uint32_t height, std::uint64_t elapsed_ms,
                            const std::array<std::uint64_t, kCardKinds>& counts) {
  std::string line = "识别 " + std::to_string(width) + "×" + std::to_string(height) + "  " +
                     std::to_string(elapsed_ms) + " ms  ";
  bool first = true;
  // With counts[0] = 2 and counts[14] = 1 this appends "3×2 大王×1": label first, then count.
  for (std::size_t kind = 0; kind < kCardKinds; ++kind) {
    if (counts[kind] == 0) continue;
    if (!first) line += ' ';
    first = false;
    line += kDiagnosticLabels[kind];
    line += "×";
    line += std::to_string(counts[kind]);
  }
  return line;
}

Result<RecognitionFrame> process_frame(RecognitionState& state, BgraImage frame) {
  const auto started = std::chrono::steady_clock::now();

  // Only a successfully made detector is kept, so after an error or an empty result the next frame
  // asks the factory again.
  if (!state.detector && state.make_detector) {
    auto made = state.make_detector();
    if (!made) return fail(std::move(made.error()));
    if (*made) state.detector.emplace(std::move(**made));
  }

  std::vector<Detection> detections;
  const bool recognized = state.detector.has_value();
  if (recognized) {
    auto found = state.detector->detect(frame);
    if (!found) return fail(std::move(found.error()));
    detections = std::move(*found);
  }

  RecognitionFrame result;
  // Measured here, the time covers detection and any detector creation, but not the encoding,
  // logging or preview below.
  result.elapsed_ms =
      static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now() - started)
                                     .count());
  result.observation = encode_observation(detections);
  result.strip = strip_geometry_from_detections(detections);
  for (const Detection& d : detections) {
    // The bound keeps the index inside the array; class 23, for example, is not counted.
    if (d.class_id < kCardKinds) ++result.counts[d.class_id];
  }
  result.width = frame.width();
  result.height = frame.height();
  result.recognized = recognized;

  if (recognized) {
    // The elapsed time is left out of the comparison, or a still picture would log again whenever
    // its timing varied.
    const bool changed = !state.last_logged || state.last_logged->width != frame.width() ||
                         state.last_logged->height != frame.height() ||
                         state.last_logged->counts != result.counts;
    if (changed) {
      const std::string line =
          diagnostic_line(frame.width(), frame.height(), result.elapsed_ms, result.counts);
      if (state.log_line) {
        state.log_line(line);
      } else {
        std::fprintf(stderr, "%s\n", line.c_str());
      }
      state.last_logged = RecognitionState::Logged{frame.width(), frame.height(), result.counts};
    }
  }

  result.preview = std::make_shared<const BgraImage>(draw_preview(frame, detections));

  return result;
}

}  // namespace vantorel::detector
