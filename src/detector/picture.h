#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

#include "base/bgra_image.h"
#include "base/error.h"

namespace vantorel::detector {

// Limits of picture decoding, checked from the file's header before any pixel buffer exists.
inline constexpr std::uint64_t kMaxDecodeBytes = 268435456;  // 256 MiB

// The text of every refused picture; the decoder's reason follows as its cause.
inline constexpr const char* kNotAPicture = "请选择 PNG 或 JPEG 牌局图片";

// Loads a PNG or JPEG file (the format is taken from the content, not the name) as BGRA.
// A file that cannot be opened or read gives the system's error text; one that is not a
// picture, is truncated or exceeds a limit gives kNotAPicture with the reason as its cause.
Result<BgraImage> load_picture(const std::filesystem::path& path);

// The same for picture bytes already in memory.
Result<BgraImage> decode_picture(std::span<const std::uint8_t> bytes);

}  // namespace vantorel::detector
