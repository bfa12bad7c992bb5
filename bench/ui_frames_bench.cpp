// Frames: a 760 x 620 page of about 400 elements while an animation runs (render, layout and
// paint of each frame), and an open window whose animation has finished, idle for 2 s on the
// real event loop, counting what still runs.
#include "ui/qt_window.h"
#include "ui/testing/test_app.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QTimer>

namespace {

using namespace vantorel::ui;
using std::chrono::milliseconds;

// Rows of tiles that slide and fade with an animated value, like the game picker's grid.
struct AnimatedPage {
  // The zero value means not started: the first render sets it, so the animation runs from its
  // first frame and not from the page's construction.
  Instant start{};
  Duration length = milliseconds(300);
  // Keeps the page moving however many iterations are run. The idle benchmark clears it so that
  // the animation can end.
  bool loop = true;
  // Written by each render and read by the idle benchmark, to wait for the end and to report it.
  // It stays false while looping, as t is set back to 0 first.
  bool finished = false;
  Element render(Window& w, Context<AnimatedPage>& cx) {
    Instant now = cx.app().now();
    if (start == Instant{}) start = now;
    // Progress as a fraction of the length: 75 ms of 300 gives 0.25, hence a tile margin of 1 and
    // an opacity of 0.475.
    float t = std::chrono::duration<float>(now - start) / std::chrono::duration<float>(length);
    // A new cycle starts at the current time, so any overshoot is dropped: a frame at 310 ms
    // begins again at 0 and not at 10 ms.
    if (t >= 1 && loop) {
      start = now;
      t = 0;
    }
    // Reached with t above 1 only when not looping. A late frame at 350 ms is then drawn exactly
    // in the end position.
    t = std::min(t, 1.f);
    finished = t >= 1;
    // Each frame asks for the next one, so the first render that finds the animation finished ends
    // the chain by not asking.
    if (!finished) w.request_animation_frame();
    std::vector<Element> rows;
    for (int r = 0; r < 20; ++r) {
      std::vector<Element> tiles;
      for (int c = 0; c < 6; ++c) {
        tiles.push_back(div()
                            .id("tile", c)
                            .w(100)
                            .h(22)
                            .ml(4 * t)
                            .rounded(6)
                            .opacity(0.3f + 0.7f * t)
                            .bg(rgb(0xFFFFFF))
                            .border_1()
                            .border_color(rgb(0xE6E5E1))
                            .flex_row()
                            .items_center()
                            .px(6)
                            .child(div().size(10).rounded_full().bg(rgb(0x1A6FC2)))
                            .child(text("牌 " + std::to_string(r * 6 + c))));
      }
      // A row and its six tiles of three elements each come to 19, so 20 rows and the page make
      // 381 built here.
      rows.push_back(div().id("row", r).flex_row().gap(6).children(std::move(tiles)));
    }
    return div()
        .id("page")
        .size_full()
        .flex_col()
        .gap(4)
        .p(8)
        .bg(rgb(0xF7F7F5))
        .font_family("Microsoft YaHei UI")
        .text_size(12)
        .children(std::move(rows));
  }
};

// The same frames without painting: render, layout and prepaint alone.
void BM_AnimatedPageRenderAndLayout(benchmark::State& state) {
  testing::TestApp t;
  Window& w = t.open_window(
      {760, 620}, [&](Window&, App& app) { return app.new_entity_value(AnimatedPage{}); });
  // The window's own interval, so that each step of the test clock brings the next animation frame
  // due.
  const Duration interval = w.frame_interval();
  for (auto _ : state) t.advance(interval);
}
BENCHMARK(BM_AnimatedPageRenderAndLayout)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_AnimatedPageFrame(benchmark::State& state) {
  testing::TestApp t;
  Entity<AnimatedPage> page;
  Window& w = t.open_window({760, 620}, [&](Window&, App& app) {
    page = app.new_entity_value(AnimatedPage{});
    return page;
  });
  QImage image(760, 620, QImage::Format_ARGB32_Premultiplied);
  const Duration interval = w.frame_interval();
  // Taken after the window was opened, so its earlier renders do not count towards the renders per
  // frame.
  auto before = w.stats();
  for (auto _ : state) {
    t.advance(interval);  // the frame timer fires: render, layout, prepaint
    // Declared inside the loop so that its destructor ends the painting within the iteration; an
    // image can have only one active painter at a time.
    QPainter painter(&image);
    w.paint(painter);
  }
  std::size_t nodes = 0;
  // A std::function and not a plain lambda, because the walk has to call itself by name.
  std::function<void(ElementNode&)> count = [&](ElementNode& n) {
    ++nodes;
    for (auto& c : n.children) count(c.node());
  };
  count(*w.root_node());
  state.counters["elements"] = static_cast<double>(nodes);
  state.counters["renders_per_frame"] = static_cast<double>(w.stats().renders - before.renders) /
                                        static_cast<double>(state.iterations());
}
BENCHMARK(BM_AnimatedPageFrame)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The painting of one laid-out frame alone, repeated: what culling, border and text drawing cost.
void BM_AnimatedPagePaint(benchmark::State& state) {
  testing::TestApp t;
  Window& w = t.open_window(
      {760, 620}, [&](Window&, App& app) { return app.new_entity_value(AnimatedPage{}); });
  QImage image(760, 620, QImage::Format_ARGB32_Premultiplied);
  // Done before the timing starts. The loop never moves the clock or prepares a frame, so all
  // iterations paint the same tree.
  t.advance(w.frame_interval() * 5);
  for (auto _ : state) {
    QPainter painter(&image);
    w.paint(painter);
  }
}
BENCHMARK(BM_AnimatedPagePaint)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Counts the events Qt delivers to any object of the process, except the benchmark's own.
class EventCounter : public QObject {
 public:
  QObject* ignored = nullptr;
  std::size_t timers = 0, update_requests = 0, paints = 0, other = 0;
  // Returns false in every case, so events are counted but still reach their receivers; true would
  // swallow them and stop the application under measurement.
  bool eventFilter(QObject* receiver, QEvent* e) override {
    if (receiver == ignored) return false;
    switch (e->type()) {
      case QEvent::Timer:
        ++timers;
        break;
      case QEvent::UpdateRequest:
        ++update_requests;
        break;
      case QEvent::Paint:
      case QEvent::Expose:
        ++paints;
        break;
      default:
        ++other;
        break;
    }
    return false;
  }
};

void BM_IdleAfterAnAnimationEnded(benchmark::State& state) {
  App app;
  WindowOptions o;
  o.size = {760, 620};
  Entity<AnimatedPage> page;
  auto h = app.open_window(o, [&](Window&, App& a) {
    page = a.new_entity_value(AnimatedPage{});
    // Set before the page is handed to the window; a looping page would never report that it
    // finished.
    page.slot()->value->loop = false;
    return page;
  });
  Window* w = app.window(*h);
  QElapsedTimer clock;
  clock.start();
  // Runs the real event loop in short slices, for 5 s at most, so an animation that never ends
  // cannot hang the benchmark. In that case the animation_ended counter shows 0.
  while (!page.read(app).finished && clock.elapsed() < 5000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  // Let the last frame and anything it left behind settle.
  QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

  auto cpu_ms = [] {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1000.0 +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1000.0;
  };
  // The event loop sleeps until the benchmark's own timer ends it after 2 s.
  QEventLoop loop;
  QTimer end;
  end.setSingleShot(true);
  QObject::connect(&end, &QTimer::timeout, &loop, &QEventLoop::quit);
  EventCounter counter;
  // Without this, the timer that ends the wait would show up as activity of the idle window.
  counter.ignored = &end;
  QCoreApplication::instance()->installEventFilter(&counter);
  // Both baselines are read after the settling above, so the animation's own frames and CPU time
  // stay out of the results.
  auto before = w->stats();
  double cpu_before = cpu_ms();
  for (auto _ : state) {
    end.start(2000);
    loop.exec();
  }
  // Read straight after the loop, before the filter is removed and the counters are filled in, to
  // keep that work out of the figure.
  double cpu_used = cpu_ms() - cpu_before;
  QCoreApplication::instance()->removeEventFilter(&counter);
  // The idle figures mean something only when this is 1; with 0 the animation was still running
  // while they were taken.
  state.counters["animation_ended"] = page.read(app).finished ? 1 : 0;
  state.counters["process_cpu_ms"] = cpu_used;
  state.counters["renders"] = static_cast<double>(w->stats().renders - before.renders);
  state.counters["paints"] = static_cast<double>(w->stats().paints - before.paints);
  state.counters["timer_events"] = static_cast<double>(counter.timers);
  state.counters["update_requests"] = static_cast<double>(counter.update_requests);
  state.counters["paint_events"] = static_cast<double>(counter.paints);
  state.counters["other_events"] = static_cast<double>(counter.other);
}
// The counters are totals and are not divided by iterations, so a single iteration makes them the
// figures for one stretch of 2 s. Wall time is used because a sleeping loop takes hardly any CPU
// time.
BENCHMARK(BM_IdleAfterAnAnimationEnded)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
