#include "detector/picture.h"

#include <cstring>
#include <string>
#include <vector>

#include <csetjmp>
#include <cstdio>

// libjpeg's header needs the definitions of <cstdio> first.
#include <jpeglib.h>
// After jpeglib.h: the message codes.
#include <jerror.h>
#include <png.h>

#include "platform/files.h"

namespace vantorel::detector {

namespace {

enum class Format { png, jpeg };

struct Header {
  Format format;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}
std::uint32_t be16(const std::uint8_t* p) { return (std::uint32_t{p[0]} << 8) | p[1]; }

// PNG: the signature, IHDR first, and every chunk inside the data up to IEND.
Result<Header> probe_png(std::span<const std::uint8_t> b) {
  Header header{Format::png};
  std::size_t at = 8;
  bool first = true;
  while (true) {
    if (b.size() - at < 12) return fail("PNG data is truncated");
    const std::uint32_t length = be32(&b[at]);
    const std::string type(reinterpret_cast<const char*>(&b[at + 4]), 4);
    if (length > b.size() - at - 12) return fail("PNG data is truncated");
    if (first) {
      if (type != "IHDR" || length != 13) return fail("PNG data does not start with IHDR");
      header.width = be32(&b[at + 8]);
      header.height = be32(&b[at + 12]);
      first = false;
    }
    at += 12 + static_cast<std::size_t>(length);
    if (type == "IEND") return header;
  }
}

bool is_frame_marker(std::uint8_t m) {
  return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

// JPEG: the segments up to the first frame header (the size), then an end-of-image marker after
// the first scan (a file cut short has none).
Result<Header> probe_jpeg(std::span<const std::uint8_t> b) {
  Header header{Format::jpeg};
  bool have_frame = false;
  std::size_t at = 2;
  while (true) {
    // Fill bytes (0xFF) may precede a marker.
    while (at < b.size() && b[at] == 0xFF && at + 1 < b.size() && b[at + 1] == 0xFF) ++at;
    if (b.size() - at < 4 || b[at] != 0xFF) return fail("JPEG data is truncated or malformed");
    const std::uint8_t marker = b[at + 1];
    if (marker == 0xD9) return fail("JPEG data ends before its first scan");
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;  // markers without a length
      continue;
    }
    const std::uint32_t length = be16(&b[at + 2]);
    if (length < 2 || length > b.size() - at - 2) return fail("JPEG data is truncated");
    if (is_frame_marker(marker) && !have_frame) {
      if (length < 7) return fail("JPEG frame header is malformed");
      header.height = be16(&b[at + 5]);
      header.width = be16(&b[at + 7]);
      have_frame = true;
    }
    at += 2 + length;
    if (marker == 0xDA) break;  // start of scan: entropy-coded data follows
  }
  if (!have_frame) return fail("JPEG data has no frame header");
  // In entropy-coded data 0xFF is always followed by 0x00 or a restart marker, so the first
  // 0xFF 0xD9 after the scan header is the end of the picture.
  for (std::size_t i = at; i + 1 < b.size(); ++i) {
    if (b[i] == 0xFF && b[i + 1] == 0xD9) return header;
  }
  return fail("JPEG data is truncated");
}

Result<Header> probe(std::span<const std::uint8_t> b) {
  static constexpr std::uint8_t kPng[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (b.size() >= 8 && std::memcmp(b.data(), kPng, 8) == 0) return probe_png(b);
  if (b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return probe_jpeg(b);
  return fail("the image format could not be determined");
}

Result<void> check_limits(const Header& h) {
  if (h.width == 0 || h.height == 0) return fail("the image has no pixels");
  if (h.width > kMaxImageSide || h.height > kMaxImageSide) {
    return fail("the image is " + std::to_string(h.width) + " × " + std::to_string(h.height) +
                " pixels, above the limit of " + std::to_string(kMaxImageSide) + " pixels a side");
  }
  const std::uint64_t needed = std::uint64_t{h.width} * h.height * 4;
  if (needed > kMaxDecodeBytes) {
    return fail("decoding needs " + std::to_string(needed) + " bytes, above the limit of " +
                std::to_string(kMaxDecodeBytes) + " bytes");
  }
  return {};
}

Error not_a_picture(const Error& cause) { return Error(kNotAPicture).caused_by(cause); }

// libpng reports errors by calling back; the handler keeps the library's text and jumps back to
// the decoding function. Warnings (a damaged ancillary chunk, say) are kept quiet.
struct PngState {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::size_t at = 0;
  char message[200] = {};
};

[[noreturn]] void on_png_error(png_structp png, png_const_charp text) {
  auto* state = static_cast<PngState*>(png_get_error_ptr(png));
  std::snprintf(state->message, sizeof state->message, "%s", text);
  png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

void read_png_bytes(png_structp png, png_bytep out, png_size_t length) {
  auto* state = static_cast<PngState*>(png_get_io_ptr(png));
  if (state->size - state->at < length) png_error(png, "PNG data is truncated");
  std::memcpy(out, state->data + state->at, length);
  state->at += length;
}

// Decodes into `out` (sized here once the header is read) as plain 8-bit samples: palettes,
// grey and transparency chunks expanded, 16-bit samples scaled to 8, opaque pictures given an
// alpha of 255. The file's colour-space tags (gamma, chromaticities, profiles) are not applied:
// the samples come out as they are stored. Only C objects live in this frame, so the jump back
// from the error handler skips no destructor.
bool decode_png_into(PngState* state, std::vector<std::uint8_t>* out, std::vector<png_bytep>* rows,
                     std::uint32_t* width, std::uint32_t* height) {
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, state, on_png_error, on_png_warning);
  if (png == nullptr) {
    std::snprintf(state->message, sizeof state->message, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    std::snprintf(state->message, sizeof state->message, "out of memory");
    return false;
  }
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, state, read_png_bytes);
  png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
  // Bounds every chunk the library keeps, including inflated text and profile chunks.
  png_set_chunk_malloc_max(png, kMaxDecodeBytes);
  png_read_info(png, info);

  const png_byte color = png_get_color_type(png, info);
  const png_byte depth = png_get_bit_depth(png, info);
  const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  png_set_expand(png);
  if (depth == 16) png_set_scale_16(png);
  if ((color & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
  if ((color & PNG_COLOR_MASK_ALPHA) == 0 && !transparency) {
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  }
  png_set_bgr(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);

  *width = png_get_image_width(png, info);
  *height = png_get_image_height(png, info);
  const std::size_t stride = std::size_t{*width} * 4;
  if (png_get_rowbytes(png, info) != stride) png_error(png, "unexpected PNG sample layout");
  bool allocated = true;
  try {
    out->resize(stride * *height);
    rows->resize(*height);
  } catch (const std::bad_alloc&) {
    allocated = false;
  }
  if (!allocated) png_error(png, "out of memory");
  for (std::uint32_t y = 0; y < *height; ++y) (*rows)[y] = out->data() + stride * y;
  png_read_image(png, rows->data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

Result<BgraImage> decode_png(std::span<const std::uint8_t> bytes, const Header& header) {
  PngState state;
  state.data = bytes.data();
  state.size = bytes.size();
  std::vector<std::uint8_t> pixels;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<png_bytep> rows;
  if (!decode_png_into(&state, &pixels, &rows, &width, &height)) return fail(state.message);
  if (width != header.width || height != header.height) {
    return fail("the PNG header is inconsistent");
  }
  return BgraImage(std::move(pixels), width, height);
}

// libjpeg reports errors by calling back; the handler jumps back to the decoding function with
// the library's text.
struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void on_jpeg_error(j_common_ptr info) {
  auto* error = reinterpret_cast<JpegError*>(info->err);
  (*info->err->format_message)(info, error->message);
  std::longjmp(error->jump, 1);
}

// Warnings are kept quiet; a file that ends early is an error rather than a grey picture.
void on_jpeg_message(j_common_ptr info, int level) {
  if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) on_jpeg_error(info);
}

// Progressive files can hold any number of scans; a table picture needs far fewer.
constexpr int kMaxJpegScans = 256;
void on_jpeg_progress(j_common_ptr info) {
  auto* d = reinterpret_cast<j_decompress_ptr>(info);
  if (d->input_scan_number > kMaxJpegScans) {
    auto* error = reinterpret_cast<JpegError*>(info->err);
    std::snprintf(error->message, sizeof error->message, "the JPEG has more than %d scans",
                  kMaxJpegScans);
    std::longjmp(error->jump, 1);
  }
}

// Four-channel JPEGs (CMYK, or YCCK, which libjpeg turns into CMYK) hold ink amounts. Files with
// an Adobe marker store them inverted (255 = no ink), as Photoshop writes them; others store the
// ink itself. Each row is turned into BGRA in place: every colour is its ink's complement
// scaled by the black's.
void cmyk_row_to_bgra(std::uint8_t* row, std::size_t width, bool inverted) {
  auto times = [](unsigned a, unsigned b) {  // a · b / 255, rounded
    const unsigned t = a * b + 128;
    return static_cast<std::uint8_t>((t + (t >> 8)) >> 8);
  };
  for (std::size_t x = 0; x < width; ++x) {
    std::uint8_t* p = row + x * 4;
    unsigned c = p[0], m = p[1], y = p[2], k = p[3];
    if (!inverted) {
      c = 255 - c;
      m = 255 - m;
      y = 255 - y;
      k = 255 - k;
    }
    p[0] = times(y, k);
    p[1] = times(m, k);
    p[2] = times(c, k);
    p[3] = 255;
  }
}

// Decodes into `out` (sized here once the header is read). Only C objects live in this frame,
// so the jump back from the error handler skips no destructor. Returns false with `message`.
bool decode_jpeg_into(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>* out,
                      std::uint32_t* width, std::uint32_t* height, char* message,
                      std::size_t message_size) {
  jpeg_decompress_struct info;
  JpegError error;
  jpeg_progress_mgr progress;
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = on_jpeg_error;
  error.manager.emit_message = on_jpeg_message;
  error.message[0] = '\0';
  if (setjmp(error.jump) != 0) {
    jpeg_destroy_decompress(&info);
    std::snprintf(message, message_size, "%s", error.message);
    return false;
  }
  jpeg_create_decompress(&info);
  // Bounds the library's own working memory (coefficient buffers of progressive files).
  info.mem->max_memory_to_use = static_cast<long>(kMaxDecodeBytes);
  progress.progress_monitor = on_jpeg_progress;
  info.progress = &progress;
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  jpeg_read_header(&info, TRUE);
  // libjpeg converts CMYK only to CMYK; the colours are worked out here.
  const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
  jpeg_start_decompress(&info);
  *width = info.output_width;
  *height = info.output_height;
  const std::size_t stride = std::size_t{info.output_width} * 4;
  bool allocated = true;
  try {
    out->resize(stride * info.output_height);
  } catch (const std::bad_alloc&) {
    allocated = false;
  }
  if (!allocated) {
    jpeg_destroy_decompress(&info);
    std::snprintf(message, message_size, "out of memory");
    return false;
  }
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = out->data() + stride * info.output_scanline;
    if (jpeg_read_scanlines(&info, &row, 1) == 1 && cmyk) {
      cmyk_row_to_bgra(row, info.output_width, info.saw_Adobe_marker != 0);
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

Result<BgraImage> decode_jpeg(std::span<const std::uint8_t> bytes, const Header& header) {
  std::vector<std::uint8_t> pixels;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  char message[JMSG_LENGTH_MAX] = {};
  if (!decode_jpeg_into(bytes.data(), bytes.size(), &pixels, &width, &height, message,
                        sizeof message)) {
    return fail(message);
  }
  if (width != header.width || height != header.height) {
    return fail("the JPEG header is inconsistent");
  }
  return BgraImage(std::move(pixels), width, height);
}

}  // namespace

Result<BgraImage> decode_picture(std::span<const std::uint8_t> bytes) {
  auto header = probe(bytes);
  if (!header) return fail(not_a_picture(header.error()));
  if (auto limits = check_limits(*header); !limits) return fail(not_a_picture(limits.error()));
  auto frame =
      header->format == Format::png ? decode_png(bytes, *header) : decode_jpeg(bytes, *header);
  if (!frame) return fail(not_a_picture(frame.error()));
  return frame;
}

Result<BgraImage> load_picture(const std::filesystem::path& path) {
  // No picture within the limits is anywhere near kMaxDecodeBytes; refusing larger files keeps
  // the read itself bounded. Pipes are read too (`--inspect-image /dev/stdin`).
  auto bytes = platform::read_file_bytes(
      path, {.max_bytes = static_cast<std::size_t>(kMaxDecodeBytes), .regular_file_only = false});
  if (!bytes) {
    if (bytes.error().kind == platform::FileReadError::Kind::too_large) {
      return fail(not_a_picture(bytes.error().error));
    }
    return fail(std::move(bytes.error().error));
  }
  return decode_picture(*bytes);
}

}  // namespace vantorel::detector
