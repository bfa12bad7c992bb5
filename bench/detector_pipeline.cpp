// The recognition path end to end: detection with a model of realistic cost (a YOLO-like
// convolutional backbone of about 15 GFLOPs, 7.5 G multiply-adds, at 800 × 800, random weights)
// on 4 threads, the decoding of its 300 rows, observation encoding of 300 detections, and the
// 2560 × 1440 preview.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <vector>

#include "detector/detector.h"
#include "detector/observation.h"
#include "detector/preview.h"

namespace vantorel::detector {
namespace {

// Measures the stages of recognition separately on generated input: a full detection, row
// decoding, observation encoding and preview drawing. Frames are seeded noise and detections come
// from a formula, so runs see the same data. The model and its manifest are read from the test
// model directory, and a detector that can't be created skips that benchmark with its error. The
// helpers here build the inputs and work out the percentile reported for detection.
std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

BgraImage noise_frame(std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint8_t> pixels(std::size_t{w} * h * 4);
  // The fixed seed keeps the noise, and with it the detector's input, the same in each repetition.
  std::uint32_t state = 7;
  for (auto& b : pixels) {
    state = state * 1664525u + 1013904223u;
    b = static_cast<std::uint8_t>(state >> 24);
  }
  return BgraImage(std::move(pixels), w, h);
}

// Interpolates between the two nearest ranks; v must not be empty. For 40 values and p = 0.99 the
// rank is 0.99 * 39 = 38.61, so the result lies 61 percent of the way from the second largest
// value to the largest.
double percentile(const std::vector<double>& v, double p) {
  auto sorted = v;
  std::sort(sorted.begin(), sorted.end());
  const double rank = p * static_cast<double>(sorted.size() - 1);
  const auto lo = static_cast<std::size_t>(std::floor(rank));
  const auto hi = static_cast<std::size_t>(std::ceil(rank));
  return sorted[lo] + (sorted[hi] - sorted[lo]) * (rank - static_cast<double>(lo));
}

void BM_DetectBackbone1920x1080(benchmark::State& state) {
  const std::string dir = VANTOREL_TEST_MODELS_DIR;
  const std::string model = read_all(dir + "/backbone.onnx");
  auto detector =
      Detector::create(std::span(reinterpret_cast<const std::uint8_t*>(model.data()), model.size()),
                       read_all(dir + "/backbone.manifest.json"));
  if (!detector) {
    state.SkipWithError(detector.error().full_text().c_str());
    return;
  }
  const auto frame = noise_frame(1920, 1080);
  (void)detector->detect(frame);  // warm-up: the library allocates its buffers on the first run
  for (auto _ : state) {
    auto r = detector->detect(frame);
    benchmark::DoNotOptimize(r);
  }
}
// One iteration in each of 40 repetitions makes every sample a single detection, so the p99 and
// minimum describe individual frames and not averages. Loading the model and warming up are
// repeated too, but outside the timed loop.
BENCHMARK(BM_DetectBackbone1920x1080)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(40)
    ->UseRealTime()
    ->ComputeStatistics("p99", [](const std::vector<double>& v) { return percentile(v, 0.99); })
    ->ComputeStatistics("min",
                        [](const std::vector<double>& v) {
                          return *std::min_element(v.begin(), v.end());
                        })
    ->ReportAggregatesOnly(true);

// The post-processing share of a detection: decoding 300 rows of which half are kept.
void BM_DecodeRows(benchmark::State& state) {
  const std::vector<std::string> names(25, "x");
  // The scale and the 175 match a 1920 x 1080 frame fitted into 800 x 800: 1080 * 800 / 1920 = 450
  // rows, leaving (800 - 450) / 2 = 175 above and below.
  const DecodeContext context{0.25f, names, 800.0f / 1920.0f, 0.0f, 175.0f, 1920.0f, 1080.0f};
  std::vector<float> rows(kOutputRows * kRowValues);
  for (std::size_t r = 0; r < kOutputRows; ++r) {
    float* row = &rows[r * kRowValues];
    // Boxes move by one pixel per row and stay within the picture area: row 0 spans 10,200 to
    // 60,300 and row 299 spans 309,499 to 359,599.
    row[0] = 10.0f + r;
    row[1] = 200.0f + r;
    row[2] = 60.0f + r;
    row[3] = 300.0f + r;
    // Scores alternate around the 0.25 given in the context, so odd rows pass and even rows fall
    // below it.
    row[4] = r % 2 ? 0.9f : 0.1f;
    row[5] = static_cast<float>(r % 25);
  }
  for (auto _ : state) {
    // Starts empty in each iteration, so growing the vector is part of the measured cost.
    std::vector<Detection> kept;
    for (std::size_t r = 0; r < kOutputRows; ++r) {
      if (auto d = decode_row(std::span<const float, kRowValues>(&rows[r * kRowValues], kRowValues),
                              context)) {
        kept.push_back(std::move(*d));
      }
    }
    benchmark::DoNotOptimize(kept.data());
  }
}
BENCHMARK(BM_DecodeRows)->Unit(benchmark::kMicrosecond);

std::vector<Detection> detections(std::size_t n) {
  std::vector<Detection> out;
  for (std::size_t i = 0; i < n; ++i) {
    // Lays the boxes out on a grid of 20 per line. Number 299 gets x = 0.95 and y = 0.70 and ends
    // at 0.99 and 0.74; up to 400 boxes stay inside the 0 to 1 range.
    const float x = static_cast<float>(i % 20) / 20.0f;
    const float y = static_cast<float>(i / 20) / 20.0f;
    out.push_back(Detection{static_cast<std::uint32_t>(i % 24),
                            "x",
                            0.25f + static_cast<float>(i % 75) / 100.0f,
                            {x, y, x + 0.04f, y + 0.04f}});
  }
  return out;
}

void BM_EncodeObservation300(benchmark::State& state) {
  const auto ds = detections(300);  // above the cap: both groups ranked and cut
  for (auto _ : state) {
    auto bytes = encode_observation(ds);
    benchmark::DoNotOptimize(bytes.data());
  }
}
BENCHMARK(BM_EncodeObservation300)->Unit(benchmark::kMicrosecond);

void BM_DrawPreview2560x1440(benchmark::State& state) {
  const auto frame = noise_frame(2560, 1440);
  // Fills two lines of the grid, with x from 0 to 0.95 and y at 0 and 0.05.
  const auto ds = detections(40);
  for (auto _ : state) {
    auto p = draw_preview(frame, ds);
    benchmark::DoNotOptimize(p.pixels().data());
  }
}
BENCHMARK(BM_DrawPreview2560x1440)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vantorel::detector

BENCHMARK_MAIN();
