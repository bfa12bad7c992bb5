// The console window's main page per animation frame, and an idle console window.
//
// Main page frame: the idle main page (logged in, AI advice on) while its AI section fades out
// and back in and the advice switch slides, one display frame each iteration: render, layout,
// prepaint and paint of the whole 760 x 620 window. Run with repetitions; the median is the
// figure to compare with its goal of 4 ms.
//
// Idle console: the same window once every animation has ended, for 2 s of the app's clock;
// counts the renders and paints that still happen (goal: none).

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <chrono>

#include "console_view/testing/console_view_harness.h"

namespace {

using namespace vantorel;
using console::Console;

void logged_in_with_ai(console_view::testing::ViewHarness& v) {
  v.start();
  v.log_in();
  v.act([](Console& c, auto& cx) {
    c.prefs.ai_enabled = true;
    cx.notify();
  });
  v.h.t.advance(std::chrono::seconds(1));
}

std::size_t count_nodes(const ui::ElementNode& n) {
  std::size_t total = 1;
  for (const ui::Element& c : n.children) total += count_nodes(c.node());
  return total;
}

void BM_MainPageFrameWhileAnimating(benchmark::State& state) {
  console_view::testing::ViewHarness v;
  logged_in_with_ai(v);
  ui::Window& w = v.w();
  QImage image(760, 620, QImage::Format_ARGB32_Premultiplied);
  const ui::Duration interval = w.frame_interval();
  std::size_t frame = 0;
  std::size_t elements = 0;
  const auto before = w.stats();
  for (auto _ : state) {
    // Every 20 frames the section starts fading the other way and the switch flips.
    if (frame++ % 20 == 0)
      v.h.act([](Console& c, auto& cx) {
        c.show_all_games = !c.show_all_games;
        c.prefs.ai_enabled = !c.prefs.ai_enabled;
        cx.notify();
      });
    v.h.t.advance(interval);
    QPainter painter(&image);
    w.paint(painter);
    if (elements == 0 && w.root_node()) elements = count_nodes(*w.root_node());
  }
  state.counters["elements"] = static_cast<double>(elements);
  state.counters["renders_per_frame"] = static_cast<double>(w.stats().renders - before.renders) /
                                        static_cast<double>(state.iterations());
}
BENCHMARK(BM_MainPageFrameWhileAnimating)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_IdleConsoleWindow(benchmark::State& state) {
  console_view::testing::ViewHarness v;
  logged_in_with_ai(v);
  ui::Window& w = v.w();
  const auto before = w.stats();
  for (auto _ : state) v.h.t.advance(std::chrono::seconds(2));
  state.counters["renders"] = static_cast<double>(w.stats().renders - before.renders);
  state.counters["paints"] = static_cast<double>(w.stats().paints - before.paints);
  state.counters["frame_pending"] = w.animation_frame_pending() ? 1 : 0;
}
BENCHMARK(BM_IdleConsoleWindow)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
