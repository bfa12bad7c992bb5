// Decoding captcha pictures as the login's captcha request does on the runtime: the Base64 text
// of a PNG or JPEG (made here by OpenCV) to BGRA pixels, at the largest size the limits allow
// (1024 x 1024) and at the usual 300 x 240 with a 40 x 40 piece.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <string>
#include <vector>

#include "base/base64.h"
#include "login/captcha_picture.h"
#include "login/puzzle.h"

namespace {

using namespace vantorel;

// A picture with detail everywhere (gradients and noise), so that the codecs work as on a photo.
std::string picture_text(int width, int height, const char* ext) {
  cv::Mat m(height, width, CV_8UC3);
  cv::RNG rng(7);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const int n = rng.uniform(0, 24);
      m.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<std::uint8_t>((x * 7 + n) & 0xFF),
                                        static_cast<std::uint8_t>((y * 5 + n) & 0xFF),
                                        static_cast<std::uint8_t>(((x + y) * 3 + n) & 0xFF));
    }
  std::vector<std::uint8_t> bytes;
  cv::imencode(ext, m, bytes);
  return std::string(ext[1] == 'p' ? "data:image/png" : "data:image/jpeg") + ";base64," +
         base64::encode(bytes);
}

void decode(benchmark::State& state, int side, const char* ext) {
  const std::string text = picture_text(side, side, ext);
  for (auto _ : state) {
    auto picture = login::decode_captcha_image(text);
    if (!picture) state.SkipWithError(picture.error().full_text().c_str());
    benchmark::DoNotOptimize(picture);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * side * side * 4);
  state.counters["text_bytes"] = static_cast<double>(text.size());
}

void BM_DecodeLargestPng(benchmark::State& state) { decode(state, 1024, ".png"); }
void BM_DecodeLargestJpeg(benchmark::State& state) { decode(state, 1024, ".jpg"); }

// What one ordinary captcha costs: the tile check and both pictures.
void BM_UsualPuzzle(benchmark::State& state) {
  control::Challenge challenge;
  challenge.key = "k";
  challenge.image = picture_text(300, 240, ".png");
  challenge.tile = control::Tile{picture_text(40, 40, ".png"), 40, 40, 120, 80};
  for (auto _ : state) {
    auto puzzle = login::Puzzle::from_challenge(challenge);
    if (!puzzle) state.SkipWithError(puzzle.error().full_text().c_str());
    benchmark::DoNotOptimize(puzzle);
  }
}

// Refused from the header alone: the cost of turning away a picture that is too large.
void BM_RefuseOversizedHeader(benchmark::State& state) {
  const std::string text = picture_text(1025, 16, ".png");
  for (auto _ : state) {
    auto picture = login::decode_captcha_image(text);
    if (picture) state.SkipWithError("an oversized picture was decoded");
    benchmark::DoNotOptimize(picture);
  }
}

BENCHMARK(BM_DecodeLargestPng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeLargestJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UsualPuzzle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefuseOversizedHeader)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
