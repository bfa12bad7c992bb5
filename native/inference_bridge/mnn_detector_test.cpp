#include "inference_bridge/mnn_detector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> read_model(const std::string& name) {
  std::ifstream in(std::string(VANTOREL_TEST_MODELS_DIR) + "/" + name + ".onnx", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct DetectorDeleter {
  void operator()(MnnDetector* d) const { mnn_detector_destroy(d); }
};
using DetectorPtr = std::unique_ptr<MnnDetector, DetectorDeleter>;

DetectorPtr create(const std::vector<std::uint8_t>& bytes) {
  return DetectorPtr(mnn_detector_create(bytes.data(), bytes.size()));
}

// A picture whose every pixel differs: blue, green and red follow x, y and x + y.
std::vector<std::uint8_t> gradient(int width, int height) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
      p[0] = static_cast<std::uint8_t>(x * 7 % 256);
      p[1] = static_cast<std::uint8_t>(y * 13 % 256);
      p[2] = static_cast<std::uint8_t>((x + 3 * y) % 256);
      p[3] = 0x5A;
    }
  }
  return pixels;
}

// The input value the bridge should sample at destination (u, v) of plane c (0 red, 1 green,
// 2 blue), computed directly from the letterbox definition.
double expected_input(const std::vector<std::uint8_t>& px, int width, int height, double s,
                      double pad_x, double pad_y, int c, int u, int v) {
  const double x = (u - pad_x) / s;
  const double y = (v - pad_y) / s;
  const double x0 = std::floor(x);
  const double y0 = std::floor(y);
  auto at = [&](double xi, double yi) -> double {
    if (xi < 0 || yi < 0 || xi >= width || yi >= height) return 0.0;
    return px[(static_cast<std::size_t>(yi) * width + static_cast<std::size_t>(xi)) * 4 + (2 - c)];
  };
  const double fx = x - x0;
  const double fy = y - y0;
  const double top = at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx;
  const double bottom = at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx;
  return (top * (1 - fy) + bottom * fy) / 255.0;
}

TEST(MnnDetector, CreateAcceptsOnlyTheContractShapes) {
  struct Case {
    const char* model;
    bool accepted;
  } cases[] = {
      {"probe", true},     {"pool", true},        {"input_640", false},
      {"output_7", false}, {"no_output0", false},
  };
  for (const auto& c : cases) {
    auto bytes = read_model(c.model);
    ASSERT_FALSE(bytes.empty()) << c.model;
    EXPECT_EQ(create(bytes) != nullptr, c.accepted) << c.model;
  }
  const std::vector<std::uint8_t> garbage = {0x08, 0x07, 0x12, 0x40, 'n', 'o', 't', 0xFF};
  EXPECT_EQ(create(garbage), nullptr);
  auto truncated = read_model("pool");
  truncated.resize(truncated.size() / 2);
  EXPECT_EQ(create(truncated), nullptr);
  EXPECT_EQ(mnn_detector_create(nullptr, 0), nullptr);
  mnn_detector_destroy(nullptr);
}

// The probe model copies input values: element (c*3 + k, i, j) of its output is input
// [c, 80 i, 40 j + k], so each case checks the sampled tensor itself.
TEST(MnnDetector, ProbeSeesTheLetterboxedPlanes) {
  auto detector = create(read_model("probe"));
  ASSERT_NE(detector, nullptr);
  struct Case {
    int width, height;
  } cases[] = {
      {800, 800},   // identity: pixel for pixel
      {1600, 400},  // s = 0.5, bands of 300 rows above and below
      {400, 1600},  // bands left and right
      {37, 23},     // enlarged: every sample between pixels, edges blend with black
      {1920, 1080},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const auto pixels = gradient(c.width, c.height);
    const float w = static_cast<float>(c.width), h = static_cast<float>(c.height);
    const float s = std::min(800.0f / w, 800.0f / h);
    const float pad_x = (800.0f - w * s) * 0.5f;
    const float pad_y = (800.0f - h * s) * 0.5f;
    std::vector<float> out(vantorel::inference_bridge::kOutputFloats, -1.0f);
    ASSERT_TRUE(mnn_detector_run(detector.get(), pixels.data(), c.width, c.height, s, pad_x, pad_y,
                                 out.data()));
    const bool identity = c.width == 800 && c.height == 800;
    for (int ch = 0; ch < 9; ++ch) {
      for (int i = 0; i < 10; ++i) {
        for (int j = 0; j < 20; ++j) {
          const int plane = ch / 3, u = 40 * j + ch % 3, v = 80 * i;
          const float got = out[static_cast<std::size_t>(ch) * 200 + i * 20 + j];
          const double want =
              expected_input(pixels, c.width, c.height, s, pad_x, pad_y, plane, u, v);
          if (identity) {
            // Exact: the stored byte times the float 1/255.
            const auto byte = pixels[(static_cast<std::size_t>(v) * 800 + u) * 4 + (2 - plane)];
            ASSERT_EQ(got, static_cast<float>(byte) * (1.0f / 255.0f))
                << ch << "," << i << "," << j;
          } else {
            ASSERT_NEAR(got, want, 2e-4) << ch << "," << i << "," << j;
          }
        }
      }
    }
  }
}

TEST(MnnDetector, PoolModelSeesChannelOrderAndPaddingArea) {
  auto detector = create(read_model("pool"));
  ASSERT_NE(detector, nullptr);
  // Row 0's score is the mean red, row 1's the mean blue, row 3's the mean green.
  struct Case {
    int width, height;
    std::uint8_t b, g, r;
    float red, green, blue;  // expected means over the whole 800 × 800 input
  } cases[] = {
      {800, 800, 0, 0, 255, 1.0f, 0.0f, 0.0f},
      {1600, 1600, 255, 0, 0, 0.0f, 0.0f, 1.0f},
      {1600, 400, 0, 255, 255, 0.25f, 0.25f, 0.0f},  // the picture covers a quarter
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> px(static_cast<std::size_t>(c.width) * c.height * 4);
    for (std::size_t i = 0; i < px.size(); i += 4) {
      px[i] = c.b;
      px[i + 1] = c.g;
      px[i + 2] = c.r;
      px[i + 3] = 255;
    }
    const float w = static_cast<float>(c.width), h = static_cast<float>(c.height);
    const float s = std::min(800.0f / w, 800.0f / h);
    std::vector<float> out(vantorel::inference_bridge::kOutputFloats);
    ASSERT_TRUE(mnn_detector_run(detector.get(), px.data(), c.width, c.height, s,
                                 (800.0f - w * s) * 0.5f, (800.0f - h * s) * 0.5f, out.data()));
    EXPECT_NEAR(out[4], c.red, 1e-4);
    EXPECT_NEAR(out[6 + 4], c.blue, 1e-4);
    EXPECT_NEAR(out[18 + 4], c.green, 1e-4);
    EXPECT_FLOAT_EQ(out[12 + 5], 23.0f);  // a constant row
  }
}

TEST(MnnDetector, FailedRunLeavesTheBufferUnchanged) {
  auto detector = create(read_model("pool"));
  ASSERT_NE(detector, nullptr);
  std::vector<float> out(vantorel::inference_bridge::kOutputFloats, 42.0f);
  std::vector<std::uint8_t> px(16, 0);
  EXPECT_FALSE(mnn_detector_run(detector.get(), nullptr, 2, 2, 1, 0, 0, out.data()));
  EXPECT_FALSE(mnn_detector_run(detector.get(), px.data(), 0, 2, 1, 0, 0, out.data()));
  EXPECT_FALSE(mnn_detector_run(nullptr, px.data(), 2, 2, 1, 0, 0, out.data()));
  for (float v : out) ASSERT_EQ(v, 42.0f);
}

}  // namespace
