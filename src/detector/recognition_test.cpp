/*
 * Runs process_frame against scripted inference engines and checks the frame it returns, the lines
 * it logs and the errors it passes on. The engines write raw output rows, which the real Detector
 * turns into detections, so only the inference itself is replaced. Harness gives each test a state
 * whose log lines land in a vector. The last test loads a model file through detector_factory
 * instead.
 */
#include "detector/recognition.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>

namespace vantorel::detector {
namespace {

// Writes the same rows for every frame, at the start of the output, and leaves the rest of the
// buffer as it was passed in. A row holds x1, y1, x2, y2 in input pixels, then the confidence and
// the class id.
class FixedEngine : public InferenceEngine {
 public:
  explicit FixedEngine(std::vector<std::array<float, 6>> rows) : rows_(std::move(rows)) {}
  bool run(const BgraImage&, const Letterbox&,
           std::span<float, kOutputRows * kRowValues> out) override {
    for (std::size_t r = 0; r < rows_.size(); ++r) {
      std::copy(rows_[r].begin(), rows_[r].end(), out.begin() + r * 6);
    }
    return true;
  }

 private:
  std::vector<std::array<float, 6>> rows_;
};

// The position is the class id: 0..14 are the cards and 23 is 操作区, the operation area.
const std::vector<std::string> kNames = {"3",    "4",      "5",      "6",       "7",   "8",   "9",
                                         "10",   "J",      "Q",      "K",       "A",   "2",   "小",
                                         "大",   "不出",   "地主",   "记牌器",  "1分", "2分", "3分",
                                         "不叫", "抢地主", "操作区", "黑屏提示"};

DetectorFactory fixed_detector(std::vector<std::array<float, 6>> rows, int* calls = nullptr) {
  // The rows are captured by value and copied into a new engine on each call, so the factory does
  // not depend on the caller's list.
  return [rows, calls]() -> Result<std::optional<Detector>> {
    if (calls) ++*calls;
    return std::optional<Detector>(Detector(Contract{std::string(64, '0'), 0.25f, kNames},
                                            std::make_unique<FixedEngine>(rows)));
  };
}

BgraImage frame(std::uint32_t w, std::uint32_t h, std::uint8_t first = 0) {
  std::vector<std::uint8_t> pixels(std::size_t{w} * h * 4, 0);
  // A 0 × 0 frame has an empty buffer, so there is no first byte to set.
  if (!pixels.empty()) pixels[0] = first;
  return BgraImage(std::move(pixels), w, h);
}

// A recognition state whose diagnostic lines are kept.
struct Harness {
  // The log callback holds a pointer to this Harness, so the Harness must stay in place for as
  // long as the state is used.
  RecognitionState state(DetectorFactory factory) {
    return RecognitionState{std::move(factory), std::nullopt, std::nullopt,
                            [this](const std::string& line) { lines.push_back(line); }};
  }
  std::vector<std::string> lines;
};

TEST(ProcessFrame, RecognisedFrameCarriesEverything) {
  Harness h;
  // 800 × 800: boxes are input pixels / 800.
  auto state = h.state(fixed_detector({{80, 80, 160, 240, 0.9f, 0},
                                       {400, 400, 480, 480, 0.8f, 0},
                                       {0, 600, 800, 800, 0.7f, 23},
                                       {0, 0, 80, 80, 0.9f, 14}}));
  auto f = process_frame(state, frame(800, 800));
  ASSERT_TRUE(f) << f.error().full_text();
  EXPECT_TRUE(f->recognized);
  EXPECT_EQ(f->width, 800u);
  EXPECT_EQ(f->counts[0], 2u);
  EXPECT_EQ(f->counts[14], 1u);
  // Four records of 11 bytes, each starting with its class id, so the last one begins at byte 33.
  EXPECT_EQ(f->observation.size(), 4u * 11);
  EXPECT_EQ(f->observation[3 * 11], 23);  // the screen element comes last
  // The class 23 row becomes the only anchor; the two class 0 rows and the class 14 row become the
  // three cards.
  EXPECT_EQ(f->strip.anchors.size(), 1u);
  EXPECT_EQ(f->strip.cards.size(), 3u);
  ASSERT_NE(f->preview, nullptr);
  EXPECT_EQ(f->preview->width(), 800u);
  ASSERT_EQ(h.lines.size(), 1u);
  // The length is in UTF-8 bytes: 7 for "识别 ", 8 for "800×800" because × takes two, and 2 for the
  // spaces make 17.
  EXPECT_EQ(h.lines[0].substr(0, 17), "识别 800×800  ");
  // The time differs from run to run, so only the text after the number is compared.
  EXPECT_NE(h.lines[0].find(" ms  3×2 大王×1"), std::string::npos) << h.lines[0];
}

// One card whose score is high when the frame's first byte is set and zero otherwise, so the
// frame decides the counts.
class FrameDrivenEngine : public InferenceEngine {
 public:
  bool run(const BgraImage& frame, const Letterbox&,
           std::span<float, kOutputRows * kRowValues> out) override {
    // Class 4 is the card labelled 7. The box lies around the middle of the 800-pixel input width,
    // and the test expects it to count for both the 800 and the 400 wide frames.
    const std::array<float, 6> row = {300, 80, 500, 240, frame.pixels()[0] != 0 ? 0.9f : 0.0f, 4};
    std::copy(row.begin(), row.end(), out.begin());
    return true;
  }
};

TEST(ProcessFrame, LogsOnlyWhenSizeOrCountsChange) {
  Harness h;
  auto state = h.state([]() -> Result<std::optional<Detector>> {
    return std::optional<Detector>(Detector(Contract{std::string(64, '0'), 0.25f, kNames},
                                            std::make_unique<FrameDrivenEngine>()));
  });
  struct Step {
    std::uint32_t w, h;
    bool card;
    std::size_t lines;  // diagnostic lines written so far
  } steps[] = {
      {800, 800, true, 1},   // the first recognised frame is always logged
      {800, 800, true, 1},   // same size and counts
      {400, 800, true, 2},   // size changed
      {400, 800, false, 3},  // counts changed
      {400, 800, false, 3},
  };
  // The steps share one state and depend on their order: each frame is compared with the size and
  // counts logged last, and the expected number of lines is cumulative.
  for (const auto& step : steps) {
    SCOPED_TRACE(std::to_string(step.w) + "x" + std::to_string(step.h) +
                 (step.card ? " card" : " empty"));
    ASSERT_TRUE(process_frame(state, frame(step.w, step.h, step.card ? 1 : 0)));
    ASSERT_EQ(h.lines.size(), step.lines);
  }
  // The second line comes from the third step, the first frame of 400 × 800.
  EXPECT_NE(h.lines[1].find(" ms  7×1"), std::string::npos) << h.lines[1];
  // Nothing detected: the line ends after the time.
  EXPECT_TRUE(h.lines[2].starts_with("识别 400×800  ")) << h.lines[2];
  EXPECT_TRUE(h.lines[2].ends_with(" ms  ")) << h.lines[2];
}

TEST(ProcessFrame, NoModelFlowsUnrecognisedAndRetries) {
  Harness h;
  int calls = 0;
  auto state = h.state([&calls]() -> Result<std::optional<Detector>> {
    ++calls;
    return std::optional<Detector>();
  });
  for (int i = 0; i < 2; ++i) {
    auto f = process_frame(state, frame(4, 4));
    ASSERT_TRUE(f) << f.error().full_text();
    EXPECT_FALSE(f->recognized);
    EXPECT_TRUE(f->observation.empty());
    EXPECT_EQ(f->counts, (std::array<std::uint64_t, kCardKinds>{}));
    // 4 × 4 pixels of 4 bytes give 64 zeros: the frame is too small to be reduced, and without
    // detections nothing is outlined.
    EXPECT_EQ(f->preview->pixels(), std::vector<std::uint8_t>(64, 0));
  }
  // One factory call per frame shows that an empty result is not remembered, so a model that turns
  // up later can still be loaded.
  EXPECT_EQ(calls, 2);
  // Unrecognised frames write no diagnostic line.
  EXPECT_TRUE(h.lines.empty());
}

TEST(ProcessFrame, DetectorCreationAndDetectionErrorsAreReturned) {
  Harness h;
  auto failing =
      h.state([]() -> Result<std::optional<Detector>> { return fail("识别模型校验失败"); });
  auto r = process_frame(failing, frame(4, 4));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().full_text(), "识别模型校验失败");

  // This factory succeeds, so the error can only come from detect, which is given a 0 × 0 frame.
  auto detect_fails = h.state(fixed_detector({}));
  r = process_frame(detect_fails, frame(0, 0));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().full_text(), "不支持的画面尺寸");
}

TEST(ProcessFrame, RealModelThroughTheModelSource) {
  Harness h;
  const std::string dir = VANTOREL_TEST_MODELS_DIR;
  std::ifstream manifest(dir + "/pool.manifest.json", std::ios::binary);
  ModelSource source{std::string(std::istreambuf_iterator<char>(manifest), {}),
                     [dir] { return read_model_file(dir + "/pool.onnx"); }, dir + "/pool.onnx"};
  auto state = h.state(detector_factory(std::move(source)));
  auto f = process_frame(state, frame(800, 800));
  ASSERT_TRUE(f) << f.error().full_text();
  EXPECT_TRUE(f->recognized);
  EXPECT_EQ(f->strip.anchors.size(), 1u);  // the pool model's constant operation area

  // An absent file must count as no model and not as an error. The factory then returns before
  // Detector::create, so the "{}" manifest is not looked at.
  ModelSource missing{"{}", [dir] { return read_model_file(dir + "/absent.onnx"); }, "absent"};
  auto none = detector_factory(std::move(missing))();
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->has_value());
}

}  // namespace
}  // namespace vantorel::detector
