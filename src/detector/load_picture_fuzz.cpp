// Arbitrary bytes as a picture file: decoding must refuse or succeed, never crash or allocate
// beyond the limits.
#include <cstddef>
#include <cstdint>

#include "detector/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto frame = vantorel::detector::decode_picture({data, size});
  if (frame) {
    // A decoded picture always holds exactly its pixels.
    if (!frame->holds_pixels()) __builtin_trap();
    if (frame->width() > vantorel::kMaxImageSide) __builtin_trap();
  }
  return 0;
}
