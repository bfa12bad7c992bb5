#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/bgra_image.h"
#include "base/error.h"
#include "detector/detection.h"
#include "detector/manifest.h"

namespace vantorel::detector {

inline constexpr int kModelSide = 800;
inline constexpr std::size_t kOutputRows = 300;
inline constexpr std::size_t kRowValues = 6;

// What maps one output row back onto the source picture.
struct DecodeContext {
  float threshold = 0.25f;
  std::span<const std::string> class_names;
  float s = 1.0f;  // the letterbox scale
  float pad_x = 0.0f;
  float pad_y = 0.0f;
  float w = 0.0f;  // the source picture's width and height
  float h = 0.0f;
};

// One output row (x1, y1, x2, y2 in pixels of the 800 × 800 input, score, class) as a detection,
// or nothing when the row is dropped.
std::optional<Detection> decode_row(std::span<const float, kRowValues> row,
                                    const DecodeContext& context);

// The letterbox of a w × h picture into the 800 × 800 input: scale and centring offsets.
struct Letterbox {
  float s = 1.0f;
  float pad_x = 0.0f;
  float pad_y = 0.0f;
};
Letterbox letterbox_for(std::uint32_t width, std::uint32_t height);

// Runs the model on one frame: fills the 300 × 6 output rows, or reports failure.
class InferenceEngine {
 public:
  virtual ~InferenceEngine() = default;
  virtual bool run(const BgraImage& frame, const Letterbox& letterbox,
                   std::span<float, kOutputRows * kRowValues> out) = 0;
};

class Detector {
 public:
  // Checks the model bytes against the manifest's digest, then loads them into the inference
  // bridge. Errors: the manifest reader's, "识别模型校验失败",
  // "MNN 无法载入识别模型或输入输出尺寸不匹配".
  static Result<Detector> create(std::span<const std::uint8_t> model,
                                 std::string_view manifest_text);

  // A detector over any engine (tests use scripted engines).
  Detector(Contract contract, std::unique_ptr<InferenceEngine> engine);

  // The detections of one frame, in output-row order. Errors: "不支持的画面尺寸",
  // "MNN 画面推理失败". Not const: a run changes the engine's tensors, so one detector serves one
  // thread at a time.
  Result<std::vector<Detection>> detect(const BgraImage& frame);

  const Contract& contract() const { return contract_; }

 private:
  Contract contract_;
  std::unique_ptr<InferenceEngine> engine_;
};

}  // namespace vantorel::detector
