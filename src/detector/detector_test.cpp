/*
 * Tests row decoding, the letterbox, the detector, JSON output and the embedded manifest. Most
 * detector tests inject a scripted engine, so the rows are known exactly and no model is needed;
 * the creation and end-to-end tests load model files with their manifests from the test models
 * folder. Expected boxes are worked out by hand from the letterbox of the picture size in use.
 */
#include "detector/detector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>

#include "base/sha256.h"

namespace vantorel::detector {
namespace {

// The position is the class id, so order matters: the last name has id 24, and 25 is the first id
// past the end.
const std::vector<std::string> kNames = {"3",    "4",      "5",      "6",       "7",   "8",   "9",
                                         "10",   "J",      "Q",      "K",       "A",   "2",   "小",
                                         "大",   "不出",   "地主",   "记牌器",  "1分", "2分", "3分",
                                         "不叫", "抢地主", "操作区", "黑屏提示"};

std::string test_model_path(const std::string& name, const char* ext = ".onnx") {
  return std::string(VANTOREL_TEST_MODELS_DIR) + "/" + name + ext;
}
// Binary mode keeps the bytes as stored, which the digest depends on. A file that cannot be opened
// gives an empty string rather than an error.
std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
std::vector<std::uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

TEST(DecodeRow, DropsAndMapsRows) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const DecodeContext square{0.25f, kNames, 1.0f, 0.0f, 0.0f, 800.0f, 800.0f};
  // A 1600 × 400 picture at scale 0.5 fills 800 × 200 of the input, between y = 300 and y = 500;
  // the rest is padding.
  const DecodeContext wide{0.25f, kNames, 0.5f, 0.0f, 300.0f, 1600.0f, 400.0f};
  struct Case {
    const char* name;
    std::array<float, 6> row;
    const DecodeContext* context;
    bool kept;
    std::uint32_t class_id = 0;
    std::array<float, 4> bounds = {};
  } cases[] = {
      {"square maps by 800",
       {80, 200, 400, 600, 0.9f, 3},
       &square,
       true,
       3,
       {0.1f, 0.25f, 0.5f, 0.75f}},
      {"letterboxed 1600x400",
       {0, 300, 400, 400, 0.5f, 1},
       &wide,
       true,
       1,
       {0.0f, 0.0f, 0.5f, 0.5f}},
      {"score at threshold kept", {0, 0, 8, 8, 0.25f, 0}, &square, true, 0, {0, 0, 0.01f, 0.01f}},
      {"score below threshold", {0, 0, 8, 8, 0.2499f, 0}, &square, false},
      {"NaN", {0, 0, 8, nan, 0.9f, 0}, &square, false},
      {"infinite score", {0, 0, 8, 8, inf, 0}, &square, false},
      {"fractional class", {0, 0, 8, 8, 0.9f, 3.5f}, &square, false},
      {"negative class", {0, 0, 8, 8, 0.9f, -1}, &square, false},
      {"class past the names", {0, 0, 8, 8, 0.9f, 25}, &square, false},
      {"last class kept", {0, 0, 8, 8, 0.9f, 24}, &square, true, 24, {0, 0, 0.01f, 0.01f}},
      {"box wholly in the band", {10, 10, 200, 290, 0.9f, 2}, &wide, false},
      {"box clamped to the picture", {-50, 250, 900, 600, 0.9f, 2}, &wide, true, 2, {0, 0, 1, 1}},
      {"inverted box", {400, 0, 300, 100, 0.9f, 2}, &square, false},
  };
  // In the clamped case y runs from (250 - 300) / 200 = -0.25 to (600 - 300) / 200 = 1.5, which
  // becomes 0 to 1. In the band case both y values are negative, so both clamp to 0 and the empty
  // box is dropped.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = decode_row(std::span<const float, 6>(c.row), *c.context);
    ASSERT_EQ(d.has_value(), c.kept);
    // A dropped row has no detection to compare; the assertion above has already confirmed that
    // this was expected.
    if (!d) continue;
    EXPECT_EQ(d->class_id, c.class_id);
    EXPECT_EQ(d->label, kNames[c.class_id]);
    EXPECT_EQ(d->confidence, c.row[4]);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(d->bounds[i], c.bounds[i]) << i;
  }
}

TEST(Letterbox, ScaleAndPadding) {
  const auto square = letterbox_for(800, 800);
  EXPECT_EQ(square.s, 1.0f);
  EXPECT_EQ(square.pad_x, 0.0f);
  EXPECT_EQ(square.pad_y, 0.0f);
  const auto wide = letterbox_for(1600, 400);
  EXPECT_EQ(wide.s, 0.5f);
  EXPECT_EQ(wide.pad_x, 0.0f);
  EXPECT_EQ(wide.pad_y, 300.0f);
  // Here the scale is 800 / 1920, so the picture is about 450 high and the padding about 175. The
  // scale is not exact in binary, hence the tolerant comparison.
  const auto odd = letterbox_for(1920, 1080);
  EXPECT_FLOAT_EQ(odd.pad_y, (800.0f - 1080.0f * (800.0f / 1920.0f)) * 0.5f);
}

// An engine that returns fixed rows, or fails.
class ScriptedEngine : public InferenceEngine {
 public:
  explicit ScriptedEngine(std::vector<std::array<float, 6>> rows, bool ok = true)
      : rows_(std::move(rows)), ok_(ok) {}
  // Records the letterbox even when set to fail. It writes just its own rows and leaves the others
  // as the caller's zeros; there must be no more than 300 of them.
  bool run(const BgraImage&, const Letterbox& lb,
           std::span<float, kOutputRows * kRowValues> out) override {
    seen = lb;
    if (!ok_) return false;
    for (std::size_t r = 0; r < rows_.size(); ++r) {
      std::copy(rows_[r].begin(), rows_[r].end(), out.begin() + r * 6);
    }
    return true;
  }
  Letterbox seen;

 private:
  std::vector<std::array<float, 6>> rows_;
  bool ok_;
};

// The digest plays no part in these tests: `create` compares it, while the constructor takes the
// contract as given.
Contract test_contract() { return Contract{std::string(64, '0'), 0.25f, kNames}; }

// Widening before the multiplication keeps the byte count from wrapping in 32 bits.
BgraImage blank(std::uint32_t w, std::uint32_t h) {
  return BgraImage{std::vector<std::uint8_t>(std::size_t{w} * h * 4), w, h};
}

TEST(Detector, RefusesFrameSizesOutsideTheRange) {
  Detector detector(test_contract(),
                    std::make_unique<ScriptedEngine>(std::vector<std::array<float, 6>>{}));
  // One case for a zero side and one for each side just past 16384. The buffers can stay empty
  // because the size check returns before any pixel is read.
  for (auto [w, h] : {std::pair{0u, 100u}, {16385u, 10u}, {10u, 16385u}}) {
    BgraImage frame{{}, w, h};
    auto r = detector.detect(frame);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().full_text(), "不支持的画面尺寸");
  }
  // A buffer that does not hold the frame's pixels is refused rather than read past its end.
  BgraImage short_buffer{std::vector<std::uint8_t>(12), 2, 2};
  // Four pixels need 16 bytes and the buffer has 12.
  EXPECT_FALSE(detector.detect(short_buffer));
  // The largest accepted side; success with no detections still counts as a result.
  EXPECT_TRUE(detector.detect(blank(16384, 1)));
}

TEST(Detector, KeepsRowOrderWithoutSuppression) {
  // Rows 0 and 2 have the same class and box, and both must survive in row order although the
  // later one scores higher. Row 1 is all zeros and row 3 scores below 0.25, so two detections
  // remain.
  auto engine = std::make_unique<ScriptedEngine>(
      std::vector<std::array<float, 6>>{{0, 0, 400, 400, 0.3f, 5},
                                        {0, 0, 0, 0, 0, 0},
                                        {0, 0, 400, 400, 0.9f, 5},
                                        {100, 100, 200, 200, 0.1f, 1}});
  // Ownership moves into the detector on the next line, so this plain pointer is the way to read
  // the recorded letterbox; it stays valid while `detector` lives.
  auto* seen = engine.get();
  Detector detector(test_contract(), std::move(engine));
  auto r = detector.detect(blank(1600, 400));
  ASSERT_TRUE(r);
  ASSERT_EQ(r->size(), 2u);
  EXPECT_EQ((*r)[0].confidence, 0.3f);
  EXPECT_EQ((*r)[1].confidence, 0.9f);
  EXPECT_EQ(seen->seen.s, 0.5f);
  EXPECT_EQ(seen->seen.pad_y, 300.0f);
  // All rows zero: nothing.
  Detector empty(test_contract(),
                 std::make_unique<ScriptedEngine>(std::vector<std::array<float, 6>>{}));
  EXPECT_TRUE(empty.detect(blank(8, 8))->empty());
}

TEST(Detector, RunFailureIsAnError) {
  Detector detector(test_contract(),
                    std::make_unique<ScriptedEngine>(std::vector<std::array<float, 6>>{}, false));
  auto r = detector.detect(blank(4, 4));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().full_text(), "MNN 画面推理失败");
}

TEST(Detector, CreateChecksTheDigestThenLoads) {
  const auto model = bytes_of(read_all(test_model_path("pool")));
  const auto manifest = read_all(test_model_path("pool", ".manifest.json"));
  // Guards against a missing model file, which would otherwise show up as a puzzling digest
  // failure.
  ASSERT_FALSE(model.empty());
  EXPECT_TRUE(Detector::create(model, manifest));

  auto tampered = model;
  // One flipped bit keeps the size the same but changes the digest.
  tampered.back() ^= 1;
  auto r = Detector::create(tampered, manifest);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().full_text(), "识别模型校验失败");

  // A model matching its manifest but breaking the contract.
  const auto wrong = bytes_of(read_all(test_model_path("output_7")));
  r = Detector::create(wrong, read_all(test_model_path("output_7", ".manifest.json")));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().full_text(), "MNN 无法载入识别模型或输入输出尺寸不匹配");

  // The manifest is parsed before the digest is compared, so the missing field is reported
  // although "ab" could not match either.
  r = Detector::create(model, R"({"detector":{"sha256":"ab","confidence_threshold":0.25}})");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().full_text(), "missing field `class_names`");
  r = Detector::create(model, R"({"detector":[]})");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().full_text().find("struct Contract"), std::string::npos);
  r = Detector::create(model, "[]");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().full_text().find("struct Manifest"), std::string::npos);
}

// The pool model, and the heavy one that adds the backbone's output times zero: the same
// detections, at a realistic model's cost.
class PoolModels : public ::testing::TestWithParam<const char*> {};

// The parameter doubles as the test name's suffix, so it may hold just letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Detector, PoolModels, ::testing::Values("pool", "pool_heavy"),
                         [](const auto& info) { return std::string(info.param); });

TEST_P(PoolModels, EndToEnd) {
  const auto model = bytes_of(read_all(test_model_path(GetParam())));
  auto detector = Detector::create(model, read_all(test_model_path(GetParam(), ".manifest.json")));
  ASSERT_TRUE(detector);
  // A red 1600 × 800 picture covers half the input: row 0 ("3") scores the mean red, 0.5; the
  // operation area is always there; the other rows score by green and blue, which are 0.
  std::vector<std::uint8_t> pixels(std::size_t{1600} * 800 * 4);
  // Pixels are blue, green, red, alpha, so offset 2 is red; the other channels stay 0.
  for (std::size_t i = 0; i < pixels.size(); i += 4) pixels[i + 2] = 255;
  const BgraImage red(std::move(pixels), 1600, 800);
  auto r = detector->detect(red);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->size(), 2u);
  EXPECT_EQ((*r)[0].label, "3");
  // The score is an average computed in floating point by the model, so it is compared with a
  // tolerance.
  EXPECT_NEAR((*r)[0].confidence, 0.5f, 1e-5);
  // Row 0's box (100, 200)-(300, 400) in input pixels maps to the picture's own fractions.
  EXPECT_FLOAT_EQ((*r)[0].bounds[0], 100.0f / 800.0f);
  // The scale is 0.5 and the picture fills 800 × 400 from y = 200, so y1 is (200 - 200) / 400 = 0
  // and y2 is (400 - 200) / 400 = 0.5.
  EXPECT_FLOAT_EQ((*r)[0].bounds[1], 0.0f);
  EXPECT_FLOAT_EQ((*r)[0].bounds[2], 300.0f / 800.0f);
  EXPECT_FLOAT_EQ((*r)[0].bounds[3], 0.5f);
  EXPECT_EQ((*r)[1].label, "操作区");
}

TEST(Detection, SerializesCompactly) {
  // 0.92 and 0.1 have no exact binary form: widened to double before printing, they would show
  // many more digits. The whole values check that ".0" is kept.
  Detection d{3, "6", 0.92f, {0.0f, 0.25f, 1.0f, 0.1f}};
  EXPECT_EQ(d.serialize(),
            R"({"class_id":3,"label":"6","confidence":0.92,"bounds":[0.0,0.25,1.0,0.1]})");
  std::vector<Detection> two = {d, Detection{24, "黑屏提示", 1.0f, {0, 0, 0.5f, 0.5f}}};
  EXPECT_EQ(serialize_detections(two),
            R"([{"class_id":3,"label":"6","confidence":0.92,"bounds":[0.0,0.25,1.0,0.1]},)"
            R"({"class_id":24,"label":"黑屏提示","confidence":1.0,"bounds":[0.0,0.0,0.5,0.5]}])");
  EXPECT_EQ(serialize_detections({}), "[]");
}

TEST(Manifest, EmbeddedManifestReadsAndNamesTheClasses) {
  auto m = parse_manifest(embedded_manifest_text());
  ASSERT_TRUE(m) << m.error().full_text();
  // Labels are looked up by position, so the names must match in order as well as content.
  EXPECT_EQ(m->detector.class_names, kNames);
  EXPECT_EQ(m->detector.confidence_threshold, 0.25f);
  EXPECT_EQ(m->detector.sha256.size(), 64u);
}

}  // namespace
}  // namespace vantorel::detector
