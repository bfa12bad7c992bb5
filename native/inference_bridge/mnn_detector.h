#pragma once

// The native detector bridge: one object that holds everything needed to run the card model on
// a frame, behind three C-linkage functions that never throw.
//
// The model's fixed contract: input "images", float32 [1, 3, 800, 800] (red, green and blue
// planes); output "output0", float32 [1, 300, 6] (rows x1, y1, x2, y2, score, class).

#include <cstddef>
#include <cstdint>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct MnnDetector MnnDetector;

// A detector over the model bytes, or null on any failure (not a model, or a model whose input
// or output differs from the contract).
MnnDetector* mnn_detector_create(const std::uint8_t* model, std::size_t length);

// Letterboxes the BGRA frame (rows of width × 4 bytes) by scale `s` and padding `pad_x`, `pad_y`
// into the input, runs the model, and copies the 300 output rows (1,800 floats) into `out`.
// False on any failure; `out` is then unchanged.
bool mnn_detector_run(MnnDetector* detector, const std::uint8_t* bgra, std::int32_t width,
                      std::int32_t height, float s, float pad_x, float pad_y, float* out);

// Frees the detector; null is ignored.
void mnn_detector_destroy(MnnDetector* detector);

#ifdef __cplusplus
}
#endif

namespace vantorel::inference_bridge {
inline constexpr int kInputSide = 800;
inline constexpr int kOutputRows = 300;
inline constexpr int kRowValues = 6;
inline constexpr std::size_t kOutputFloats = kOutputRows * kRowValues;
}  // namespace vantorel::inference_bridge
