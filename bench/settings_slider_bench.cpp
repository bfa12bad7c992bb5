// One frame of a slider drag on the settings page: a pointer move over the "side-w" track while it
// is pressed (the controller steps the width, saves the prefs and pushes them), then the settings
// window's render, layout and paint. Every move lands on another step, so every frame redraws.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include "settings/testing/settings_harness_test.h"

namespace {

using namespace vantorel;

void BM_SettingsSliderDragFrame(benchmark::State& state) {
  settings::testing::SettingsHarness s;
  ui::Window& w = s.open();
  const ui::Bounds track = w.find("side-w")->frame.bounds;
  const float y = track.top() + track.size.height / 2;
  const ui::Point start{track.left() + 1, y};
  w.dispatch_mouse_move(start);
  w.dispatch_mouse_down(start, ui::MouseButton::left);
  s.h.t.run_until_idle();
  QImage image(600, 680, QImage::Format_ARGB32_Premultiplied);
  std::size_t step = 0;
  std::size_t saves = 0;
  for (auto _ : state) {
    // Eleven steps across the track, there and back.
    const std::size_t at = step++ % 20;
    const float r = static_cast<float>(at < 10 ? at : 20 - at) / 10.0f;
    w.dispatch_mouse_move({track.left() + 1 + r * (track.size.width - 2), y});
    s.h.t.run_until_idle();
    QPainter painter(&image);
    w.paint(painter);
    saves += s.prefs().saves.size();
    s.prefs().saves.clear();
  }
  state.counters["saves_per_frame"] =
      static_cast<double>(saves) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SettingsSliderDragFrame)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
