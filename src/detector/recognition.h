#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/bgra_image.h"
#include "base/error.h"
#include "detector/detector.h"
#include "detector/model_source.h"
#include "detector/strip_geometry.h"

namespace vantorel::detector {

inline constexpr std::size_t kCardKinds = 15;

// What the recognition of one frame produced.
struct RecognitionFrame {
  StripGeometry strip;
  std::uint64_t elapsed_ms = 0;           // whole milliseconds spent on the frame
  std::vector<std::uint8_t> observation;  // encoded records; empty when nothing qualifies
  std::shared_ptr<const BgraImage> preview;
  std::array<std::uint64_t, kCardKinds> counts{};  // one per card kind 0..14
  std::uint32_t width = 0;  // the captured frame's size, before any preview reduction
  std::uint32_t height = 0;
  bool recognized = false;  // the detector ran on this frame
};

// Makes a detector from the model source; tests put scripted detectors here.
using DetectorFactory = std::function<Result<std::optional<Detector>>()>;

// A factory over a model source: no model gives no detector, a model is checked and loaded.
DetectorFactory detector_factory(ModelSource source);

// The recognition state of one capture worker, shared by its calls of `process_frame`.
struct RecognitionState {
  DetectorFactory make_detector;
  std::optional<Detector> detector;
  struct Logged {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::array<std::uint64_t, kCardKinds> counts{};
  };
  std::optional<Logged> last_logged;
  // Where the diagnostic lines go (standard error in the program).
  std::function<void(const std::string&)> log_line;
};

// Recognises one frame: makes the detector on first use (none while no model is available, and the
// frame then runs unrecognised), detects, and writes the diagnostic line when the size or the
// counts changed. Detector creation and detection errors are returned.
Result<RecognitionFrame> process_frame(RecognitionState& state, BgraImage frame);

// The diagnostic line of a recognised frame ("识别 1920×1080  35 ms  3×2 大王×1"), without a line
// end.
std::string diagnostic_line(std::uint32_t width, std::uint32_t height, std::uint64_t elapsed_ms,
                            const std::array<std::uint64_t, kCardKinds>& counts);

}  // namespace vantorel::detector
