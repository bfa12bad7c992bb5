// Letterboxing a 1920 × 1080 BGRA frame into the 1 × 3 × 800 × 800 input, one thread: our
// one-pass sampler against OpenCV's two-step path (warpAffine into an 800 × 800 picture, then a
// blob conversion).
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "inference_bridge/letterbox_sampler.h"

namespace {

// Compares two ways to scale a frame into a square, padded, planar float input. Both benchmarks
// use the same generated pixels and the same scale and padding, but one passes the mapping from
// output to source and the other its inverse. Input and output buffers are prepared outside the
// loops where possible, so that the timings are mostly those of the conversion.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kSide = 800;

std::vector<std::uint8_t> frame() {
  std::vector<std::uint8_t> px(static_cast<std::size_t>(kWidth) * kHeight * 4);
  // A fixed seed gives the same noise on each run. The unsigned arithmetic wraps by design, and
  // the top byte is taken because the low bits of such a generator repeat quickly.
  std::uint32_t state = 1;
  for (auto& b : px) {
    state = state * 1664525u + 1013904223u;
    b = static_cast<std::uint8_t>(state >> 24);
  }
  return px;
}

struct Letterbox {
  // The smaller ratio makes the whole frame fit: min(800/1920, 800/1080) = 0.4167. The picture
  // becomes 800 x 450, so pad_x is 0 and pad_y is 175. The paddings use s, so it must stay
  // declared first.
  float s = std::min(float(kSide) / kWidth, float(kSide) / kHeight);
  float pad_x = (kSide - kWidth * s) * 0.5f;
  float pad_y = (kSide - kHeight * s) * 0.5f;
};

void BM_OneStepSampler(benchmark::State& state) {
  cv::setNumThreads(1);
  const auto px = frame();
  const Letterbox lb;
  // Maps an output pixel back to the source. With 1/s = 2.4 the y offset is -175 * 2.4 = -420, so
  // output row 400 lands on source row 540, the middle of the frame.
  const std::array<float, 9> m = {1 / lb.s, 0, -lb.pad_x / lb.s, 0, 1 / lb.s, -lb.pad_y / lb.s, 0,
                                  0,        1};
  std::vector<float> tensor(3 * kSide * kSide);
  for (auto _ : state) {
    vantorel::inference_bridge::sample_bgra_planar(
        {px.data(), kWidth, kHeight, static_cast<std::size_t>(kWidth) * 4}, m, 1.0f / 255.0f,
        {tensor.data(), kSide, kSide});
    benchmark::DoNotOptimize(tensor.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_OneStepSampler)->Unit(benchmark::kMillisecond)->Repetitions(5);

void BM_OpenCvWarpThenBlob(benchmark::State& state) {
  cv::setNumThreads(1);
  auto px = frame();
  // Wraps the pixels without copying them, so px must outlive this Mat.
  const cv::Mat source(kHeight, kWidth, CV_8UC4, px.data());
  const Letterbox lb;
  // Source to output, the opposite of the matrix above: warpAffine inverts it itself unless
  // WARP_INVERSE_MAP is set.
  const cv::Mat forward = (cv::Mat_<double>(2, 3) << lb.s, 0, lb.pad_x, 0, lb.s, lb.pad_y);
  cv::Mat warped, rgb, blob;
  for (auto _ : state) {
    cv::warpAffine(source, warped, forward, cv::Size(kSide, kSide), cv::INTER_LINEAR,
                   cv::BORDER_CONSTANT, cv::Scalar::all(0));
    // The blob conversion takes three channels: drop alpha, then scale and reorder to RGB planes.
    cv::cvtColor(warped, rgb, cv::COLOR_BGRA2BGR);
    blob = cv::dnn::blobFromImage(rgb, 1.0 / 255.0, cv::Size(), cv::Scalar(), true, false);
    benchmark::DoNotOptimize(blob.data);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_OpenCvWarpThenBlob)->Unit(benchmark::kMillisecond)->Repetitions(5);

}  // namespace

BENCHMARK_MAIN();
