// Render + layout + paint of a generated page of about 300 elements, and the cost of a frame
// in which nothing changed.
#include "ui/testing/test_app.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <QImage>
#include <QPainter>

namespace {

using namespace vantorel::ui;

struct GeneratedPage {
  // Only its parity shows in the page: row 3 reads 21 when it is even and 22 when it is odd, so
  // each step changes a text in all 30 rows while their number and structure stay the same.
  int generation = 0;
  Element render(Window&, Context<GeneratedPage>&) {
    std::vector<Element> rows;
    // 30 rows x (row + label + 2 texts + chip + chip text + icon-sized box + 3 cells) ≈ 300.
    for (int i = 0; i < 30; ++i) {
      std::vector<Element> cells;
      for (int c = 0; c < 3; ++c)
        cells.push_back(
            div().id("cell", c).w(18).h(18).rounded(4).bg(rgb(0xEFEEEB)).hover([](StyleBuilder& s) {
              // Gives each of the 90 cells a hover style to carry, though the benchmarks here send
              // no pointer events.
              s.bg(rgb(0xE6E5E1));
            }));
      // Fixed at 32 high and kept from shrinking, 30 rows take 960 of the window's 1,000, so the
      // whole list is in view and none of it escapes painting.
      rows.push_back(div()
                         .id("row", i)
                         .h(32)
                         .flex_none()
                         .flex_row()
                         .items_center()
                         .gap(8)
                         .px(10)
                         .border_b_1()
                         .border_color(rgb(0xE6E5E1))
                         .child(div()
                                    .w(36)
                                    .flex_none()
                                    .text_color(rgb(0x5F5E59))
                                    .child("第 " + std::to_string(i) + " 局"))
                         .child(div().flex_1().min_w_0().child(
                             "一段说明 " + std::to_string(i * 7 + generation % 2)))
                         .child(div()
                                    .h(24)
                                    .px(8)
                                    .rounded(6)
                                    .flex_none()
                                    .flex_row()
                                    .items_center()
                                    .bg(rgb(0xFFFFFF))
                                    .border_1()
                                    .border_color(rgb(0xD6D4CF))
                                    .shadow({BoxShadow{rgba(0x0000001A), {0, 1}, 3, 0}})
                                    .child("按钮"))
                         .children(std::move(cells)));
    }
    // The list takes the height that is left, and its minimum of 0 lets it become smaller than its
    // rows and scroll instead of pushing the page beyond the window.
    return div()
        .id("root")
        .size_full()
        .flex_col()
        .bg(rgb(0xF7F7F5))
        .font_family("Microsoft YaHei UI")
        .text_size(13)
        .child(div().id("list").flex_1().min_h_0().overflow_y_scroll().flex_col().children(
            std::move(rows)));
  }
};

void BM_RenderLayoutPaint(benchmark::State& state) {
  testing::TestApp t;
  Entity<GeneratedPage> page;
  Window& w = t.open_window({600, 1000}, [&](Window&, App& app) {
    page = app.new_entity_value(GeneratedPage{});
    return page;
  });
  QImage image(600, 1000, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    page.update(t.app(), [](GeneratedPage& p, Context<GeneratedPage>& cx) {
      ++p.generation;
      // Reports the change to the framework. The counter is a plain field, so raising it does not
      // by itself tell the window that a new render is due.
      cx.notify();
    });
    // Prepares the frame directly, without moving the test clock, so no time spent waiting for a
    // frame timer enters the figure.
    w.prepare_frame();
    // Lives for one iteration, so finishing the painting is timed too and the image is free for
    // the next painter.
    QPainter painter(&image);
    w.paint(painter);
  }
  std::size_t nodes = 0;
  std::function<void(ElementNode&)> count = [&](ElementNode& n) {
    ++nodes;
    for (auto& c : n.children) count(c.node());
  };
  // Walks the last frame's tree once, after the timed loop, so counting adds nothing to the
  // measured time.
  count(*w.root_node());
  state.counters["elements"] = static_cast<double>(nodes);
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  // Linux gives this value in kilobytes, hence the division by 1024. It is the peak of the whole
  // process so far, so earlier benchmarks and repetitions in the same run can raise it.
  state.counters["peak_rss_mb"] = static_cast<double>(ru.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_RenderLayoutPaint)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The page is neither updated nor notified inside the loop, so the time is what the window spends
// finding out that there is nothing to do.
void BM_UnchangedFrame(benchmark::State& state) {
  testing::TestApp t;
  Window& w = t.open_window(
      {600, 1000}, [&](Window&, App& app) { return app.new_entity_value(GeneratedPage{}); });
  auto before = w.stats();
  for (auto _ : state) {
    t.run_until_idle();
    w.prepare_frame();
  }
  // Totals over the whole run, not per iteration, so even a single needless render or layout shows
  // up instead of being averaged away.
  state.counters["renders"] = static_cast<double>(w.stats().renders - before.renders);
  state.counters["layouts"] = static_cast<double>(w.stats().layouts - before.layouts);
}
BENCHMARK(BM_UnchangedFrame);

}  // namespace

BENCHMARK_MAIN();
