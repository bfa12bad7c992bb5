// The game picker on the UI thread, drawn from a real controller in the pages' test root (the
// picker in its 260 px card and the count menu layer over the 760 x 620 window).
//
// Animated frame: each iteration is one animation frame (render, layout, prepaint, paint) while
// something in the picker moves. Whenever everything has arrived the next change starts: the full
// catalogue opens (tiles fade in one after another), closes (they fade out), the custom deck is
// chosen (the tray's height and rows change, the editor's chips appear), the count menu opens on a
// chip, closes, and the first game is chosen again. The median is the figure to compare with its
// goal of 4 ms.
//
// Idle picker: the renders over two seconds of the virtual clock once nothing moves (goal: none).

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <chrono>

#include "console_view/testing/picker_fixture.h"
#include "widgets/animations.h"

namespace {

using namespace vantorel;
using namespace vantorel::console_view;
using namespace std::chrono_literals;

std::size_t count_elements(const ui::ElementNode& n) {
  std::size_t total = 1;
  for (const ui::Element& c : n.children) total += count_elements(c.node());
  return total;
}

// The next change, in turn.
void next_change(console_view::testing::PickerFixture& f, int step) {
  switch (step % 6) {
    case 0:
    case 1:
      f.t.click(f.window(), "all-games");
      break;
    case 2:
      f.t.click(f.window(), "game11");  // 自定义
      break;
    case 3:
    case 4:
      f.t.click(f.window(), "rank3");  // opens, then (through the backdrop) closes the menu
      break;
    case 5:
      f.t.click(f.window(), "game0");  // 斗地主
      break;
  }
}

void BM_GamePickerAnimatedFrame(benchmark::State& state) {
  console_view::testing::PickerFixture f;
  f.start();
  QImage image(760, 620, QImage::Format_ARGB32_Premultiplied);
  const ui::Duration interval = f.window().frame_interval();
  int step = 0;
  std::size_t largest = 0;
  double menu_frames = 0;
  for (auto _ : state) {
    if (!widgets::animations_running()) {
      state.PauseTiming();
      next_change(f, step++);
      state.ResumeTiming();
    }
    f.t.advance(interval);
    QPainter painter(&image);
    f.window().paint(painter);
    painter.end();
    if (f.c().count_menu) ++menu_frames;
    if (ui::ElementNode* root = f.window().root_node())
      largest = std::max(largest, count_elements(*root));
  }
  state.counters["changes"] = step;
  state.counters["menu_frames"] = menu_frames / static_cast<double>(state.iterations());
  state.counters["largest_tree"] = static_cast<double>(largest);
}
BENCHMARK(BM_GamePickerAnimatedFrame)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_GamePickerIdle(benchmark::State& state) {
  console_view::testing::PickerFixture f;
  f.start(console_view::testing::select_custom);
  f.settle();
  std::uint64_t renders = 0;
  for (auto _ : state) {
    const std::size_t before = f.window().stats().renders;
    f.t.advance(2s);
    renders += f.window().stats().renders - before;
  }
  state.counters["renders_per_2s"] =
      static_cast<double>(renders) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_GamePickerIdle)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
