/*
 * Checks picture loading from end to end: each test writes bytes to a temporary folder, calls
 * load_picture and compares either the BGRA samples or the error text. Ordinary pictures come from
 * OpenCV, while PNG layouts and four-channel JPEGs are assembled by the helpers here, which
 * control the exact header fields and stored samples. PNG results are compared exactly, and JPEG
 * colours within a small tolerance because that coding is lossy. Failure tests tell apart refusals
 * of the content, which carry a cause, and plain system errors.
 */
#include "detector/picture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <vector>

#include <zlib.h>

// libjpeg's header needs the definitions of <cstdio> first.
#include <jpeglib.h>

#include "support/files/temp_folder.h"

namespace vantorel::detector {
namespace {

namespace fs = std::filesystem;

class PictureTest : public ::testing::Test {
 protected:
  fs::path write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    auto path = dir_ / name;
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the path is handed to the loader. Writing the same name again replaces the earlier content,
    // which the table-driven tests rely on.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  static std::vector<std::uint8_t> encode(const cv::Mat& m, const char* ext) {
    std::vector<std::uint8_t> out;
    // EXPECT rather than ASSERT, because ASSERT needs a function that returns void.
    EXPECT_TRUE(cv::imencode(ext, m, out));
    return out;
  }
  test_support::TempFolder folder_{"vantorel-picture"};
  // Initialised from folder_, so it has to stay declared after it.
  const fs::path& dir_ = folder_.path();
};

TEST_F(PictureTest, LoadsPngAsBgra) {
  cv::Mat red(1, 1, CV_8UC3, cv::Scalar(0, 0, 255));  // OpenCV orders blue, green, red
  auto frame = load_picture(write("red.png", encode(red, ".png")));
  ASSERT_TRUE(frame) << frame.error().full_text();
  EXPECT_EQ(frame->width(), 1u);
  EXPECT_EQ(frame->height(), 1u);
  // The source has three channels; the last 0xFF is the alpha the decoder adds to opaque pictures.
  EXPECT_EQ(frame->pixels(), (std::vector<std::uint8_t>{0x00, 0x00, 0xFF, 0xFF}));

  // cv::Mat takes rows before columns, so this is 3 wide and 2 high; unequal sides would reveal a
  // swap.
  cv::Mat translucent(2, 3, CV_8UC4, cv::Scalar(10, 20, 30, 40));
  frame = load_picture(write("alpha.png", encode(translucent, ".png")));
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->width(), 3u);
  EXPECT_EQ(frame->height(), 2u);
  EXPECT_EQ(std::vector<std::uint8_t>(frame->pixels().begin(), frame->pixels().begin() + 4),
            (std::vector<std::uint8_t>{10, 20, 30, 40}));

  // 128 * 257 is 0x8080, the 16-bit value that scales to exactly 128 in 8 bits.
  cv::Mat grey16(2, 2, CV_16UC1, cv::Scalar(128 * 257));
  frame = load_picture(write("grey16.png", encode(grey16, ".png")));
  ASSERT_TRUE(frame);
  EXPECT_EQ(std::vector<std::uint8_t>(frame->pixels().begin(), frame->pixels().begin() + 4),
            (std::vector<std::uint8_t>{128, 128, 128, 255}));
}

// A 1 × 1 PNG written by hand: the signature, IHDR, the extra chunks, one IDAT, IEND.
struct Chunk {
  std::string type;
  std::vector<std::uint8_t> data;
};
// Appends one chunk: big-endian length, type, data, big-endian CRC. The length counts the data
// alone, so 13 bytes of IHDR data give 0, 0, 0, 13, whereas the CRC covers the type and the data
// together.
void put_chunk(std::vector<std::uint8_t>& out, const Chunk& c) {
  const auto length = static_cast<std::uint32_t>(c.data.size());
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(length >> s));
  std::vector<std::uint8_t> body(c.type.begin(), c.type.end());
  body.insert(body.end(), c.data.begin(), c.data.end());
  out.insert(out.end(), body.begin(), body.end());
  const auto crc =
      static_cast<std::uint32_t>(::crc32(0, body.data(), static_cast<uInt>(body.size())));
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(crc >> s));
}
// The pixel is given as raw PNG sample bytes in file order, and is taken by value because the
// filter byte is put in front of it. Interlacing changes only the header flag: a 1 × 1 picture has
// its single pixel in the first pass, so the packed row is the same either way.
std::vector<std::uint8_t> one_pixel_png(std::uint8_t depth, std::uint8_t colour,
                                        std::vector<std::uint8_t> pixel,
                                        const std::vector<Chunk>& extra, bool interlaced = false) {
  std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  put_chunk(out, {"IHDR",
                  {0, 0, 0, 1, 0, 0, 0, 1, depth, colour, 0, 0,
                   static_cast<std::uint8_t>(interlaced ? 1 : 0)}});
  // Extra chunks go between IHDR and IDAT, where PLTE, tRNS and gAMA have to stand.
  for (const auto& c : extra) put_chunk(out, c);
  pixel.insert(pixel.begin(), 0);  // filter type none
  // compressBound gives the worst-case size; compress then stores the real one in packed_size, and
  // the resize drops the unused tail before it could end up in IDAT.
  std::vector<std::uint8_t> packed(compressBound(static_cast<uLong>(pixel.size())));
  uLongf packed_size = static_cast<uLongf>(packed.size());
  EXPECT_EQ(::compress(packed.data(), &packed_size, pixel.data(), static_cast<uLong>(pixel.size())),
            Z_OK);
  packed.resize(packed_size);
  put_chunk(out, {"IDAT", packed});
  put_chunk(out, {"IEND", {}});
  return out;
}

// Each case takes a different route through the libpng conversions. For example, the 4-bit sample
// 0xA widens to 0xAA, palette index 0 yields the PLTE entry reversed to 30, 20, 10 with the tRNS
// alpha 77, and a grey of 5 that equals the tRNS value becomes alpha 0. The 16-bit samples repeat
// their byte, so 0xC8C8 scales to exactly 200.
TEST_F(PictureTest, EveryPngLayoutGivesTheStoredSamplesAsBgra) {
  // A gamma of 1.0: a decoder that applied it would brighten every sample.
  const Chunk linear_gamma{"gAMA", {0x00, 0x01, 0x86, 0xA0}};
  struct Case {
    const char* name;
    std::vector<std::uint8_t> png;
    std::vector<std::uint8_t> bgra;
  } cases[] = {
      {"rgba with a gamma tag",
       one_pixel_png(8, 6, {0x20, 0x40, 0x80, 0x80}, {linear_gamma}),
       {0x80, 0x40, 0x20, 0x80}},
      {"rgb with a gamma tag",
       one_pixel_png(8, 2, {0x20, 0x40, 0x80}, {linear_gamma}),
       {0x80, 0x40, 0x20, 0xFF}},
      {"palette with transparency",
       one_pixel_png(8, 3, {0}, {{"PLTE", {10, 20, 30}}, {"tRNS", {77}}}),
       {30, 20, 10, 77}},
      {"4-bit grey", one_pixel_png(4, 0, {0xA0}, {}), {0xAA, 0xAA, 0xAA, 0xFF}},
      {"grey with a transparent value", one_pixel_png(8, 0, {5}, {{"tRNS", {0, 5}}}), {5, 5, 5, 0}},
      {"16-bit grey and alpha",
       one_pixel_png(16, 4, {0x80, 0x80, 0xFF, 0xFF}, {}),
       {128, 128, 128, 255}},
      {"16-bit rgba",
       one_pixel_png(16, 6, {0xC8, 0xC8, 0x0A, 0x0A, 0x00, 0x00, 0x64, 0x64}, {}),
       {0, 10, 200, 100}},
      {"interlaced rgb", one_pixel_png(8, 2, {1, 2, 3}, {}, true), {3, 2, 1, 0xFF}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto frame = load_picture(write("layout.png", c.png));
    ASSERT_TRUE(frame) << frame.error().full_text();
    EXPECT_EQ(frame->width(), 1u);
    EXPECT_EQ(frame->height(), 1u);
    EXPECT_EQ(frame->pixels(), c.bgra);
  }
}

// The name ends in .png but the bytes are JPEG, so a loader that chose by extension would fail
// here.
TEST_F(PictureTest, FormatComesFromTheContent) {
  cv::Mat grey(8, 16, CV_8UC3, cv::Scalar(128, 128, 128));
  auto frame = load_picture(write("really_a_jpeg.png", encode(grey, ".jpg")));
  ASSERT_TRUE(frame) << frame.error().full_text();
  EXPECT_EQ(frame->width(), 16u);
  EXPECT_EQ(frame->height(), 8u);
  // The grey went through lossy coding, hence the tolerance; the alpha is filled in by the decoder
  // and must be exact.
  EXPECT_NEAR(frame->pixels()[0], 128, 3);
  EXPECT_EQ(frame->pixels()[3], 255);
}

// A JPEG of 16 × 16 blocks in a row, one per ink (cyan, magenta, yellow, black; 255 = full), as
// libjpeg writes four-channel files: stored as CMYK or YCCK, with the Adobe marker (which means
// the samples are inverted, as Photoshop writes them) or without it (samples are the inks).
using Ink = std::array<std::uint8_t, 4>;
std::vector<std::uint8_t> four_channel_jpeg(const std::vector<Ink>& inks, J_COLOR_SPACE stored,
                                            bool adobe_marker) {
  jpeg_compress_struct info;
  jpeg_error_mgr error;
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  // With a null buffer and size 0, jpeg_mem_dest allocates the output with malloc, so it is
  // released with free below.
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(16 * inks.size());
  info.image_height = 16;
  info.input_components = 4;
  info.in_color_space = JCS_CMYK;
  jpeg_set_defaults(&info);
  // The order matters: jpeg_set_defaults picks a colour space of its own, and jpeg_set_colorspace
  // sets the Adobe flag, so the flag chosen by the caller has to be written last.
  jpeg_set_colorspace(&info, stored);
  info.write_Adobe_marker = adobe_marker ? TRUE : FALSE;
  jpeg_set_quality(&info, 100, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<std::uint8_t> row;
  for (const Ink& ink : inks) {
    for (int x = 0; x < 16; ++x) {
      for (std::uint8_t amount : ink) {
        row.push_back(adobe_marker ? static_cast<std::uint8_t>(255 - amount) : amount);
      }
    }
  }
  // One prepared row is written 16 times, as the blocks do not vary vertically.
  while (info.next_scanline < info.image_height) {
    JSAMPROW rows[] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  // Finishing flushes the last data and stores the final buffer address and size, so the copy must
  // come after it.
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::vector<std::uint8_t> bytes(buffer, buffer + size);
  std::free(buffer);
  return bytes;
}

TEST_F(PictureTest, CmykAndYcckJpegsGiveTheirColours) {
  struct Colour {
    Ink ink;
    std::array<int, 3> rgb;
  };
  // Expected values follow (255 - ink) * (255 - black) / 255. For the last entry, red is 55 * 225
  // / 255 = 49, green 155 * 225 / 255 = 137 and blue 205 * 225 / 255 = 181.
  const std::vector<Colour> colours = {
      {{0, 0, 0, 0}, {255, 255, 255}},      {{0, 255, 255, 0}, {255, 0, 0}},
      {{255, 0, 255, 0}, {0, 255, 0}},      {{255, 255, 0, 0}, {0, 0, 255}},
      {{0, 0, 0, 255}, {0, 0, 0}},          {{0, 0, 0, 128}, {127, 127, 127}},
      {{0, 128, 255, 0}, {255, 127, 0}},    {{64, 0, 0, 64}, {143, 191, 191}},
      {{200, 100, 50, 30}, {49, 137, 181}},
  };
  std::vector<Ink> inks;
  for (const Colour& c : colours) inks.push_back(c.ink);
  struct Case {
    const char* name;
    J_COLOR_SPACE stored;
    bool adobe_marker;
  } cases[] = {
      {"cmyk, Adobe (inverted)", JCS_CMYK, true},
      {"cmyk without Adobe marker", JCS_CMYK, false},
      {"ycck, Adobe (inverted)", JCS_YCCK, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto frame = load_picture(write("four.jpg", four_channel_jpeg(inks, c.stored, c.adobe_marker)));
    ASSERT_TRUE(frame) << frame.error().full_text();
    ASSERT_EQ(frame->width(), 16u * colours.size());
    ASSERT_EQ(frame->height(), 16u);
    for (std::size_t i = 0; i < colours.size(); ++i) {
      // Samples the centre of block i, away from edges where neighbouring colours may bleed. With
      // nine blocks the width is 144, so block 1 is read at pixel 8 * 144 + 24 = 1176, byte 4704.
      const std::uint8_t* p = &frame->pixels()[(8 * frame->width() + 16 * i + 8) * 4];
      SCOPED_TRACE("block " + std::to_string(i));
      EXPECT_NEAR(p[0], colours[i].rgb[2], 4);  // blue
      EXPECT_NEAR(p[1], colours[i].rgb[1], 4);  // green
      EXPECT_NEAR(p[2], colours[i].rgb[0], 4);  // red
      EXPECT_EQ(p[3], 255);
    }
  }
}

// Builds a PNG with a header and an IEND but no pixel data. The IEND is needed because probe_png
// walks to it before it returns the size. The zero IHDR CRC does not matter, since the limits are
// checked before libpng sees the bytes.
std::vector<std::uint8_t> png_header_claiming(std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint8_t> b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A,
                                 0,    0,   0,   13,  'I',  'H',  'D',  'R'};
  for (std::uint32_t v : {w, h}) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
  }
  for (int x : {8, 6, 0, 0, 0, 0, 0, 0, 0})
    b.push_back(static_cast<std::uint8_t>(x));  // depth, colour, ..., CRC
  for (int x : {0, 0, 0, 0, int{'I'}, int{'E'}, int{'N'}, int{'D'}, 0xAE, 0x42, 0x60, 0x82})
    b.push_back(static_cast<std::uint8_t>(x));
  return b;
}

// Covers refusals made before a decoder runs. The size cases separate the two limits: 16385 breaks
// the side limit, while 16384 × 16384 passes it and fails on 16384 * 16384 * 4 = 1073741824 bytes.
TEST_F(PictureTest, RefusesWhatIsNotAPictureWithTheReason) {
  cv::Mat picture(64, 64, CV_8UC3, cv::Scalar(1, 2, 3));
  auto png = encode(picture, ".png");
  auto jpeg = encode(picture, ".jpg");
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* cause;
  } cases[] = {
      {"text", {'h', 'e', 'l', 'l', 'o', '\n'}, "the image format could not be determined"},
      {"empty", {}, "the image format could not be determined"},
      {"png cut in half", {png.begin(), png.begin() + png.size() / 2}, "PNG data is truncated"},
      {"png signature only", {png.begin(), png.begin() + 8}, "PNG data is truncated"},
      {"jpeg cut in half",
       {jpeg.begin(), jpeg.begin() + jpeg.size() / 2},
       "JPEG data is truncated"},
      {"too wide", png_header_claiming(16385, 10),
       "the image is 16385 × 10 pixels, above the limit of 16384 pixels a side"},
      {"too many pixels", png_header_claiming(16384, 16384),
       "decoding needs 1073741824 bytes, above the limit of 268435456 bytes"},
      {"no pixels", png_header_claiming(0, 5), "the image has no pixels"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = load_picture(write(std::string(c.name) + ".png", c.bytes));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "请选择 PNG 或 JPEG 牌局图片");
    EXPECT_EQ(r.error().full_text(), std::string("请选择 PNG 或 JPEG 牌局图片: ") + c.cause);
  }
}

// The chunk walk in probe_png looks at lengths and types but not at CRCs, so this damage is left
// for libpng to find. Its wording belongs to the library, so the test asks only for one cause that
// is not empty.
TEST_F(PictureTest, CorruptDataGivesTheDecodersText) {
  cv::Mat picture(64, 64, CV_8UC3, cv::Scalar(1, 2, 3));
  auto png = encode(picture, ".png");
  // Damage the compressed data but keep every chunk in place (the CRC no longer matches).
  for (std::size_t i = 45; i < 60; ++i) png[i] = 0xFF;
  auto r = load_picture(write("corrupt.png", png));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "请选择 PNG 或 JPEG 牌局图片");
  ASSERT_EQ(r.error().causes().size(), 1u);
  EXPECT_FALSE(r.error().causes()[0].empty());
}

TEST_F(PictureTest, UnreadableFileGivesTheSystemText) {
  auto r = load_picture(dir_ / "missing.png");
  ASSERT_FALSE(r);
  // The full text is the system's message alone: read failures are passed on without the picture
  // message around them.
  EXPECT_EQ(r.error().full_text(), std::error_code(ENOENT, std::system_category()).message());
  r = load_picture(dir_);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().full_text(), std::error_code(EISDIR, std::system_category()).message());
}

}  // namespace
}  // namespace vantorel::detector
