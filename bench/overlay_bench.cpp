// The overlay threads on a real X display (run under scripts/with_display):
//   - following: after the game window has moved (the window manager has moved its frame), how
//     many dock-thread ticks pass until the panel's X geometry is on the new target, checked
//     before each tick; p50 and p99 over many moves, for the side and the corner panel;
//   - idle cost: the CPU this process spends per second while a dock thread (side or corner
//     panel) or the strip's follow thread runs beside a game window that stands still, next to
//     the floor every 12 ms thread pays for its pauses alone (high on virtual machines);
//   - the work of one tick on its own when nothing changes (ticks back to back).
// Without a display it says so and exits successfully.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ai_overlay/strip_thread.h"
#include "panel/dock_target.h"
#include "panel/dock_thread.h"
#include "platform/linux/x11_init.h"
#include "support/x_probe/x_probe.h"
#include "support/x_test_client/x_test_client_process.h"

namespace {

using namespace std::chrono_literals;
using vantorel::panel::DockConfig;
using vantorel::panel::DockEvent;
using vantorel::panel::PanelStyle;
using vantorel::platform::ScreenRect;
using vantorel::test_support::ProbeRect;
using vantorel::test_support::wait_until;
using vantorel::test_support::XProbe;
using vantorel::test_support::XTestClientProcess;

ScreenRect rect_of(const ProbeRect& r) {
  return ScreenRect::from_size(r.x, r.y, r.width, r.height);
}

DockConfig config_for(PanelStyle style) {
  DockConfig c;
  c.style = style;
  c.corner_bottom = false;
  c.corner_offset = {12, 12};
  c.fade_on_hover = false;
  return c;
}

// The game's geometry as the window manager and an independent connection see it.
vantorel::panel::DockGeometry geometry_of(XProbe& probe, std::uint64_t game) {
  const ScreenRect client = rect_of(*probe.client_rect(game));
  const auto e = probe.frame_extents(game).value_or(std::array<long, 4>{});
  return {{client.left - e[0], client.top - e[2], client.right + e[1], client.bottom + e[3]},
          client,
          rect_of(probe.work_area().value_or(ProbeRect{0, 0, 1920, 1080})),
          1.0};
}

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(at, values.size() - 1)];
}

// state.range(0): the panel style.
void BM_TicksToFollowAMove(benchmark::State& state) {
  const auto style = static_cast<PanelStyle>(state.range(0));
  XProbe probe;
  XTestClientProcess game({"--size", "800x600", "--position", "300,200"});
  if (!probe.connected() || !game.started()) {
    state.SkipWithError("no display or no test window");
    return;
  }
  wait_until([&] { return probe.frame_extents(game.window()).has_value(); });
  const auto panel = probe.create_overlay({40, 40, 300, 620});
  auto platform = vantorel::platform::open_overlay_platform(nullptr);
  if (!platform) {
    state.SkipWithError(platform.error().full_text().c_str());
    return;
  }
  const DockConfig config = config_for(style);
  auto shared = std::make_shared<vantorel::panel::DockShared>(config);
  auto queue = vantorel::unbounded_queue<DockEvent>();
  auto stop = std::make_shared<std::atomic<bool>>(false);
  vantorel::panel::DockTicker ticker(**platform, game.window(), panel, shared,
                                     std::move(queue.sender), stop);
  ticker.start();
  const auto on_target = [&] {
    const auto at = probe.client_rect(panel);
    return at &&
           rect_of(*at) ==
               vantorel::panel::dock_target(config, geometry_of(probe, game.window()), false).rect;
  };
  // Settle on the first target.
  for (int i = 0; i < 200 && !on_target(); ++i) {
    (*platform)->sleep_for(vantorel::panel::kOverlayTick);
    ticker.tick();
  }

  std::vector<double> ticks;
  std::vector<double> latency_ms;
  int move = 0;
  for (auto _ : state) {
    ++move;
    const std::string to = move % 2 == 1 ? "move 420,260" : "move 300,200";
    if (!game.command(to)) {
      state.SkipWithError("the game window did not move");
      break;
    }
    const auto moved = std::chrono::steady_clock::now();
    int count = 0;
    for (; count < 100; ++count) {
      (*platform)->sleep_for(vantorel::panel::kOverlayTick);
      if (count > 0 && on_target()) break;
      ticker.tick();
    }
    ticks.push_back(count);
    latency_ms.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - moved)
            .count());
  }
  state.counters["ticks_p50"] = percentile(ticks, 0.5);
  state.counters["ticks_p99"] = percentile(ticks, 0.99);
  state.counters["ticks_max"] = percentile(ticks, 1.0);
  state.counters["ms_p50"] = percentile(latency_ms, 0.5);
  state.counters["ms_p99"] = percentile(latency_ms, 0.99);
  probe.destroy(panel);
}
BENCHMARK(BM_TicksToFollowAMove)
    ->Arg(static_cast<int>(PanelStyle::Side))
    ->Arg(static_cast<int>(PanelStyle::Corner))
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs `start` (which spawns a thread), lets it settle, then measures this process's CPU over
// `seconds` while this thread sleeps.
template <class Start>
void idle_cpu(benchmark::State& state, Start start) {
  const auto seconds = static_cast<double>(state.range(1));
  for (auto _ : state) {
    auto stop = start();
    if (!stop) {
      state.SkipWithError("no display or no test window");
      return;
    }
    std::this_thread::sleep_for(1s);  // shown and placed
    const double before = cpu_seconds();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double used = cpu_seconds() - before;
    stop->store(true);
    std::this_thread::sleep_for(50ms);
    state.counters["cpu_ms_per_s"] = used * 1000.0 / seconds;
    state.counters["cpu_percent"] = used * 100.0 / seconds;
  }
}

// state.range(0): the panel style; state.range(1): seconds measured.
void BM_IdleDockThreadCpu(benchmark::State& state) {
  XProbe probe;
  XTestClientProcess game({"--size", "800x600", "--position", "300,200"});
  std::uint64_t panel = 0;
  idle_cpu(state, [&]() -> std::shared_ptr<std::atomic<bool>> {
    if (!probe.connected() || !game.started()) return nullptr;
    panel = probe.create_overlay({40, 40, 300, 620});
    auto queue = vantorel::unbounded_queue<DockEvent>();
    auto dock = vantorel::panel::spawn_dock_thread(
        game.window(), panel, config_for(static_cast<PanelStyle>(state.range(0))),
        std::move(queue.sender), vantorel::platform::overlay_platform_factory(nullptr));
    return dock.stop;
  });
  if (panel != 0) probe.destroy(panel);
}
BENCHMARK(BM_IdleDockThreadCpu)
    ->Args({static_cast<int>(PanelStyle::Side), 5})
    ->Args({static_cast<int>(PanelStyle::Corner), 5})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// state.range(0): 1 for the compact panel with advice, 0 for idle advice (hidden).
void BM_IdleStripThreadCpu(benchmark::State& state) {
  XProbe probe;
  XTestClientProcess game({"--size", "1000x700", "--position", "200,150"});
  std::uint64_t strip = 0;
  idle_cpu(state, [&]() -> std::shared_ptr<std::atomic<bool>> {
    if (!probe.connected() || !game.started()) return nullptr;
    vantorel::test_support::OverlayWindowOptions unshown;
    unshown.map = false;
    strip = probe.create_overlay({0, 0, 140, 132}, unshown);
    vantorel::ai_overlay::StripContents contents;
    contents.size = {140, 132};
    contents.compact = true;
    contents.hidden = state.range(0) == 0;
    auto thread = vantorel::ai_overlay::spawn_strip_thread(
        game.window(), strip, contents, vantorel::platform::overlay_platform_factory(nullptr));
    return thread.stop;
  });
  if (strip != 0) probe.destroy(strip);
}
BENCHMARK(BM_IdleStripThreadCpu)
    ->Args({1, 5})
    ->Args({0, 5})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// The floor under both: a thread that does nothing but pause 12 ms between ticks. What the
// overlay threads cost above it is their own work. state.range(1): seconds measured.
void BM_IdleSleepOnlyCpu(benchmark::State& state) {
  idle_cpu(state, []() -> std::shared_ptr<std::atomic<bool>> {
    auto stop = std::make_shared<std::atomic<bool>>(false);
    std::thread([stop] {
      while (!stop->load()) std::this_thread::sleep_for(vantorel::panel::kOverlayTick);
    }).detach();
    return stop;
  });
}
BENCHMARK(BM_IdleSleepOnlyCpu)
    ->Args({0, 5})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// One tick's own work with everything standing still, ticks back to back (the pause left out):
// the CPU time per iteration is the cost of one tick. state.range(0): the panel style.
void BM_StillDockTick(benchmark::State& state) {
  XProbe probe;
  XTestClientProcess game({"--size", "800x600", "--position", "300,200"});
  if (!probe.connected() || !game.started()) {
    state.SkipWithError("no display or no test window");
    return;
  }
  const auto panel = probe.create_overlay({40, 40, 300, 620});
  auto platform = vantorel::platform::open_overlay_platform(nullptr);
  if (!platform) {
    state.SkipWithError(platform.error().full_text().c_str());
    return;
  }
  auto queue = vantorel::unbounded_queue<DockEvent>();
  vantorel::panel::DockTicker ticker(**platform, game.window(), panel,
                                     std::make_shared<vantorel::panel::DockShared>(
                                         config_for(static_cast<PanelStyle>(state.range(0)))),
                                     std::move(queue.sender),
                                     std::make_shared<std::atomic<bool>>(false));
  ticker.start();
  for (int i = 0; i < 100; ++i) {  // placed, shown, settled
    (*platform)->sleep_for(vantorel::panel::kOverlayTick);
    ticker.tick();
  }
  for (auto _ : state) {
    (*platform)->sleep_for(0ms);
    benchmark::DoNotOptimize(ticker.tick());
  }
  probe.destroy(panel);
}
BENCHMARK(BM_StillDockTick)
    ->Arg(static_cast<int>(PanelStyle::Side))
    ->Arg(static_cast<int>(PanelStyle::Corner))
    ->Unit(benchmark::kMicrosecond);

void BM_StillStripTick(benchmark::State& state) {
  XProbe probe;
  XTestClientProcess game({"--size", "1000x700", "--position", "200,150"});
  if (!probe.connected() || !game.started()) {
    state.SkipWithError("no display or no test window");
    return;
  }
  vantorel::test_support::OverlayWindowOptions unshown;
  unshown.map = false;
  const auto strip = probe.create_overlay({0, 0, 140, 132}, unshown);
  auto platform = vantorel::platform::open_overlay_platform(nullptr);
  if (!platform) {
    state.SkipWithError(platform.error().full_text().c_str());
    return;
  }
  vantorel::ai_overlay::StripContents contents;
  contents.size = {140, 132};
  contents.compact = true;
  contents.hidden = false;
  vantorel::ai_overlay::StripTicker ticker(
      **platform, game.window(), strip,
      std::make_shared<vantorel::ai_overlay::StripShared>(contents));
  ticker.start();
  for (int i = 0; i < 100; ++i) {
    (*platform)->sleep_for(vantorel::panel::kOverlayTick);
    ticker.tick();
  }
  for (auto _ : state) {
    (*platform)->sleep_for(0ms);
    benchmark::DoNotOptimize(ticker.tick());
  }
  probe.destroy(strip);
}
BENCHMARK(BM_StillStripTick)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  vantorel::platform::linux_x11::init_threads();
  {
    XProbe probe;
    if (!probe.connected()) {
      std::printf("bench_overlay: no X display; run it as scripts/with_display %s\n", argv[0]);
      return 0;
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
