// The console controller's cost on the UI thread.
//
// Snapshot event: one session snapshot applied by the controller (stored, the panel model rebuilt
// from it and handed to the panel, the dock told its columns, the tray told its status). Run with
// repetitions, the median is the figure to compare with its goal of 50 µs.
//
// Snapshot through the pump: the same event put on the round's event queue by another thread
// until the controller has applied it (the queue's wake-up, the post to the UI thread included).
//
// Idle controller: the real event loop (offscreen windows) with a capture delivering a frame every
// 500 ms and an open round that says nothing; reports the UI thread's CPU time per second of wall
// time, in percent of one core (goal: at most 1 %). No detection runs.

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "console/console.h"
#include "console/demo_fixture.h"
#include "console/testing/console_harness.h"
#include "ui/app.h"

namespace {

using namespace vantorel;
using namespace vantorel::console;
using namespace std::chrono_literals;

double thread_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A docked panel, a round with a snapshot like a real game's, a tray of ours.
void prepare_round(fake::ConsoleHarness& h) {
  fake::start_round_on_window(h);
  h.act([](Console& c, auto&) { c.snapshot = demo_snapshot_fixture(); });
}

void BM_SnapshotEvent(benchmark::State& state) {
  fake::ConsoleHarness h;
  prepare_round(h);
  if (!h.c().round || !h.c().panel || !h.c().panel->dock) {
    state.SkipWithError("no round");
    return;
  }
  const std::uint64_t serial = h.c().round->serial;
  auto snapshot = demo_snapshot_fixture();
  auto& panel = *h.world.views->panels.back();
  std::uint64_t n = 0;
  for (auto _ : state) {
    snapshot.game_count = 1 + (++n % 50);  // a new round number: the tray's tooltip changes too
    tracking::SessionEvent event{tracking::SessionEvent::Snapshot{n, n, snapshot}};
    h.weak.update(h.t.app(), [&](Console& c, ui::Context<Console>& cx) {
      c.on_session_event(std::move(event), serial, cx);
    });
    h.t.app().flush_effects();
    if ((n & 4095) == 0) {
      state.PauseTiming();
      panel.models.clear();
      h.world.tray->clear_records();
      h.world.diagnostics->lines.clear();
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SnapshotEvent)->Repetitions(10)->ReportAggregatesOnly(true);

void BM_SnapshotThroughThePump(benchmark::State& state) {
  fake::ConsoleHarness h;
  prepare_round(h);
  auto& round = h.world.session->last();
  auto snapshot = demo_snapshot_fixture();
  auto& panel = *h.world.views->panels.back();
  std::uint64_t n = 0;
  for (auto _ : state) {
    ++n;
    snapshot.game_count = n;
    round.send_event(tracking::SessionEvent::Snapshot{n, n, snapshot});
    while (!h.c().snapshot || h.c().snapshot->game_count != n) h.t.run_until_idle();
    if ((n & 1023) == 0) {
      state.PauseTiming();
      panel.models.clear();
      h.world.tray->clear_records();
      h.world.diagnostics->lines.clear();
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SnapshotThroughThePump)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_IdleControllerWithCaptureAndRound(benchmark::State& state) {
  const auto measured = std::chrono::seconds(state.range(0));
  for (auto _ : state) {
    fake::FakeWorld world;
    world.jobs->run_at_once = true;
    world.account->stored = std::optional<std::string>("sid");  // the restored login
    ui::App app;
    ui::WeakEntity<Console> weak;
    std::atomic<bool> feeding{true};
    std::thread feeder;
    double cpu_start = 0, cpu_end = 0;
    app.run([&](ui::App& a) {
      weak = open_console_window(a, {}, world.ports());
      weak.update(a, [&](Console& c, ui::Context<Console>& cx) {
        c.start_capture({capture::CaptureSource::Window{fake::candidate(0x100, "微信 斗地主")}},
                        cx);
      });
      // The capture's 500 ms gate: one frame each time, from the worker's own thread.
      auto* worker = &world.capture->last();
      feeder = std::thread([worker, &feeding] {
        while (feeding) {
          worker->frame(true, std::vector<std::uint8_t>(440, 0x42));
          for (int i = 0; i < 50 && feeding; ++i) std::this_thread::sleep_for(10ms);
        }
      });
      a.set_timeout(1s, [&] {
        weak.update(a, [](Console& c, ui::Context<Console>& cx) { c.on_start_click(cx); });
      });
      a.set_timeout(2s, [&] { cpu_start = thread_cpu_seconds(); });
      a.set_timeout(2s + measured, [&] {
        cpu_end = thread_cpu_seconds();
        feeding = false;
        if (!world.session->rounds.empty()) world.session->last().finish();
        a.quit();
      });
    });
    feeding = false;
    if (feeder.joinable()) feeder.join();
    if (world.session->rounds.empty()) {
      state.SkipWithError("no round started");
      return;
    }
    state.counters["ui_cpu_percent"] =
        100.0 * (cpu_end - cpu_start) / std::chrono::duration<double>(measured).count();
  }
}
BENCHMARK(BM_IdleControllerWithCaptureAndRound)
    ->Arg(10)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Windows of the idle benchmark are real Qt windows on the offscreen platform.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
