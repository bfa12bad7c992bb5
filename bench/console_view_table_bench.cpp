// Frames of the table section and the window picker page in the 760 x 620 console window, each
// rendered, laid out and painted: the section while the current placement slot moves on as soon
// as the cross-fade has arrived (every frame an animation frame), and the picker with nine game
// windows with pictures and twelve other windows unfolded.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <chrono>

#include "console_view/testing/page_harness.h"
#include "console_view/window_picker_sizes.h"
#include "widgets/animations.h"

namespace {

using namespace vantorel;
using console::Console;
using console_view::testing::Page;
using console_view::testing::PageHarness;

constexpr auto kFrame = std::chrono::microseconds(16667);

std::shared_ptr<const BgraImage> picture(int w, int h) {
  std::vector<std::uint8_t> px(static_cast<std::size_t>(w * h * 4));
  for (std::size_t i = 0; i < px.size(); i += 4) {
    px[i] = static_cast<std::uint8_t>(i / 4 % 251);
    px[i + 1] = 0x70;
    px[i + 2] = static_cast<std::uint8_t>(i / 4 / static_cast<std::size_t>(w) % 253);
    px[i + 3] = 0xFF;
  }
  return std::make_shared<const BgraImage>(std::move(px), w, h);
}

void paint_frames(benchmark::State& state, PageHarness& p, const std::function<void()>& step) {
  QImage image(760, 620, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    step();
    QPainter painter(&image);
    p.window().paint(painter);
  }
}

void BM_TableSectionSlotFadeFrame(benchmark::State& state) {
  PageHarness p(Page::table_section);
  p.start();
  p.h.act([](Console& c, ui::Context<Console>& cx) {
    detector::RecognitionFrame f;
    f.preview = picture(640, 360);
    f.recognized = true;
    c.frame = std::move(f);
    c.capture_status = console::CaptureStatus::WindowFrames;
    c.target_label = "微信小游戏 斗地主";
    cx.notify();
  });
  int slot = 0;
  paint_frames(state, p, [&] {
    if (!widgets::animations_running())
      p.h.act([&](Console& c, ui::Context<Console>& cx) {
        slot = (slot + 1) % 6;
        c.place_from_preview(slot, cx);
      });
    p.h.t.advance(kFrame);
  });
}
BENCHMARK(BM_TableSectionSlotFadeFrame)->Unit(benchmark::kMillisecond);

void BM_WindowPickerFrame(benchmark::State& state) {
  // Sizes come from a table, not the display.
  console_view::WindowRectReaderScope sizes([](std::span<const platform::WindowId> ids) {
    return std::vector<std::optional<platform::WindowRect>>(ids.size(),
                                                            platform::WindowRect{0, 0, 1280, 720});
  });
  PageHarness p(Page::window_picker);
  p.start();
  std::vector<capture::WindowCandidate> windows;
  for (int i = 0; i < 21; ++i)
    windows.push_back(console::fake::candidate(0x100 + i, "微信小游戏 牌桌 " + std::to_string(i),
                                               i < 9, 100 + static_cast<std::uint32_t>(i)));
  p.h.world.capture->listing = windows;
  p.h.act([](Console& c, ui::Context<Console>& cx) {
    // A captured window keeps the page open.
    c.table_window = console::fake::candidate(0x42, "已选的窗口");
    c.open_window_picker(cx);
    c.show_other_windows = true;
  });
  p.h.run_jobs();
  p.h.act([](Console& c, ui::Context<Console>& cx) {
    for (const capture::WindowCandidate& w : c.windows)
      if (w.is_mini_game)
        c.thumbnail_cache[console::WindowKey::of(w)] = ui::from_bgra(picture(320, 180));
    cx.notify();
  });
  paint_frames(state, p, [&] { p.h.act([](Console&, ui::Context<Console>& cx) { cx.notify(); }); });
}
BENCHMARK(BM_WindowPickerFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
