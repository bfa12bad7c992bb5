/*
 * Finds objects in a picture by running a model on it and mapping the output rows back to
 * fractions of the picture. Creation parses the manifest, checks the model's digest and then hands
 * the bytes to the native bridge. Each detection call checks the frame, computes one letterbox,
 * gives it to the engine and decodes the rows with the same scale and offsets, so both directions
 * agree. Rows that fail decoding are dropped and the rest keep their order.
 */
#include "detector/detector.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "base/sha256.h"
#include "inference_bridge/mnn_detector.h"

namespace vantorel::detector {

namespace {

// The bridge gets a bare pointer with no length, so its float count and the span's must match at
// build time.
static_assert(kOutputRows * kRowValues == inference_bridge::kOutputFloats);

// The engine of the program: the native bridge.
class BridgeEngine final : public InferenceEngine {
 public:
  // Takes ownership of the handle, which the destructor releases; a copy would release it twice,
  // hence the deleted copy operations.
  explicit BridgeEngine(MnnDetector* handle) : handle_(handle) {}
  ~BridgeEngine() override { mnn_detector_destroy(handle_); }
  BridgeEngine(const BridgeEngine&) = delete;
  BridgeEngine& operator=(const BridgeEngine&) = delete;

  bool run(const BgraImage& frame, const Letterbox& lb,
           std::span<float, kOutputRows * kRowValues> out) override {
    return mnn_detector_run(
        handle_, frame.pixels().data(), static_cast<std::int32_t>(frame.width()),
        static_cast<std::int32_t>(frame.height()), lb.s, lb.pad_x, lb.pad_y, out.data());
  }

 private:
  MnnDetector* handle_;
};

// Only `expected` is lowered, so the manifest may use either case while `computed` must already be
// lower case.
bool same_digest(std::string_view computed, std::string_view expected) {
  if (computed.size() != expected.size()) return false;
  for (std::size_t i = 0; i < computed.size(); ++i) {
    if (computed[i] != std::tolower(static_cast<unsigned char>(expected[i]))) return false;
  }
  return true;
}

}  // namespace

std::optional<Detection> decode_row(std::span<const float, kRowValues> row,
                                    const DecodeContext& c) {
  // This comes first because a NaN score would slip through the threshold test below: NaN compared
  // with anything is false.
  if (!std::all_of(row.begin(), row.end(), [](float v) { return std::isfinite(v); })) {
    return std::nullopt;
  }
  const float score = row[4];
  const float cls = row[5];
  if (score < c.threshold) return std::nullopt;
  // The class must be a whole number within the names before the cast, since converting an
  // out-of-range float to an integer is undefined. With 25 names, 24 passes and 25 is dropped.
  if (cls < 0.0f || std::trunc(cls) != cls) return std::nullopt;
  if (cls >= static_cast<float>(c.class_names.size())) return std::nullopt;
  const auto class_id = static_cast<std::uint32_t>(cls);

  // The picture's size inside the model input. For 1600 × 400 at scale 0.5 it is 800 × 200 with
  // pad_y 300, so a row's y of 400 becomes (400 - 300) / 200 = 0.5.
  const float sw = c.w * c.s;
  const float sh = c.h * c.s;
  auto clamp01 = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
  const float x1 = clamp01((row[0] - c.pad_x) / sw);
  const float y1 = clamp01((row[1] - c.pad_y) / sh);
  const float x2 = clamp01((row[2] - c.pad_x) / sw);
  const float y2 = clamp01((row[3] - c.pad_y) / sh);
  // NaN (a zero-sized picture) fails these comparisons too.
  if (!(x2 > x1) || !(y2 > y1)) return std::nullopt;

  Detection d;
  d.class_id = class_id;
  d.label = c.class_names[class_id];
  d.confidence = score;
  d.bounds = {x1, y1, x2, y2};
  return d;
}

Letterbox letterbox_for(std::uint32_t width, std::uint32_t height) {
  const float w = static_cast<float>(width);
  const float h = static_cast<float>(height);
  const float side = static_cast<float>(kModelSide);
  Letterbox lb;
  // The smaller ratio makes both sides fit: 1600 × 400 gives min(0.5, 2) = 0.5, and the 600 spare
  // rows are split into 300 above and below.
  lb.s = std::min(side / w, side / h);
  lb.pad_x = (side - w * lb.s) * 0.5f;
  lb.pad_y = (side - h * lb.s) * 0.5f;
  return lb;
}

Result<Detector> Detector::create(std::span<const std::uint8_t> model,
                                  std::string_view manifest_text) {
  auto manifest = parse_manifest(manifest_text);
  if (!manifest) return fail(std::move(manifest.error()));
  // The digest is checked before the bytes reach the model parser, which is not hardened
  // against hostile input.
  if (!same_digest(sha256_hex(model), manifest->detector.sha256)) {
    return fail("识别模型校验失败");
  }
  MnnDetector* handle = mnn_detector_create(model.data(), model.size());
  if (handle == nullptr) return fail("MNN 无法载入识别模型或输入输出尺寸不匹配");
  return Detector(std::move(manifest->detector), std::make_unique<BridgeEngine>(handle));
}

Detector::Detector(Contract contract, std::unique_ptr<InferenceEngine> engine)
    : contract_(std::move(contract)), engine_(std::move(engine)) {}

Result<std::vector<Detection>> Detector::detect(const BgraImage& frame) {
  if (frame.width() < 1 || frame.width() > kMaxImageSide || frame.height() < 1 ||
      frame.height() > kMaxImageSide) {
    return fail("不支持的画面尺寸");
  }
  // A frame whose buffer does not hold its pixels would be read past its end.
  if (!frame.holds_pixels()) {
    return fail("不支持的画面尺寸");
  }
  const Letterbox lb = letterbox_for(frame.width(), frame.height());
  // Starts as zeros, so a row the engine leaves untouched has an empty box and is dropped in
  // decoding.
  std::array<float, kOutputRows * kRowValues> out{};
  if (!engine_ || !engine_->run(frame, lb, out)) return fail("MNN 画面推理失败");

  // The context views the names held in `contract_` without copying them; each detection copies
  // its own label.
  const DecodeContext context{contract_.confidence_threshold,
                              contract_.class_names,
                              lb.s,
                              lb.pad_x,
                              lb.pad_y,
                              static_cast<float>(frame.width()),
                              static_cast<float>(frame.height())};
  std::vector<Detection> detections;
  for (std::size_t r = 0; r < kOutputRows; ++r) {
    std::span<const float, kRowValues> row(out.data() + r * kRowValues, kRowValues);
    if (auto d = decode_row(row, context)) detections.push_back(std::move(*d));
  }
  return detections;
}

}  // namespace vantorel::detector
