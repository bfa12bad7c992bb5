/*
 * Checks the frame handler and its two helpers, cropping and row packing, without a window system.
 * A fake frame produces pixels that reveal their own coordinates, and the harness supplies the
 * clock and geometry and collects what the handler offers. Tests set those inputs, call the
 * handler directly and then inspect the result, the offered images or the mapped rectangles. The
 * helpers are also called on their own with tables and small byte blocks.
 */
#include "capture/capture_handler.h"

#include <gtest/gtest.h>

namespace vantorel::capture {
namespace {

using namespace std::chrono_literals;
using platform::MappedPixels;
using platform::PixelRect;
using platform::WindowGeometry;

// A frame whose pixels encode their position (blue = x, green = y), mapped with padded rows.
class FakeFrame final : public platform::CaptureFrame {
 public:
  // The default padding makes rows longer than their pixels, so handler tests go through the
  // row-by-row copy in repack_rows. A padding of 0 would select the path that returns the block
  // itself.
  FakeFrame(std::uint32_t w, std::uint32_t h, std::size_t padding = 8)
      : w_(w), h_(h), padding_(padding) {}
  std::uint32_t width() const override { return w_; }
  std::uint32_t height() const override { return h_; }
  Result<MappedPixels> map(const PixelRect& rect) override {
    // Recorded so that a test can check which rectangle the handler asked for, apart from the
    // pixels it got.
    mapped_rects.push_back(rect);
    const std::size_t pitch = static_cast<std::size_t>(rect.width()) * 4 + padding_;
    block_.assign(pitch * static_cast<std::size_t>(rect.height()), 0);
    for (std::int64_t y = 0; y < rect.height(); ++y) {
      for (std::int64_t x = 0; x < rect.width(); ++x) {
        std::uint8_t* p = &block_[static_cast<std::size_t>(y) * pitch + x * 4];
        // Positions are taken from the whole frame, not the rectangle, so a wrong crop shows in
        // the values. The cast keeps the low 8 bits, so coordinates repeat from 256 on.
        p[0] = static_cast<std::uint8_t>(rect.left + x);
        p[1] = static_cast<std::uint8_t>(rect.top + y);
        p[3] = 0xFF;
      }
    }
    return MappedPixels{block_.data(), block_.size(), pitch};
  }
  std::vector<PixelRect> mapped_rects;

 private:
  std::uint32_t w_, h_;
  std::size_t padding_;
  std::vector<std::uint8_t> block_;
};

// A handler wired to plain fields that a test can change between calls. The callbacks hold this
// object's address, so it must stay where it was built. The geometry starts unset, which makes the
// handler take whole frames.
struct Harness {
  CaptureHandler::Clock::time_point now{};
  std::optional<WindowGeometry> geometry;
  std::vector<CaptureHandler::Frame> offered;
  CaptureHandler handler{[this](CaptureHandler::Frame&& f) { offered.push_back(std::move(f)); }, 9,
                         [this] { return geometry; }, [this] { return now; }};
};

TEST(CaptureHandler, RateGateAcceptsOneFrameEvery500Milliseconds) {
  Harness h;
  FakeFrame frame(4, 4);
  // Each step gives a time and the total offered so far. The drop at 300 ms does not restart the
  // interval, so 600 ms passes. 1099 ms is 499 ms after that and is dropped, while 1100 ms is
  // exactly 500 ms after it and passes.
  const std::pair<std::chrono::milliseconds, std::size_t> steps[] = {
      {0ms, 1}, {300ms, 1}, {600ms, 2}, {1099ms, 2}, {1100ms, 3}};
  for (const auto& [at, offered] : steps) {
    h.now = CaptureHandler::Clock::time_point{} + at;
    ASSERT_TRUE(h.handler.on_frame_arrived(frame));
    EXPECT_EQ(h.offered.size(), offered) << at.count() << " ms";
  }
}

TEST(CaptureHandler, EmptyFrameIsDroppedWithoutTouchingTheGate) {
  Harness h;
  FakeFrame empty(0, 10);
  FakeFrame frame(4, 4);
  ASSERT_TRUE(h.handler.on_frame_arrived(empty));
  // Well inside the 500 ms interval: this frame would be dropped had the empty one set the
  // accepted time.
  h.now += 100ms;
  ASSERT_TRUE(h.handler.on_frame_arrived(frame));
  EXPECT_EQ(h.offered.size(), 1u);
}

TEST(CaptureHandler, OversizedFramesEndTheCapture) {
  struct Case {
    std::uint32_t w, h;
    bool ok;
  };
  // 8000 × 8000 is exactly the 64,000,000 pixel limit and one more row exceeds it. The 16385 cases
  // have few pixels and fail on the side length alone. 16384 × 3906 is 63,995,904 pixels, so the
  // longest side passes as well.
  const Case cases[] = {{8000, 8000, true},
                        {8000, 8001, false},
                        {16385, 100, false},
                        {100, 16385, false},
                        {16384, 3906, true}};
  for (const auto& c : cases) {
    std::vector<CaptureHandler::Frame> offered;
    // The crop is made empty so no pixels are produced for the huge frames.
    CaptureHandler handler([&](CaptureHandler::Frame&& f) { offered.push_back(std::move(f)); }, 1,
                           [] { return WindowGeometry{0, 0, 10, 10, 0, 0, 0, 0}; });
    FakeFrame frame(c.w, c.h);
    auto result = handler.on_frame_arrived(frame);
    // A frame within the limits still succeeds here, since an empty crop is a drop and not an
    // error.
    EXPECT_EQ(result.has_value(), c.ok) << c.w << "x" << c.h;
    if (!result) {
      EXPECT_EQ(result.error().full_text(), "窗口画面过大");
    }
  }
}

TEST(CaptureHandler, CropsTheTitleBarAndRepacksTightly) {
  Harness h;
  // Frame bounds 100 × 130 on screen, client 100 × 100 below a 30-pixel title bar; the frame
  // arrives at 1.5 times that size.
  h.geometry = WindowGeometry{.frame_left = 50,
                              .frame_top = 20,
                              .frame_right = 150,
                              .frame_bottom = 150,
                              .client_width = 100,
                              .client_height = 100,
                              .client_x = 50,
                              .client_y = 50};
  FakeFrame frame(150, 195);
  ASSERT_TRUE(h.handler.on_frame_arrived(frame));
  ASSERT_EQ(h.offered.size(), 1u);
  // The client starts 30 units below the frame top, so the upper edge is 195 * 30 / 130 = 45 and
  // the lower one 195 * 130 / 130 = 195.
  EXPECT_EQ(frame.mapped_rects.front(), (PixelRect{0, 45, 150, 195}));
  const auto& out = h.offered.front();
  EXPECT_EQ(out.width(), 150u);
  EXPECT_EQ(out.height(), 150u);
  ASSERT_EQ(out.pixels().size(), 150u * 150u * 4u);
  // Row 1, column 2 of the output is frame pixel (2, 46).
  const std::uint8_t* p = &out.pixels()[(1 * 150 + 2) * 4];
  EXPECT_EQ(p[0], 2);
  EXPECT_EQ(p[1], 46);
}

TEST(ClientCropRect, Table) {
  using G = WindowGeometry;
  // An unset expected value means the frame has nothing to show.
  struct Case {
    const char* name;
    std::uint32_t w, h;
    std::optional<G> geometry;
    std::optional<PixelRect> expected;
  };
  // The geometry lists the frame's left, top, right and bottom, then the client's width, height, x
  // and y. With negative coordinates the offset is -150 - (-200) = 50, so only differences matter.
  // The client partly outside would end at 50 + 100 = 150 and is clamped to 100.
  const Case cases[] = {
      {"unknown geometry: whole frame", 80, 60, std::nullopt, PixelRect{0, 0, 80, 60}},
      {"client fills the frame", 80, 60, G{10, 10, 90, 70, 80, 60, 10, 10},
       PixelRect{0, 0, 80, 60}},
      {"zero client size", 80, 60, G{10, 10, 90, 70, 0, 60, 10, 10}, std::nullopt},
      {"zero frame size", 80, 60, G{10, 10, 10, 70, 80, 60, 10, 10}, std::nullopt},
      {"client outside the frame", 80, 60, G{0, 0, 80, 60, 50, 50, 500, 500}, std::nullopt},
      {"negative screen coordinates", 100, 100, G{-200, -100, -100, 0, 50, 50, -150, -50},
       PixelRect{50, 50, 100, 100}},
      {"client partly outside", 100, 100, G{0, 0, 100, 100, 100, 100, 50, 0},
       PixelRect{50, 0, 100, 100}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(client_crop_rect(c.w, c.h, c.geometry), c.expected) << c.name;
  }
}

TEST(RepackRows, TightPaddedAndShortBlocks) {
  std::vector<std::uint8_t> scratch;
  // 36 bytes that each hold their own index, so a copied byte tells where it came from.
  std::vector<std::uint8_t> block(3 * 12, 0);
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i);

  // 3 rows of 3 pixels, no padding: the block itself.
  auto tight = repack_rows({block.data(), block.size(), 12}, 3, 3, scratch);
  ASSERT_TRUE(tight);
  // Equal addresses prove that nothing was copied.
  EXPECT_EQ(tight->data(), block.data());

  // 2 pixels of 3 rows in 12-byte rows: the padding goes.
  auto padded = repack_rows({block.data(), block.size(), 12}, 2, 3, scratch);
  ASSERT_TRUE(padded);
  ASSERT_EQ(padded->size(), 24u);
  EXPECT_EQ((*padded)[8], 12);  // second row starts at byte 12 of the block

  // A last row shorter than the rectangle.
  auto short_padded = repack_rows({block.data(), 30, 12}, 2, 3, scratch);
  // The third row starts at byte 24 and 30 - 24 leaves 6 of its 8 bytes, so 22 of the 24 needed
  // are collected.
  ASSERT_FALSE(short_padded);
  EXPECT_EQ(short_padded.error().full_text(), "画面像素长度异常");
  auto short_tight = repack_rows({block.data(), 35, 12}, 3, 3, scratch);
  // Without padding the block needs 3 * 12 = 36 bytes and has one too few.
  ASSERT_FALSE(short_tight);
  EXPECT_EQ(short_tight.error().full_text(), "画面像素长度异常");
}

TEST(CaptureHandler, MapFailureEndsTheCaptureWithThePackagesError) {
  class Failing final : public platform::CaptureFrame {
   public:
    // A 4 × 4 frame passes the gate and size checks, so the handler gets as far as mapping.
    std::uint32_t width() const override { return 4; }
    std::uint32_t height() const override { return 4; }
    Result<MappedPixels> map(const PixelRect&) override { return fail("读取窗口画面失败"); }
  } frame;
  Harness h;
  auto result = h.handler.on_frame_arrived(frame);
  ASSERT_FALSE(result);
  // The handler passes the mapping error on without adding text of its own.
  EXPECT_EQ(result.error().full_text(), "读取窗口画面失败");
  EXPECT_TRUE(h.offered.empty());
}

}  // namespace
}  // namespace vantorel::capture
