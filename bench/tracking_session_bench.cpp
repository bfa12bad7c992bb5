// The client's share of an observation's round trip on loopback, and the cost of an idle round.
//
// Observation to acknowledgement: the fake node stamps when the observation's frame was read and
// when its acknowledgement was written; the client's overhead is the rest of the time from the
// publication on the observation channel to the snapshot event of the acknowledgement.
//
// Idle round: a connected round with no observations wakes only for its tick; the benchmark
// reports the process CPU time per second of wall time.

#include "support/fake_node/tracking_world.h"
#include "tracking/round.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>

namespace {

using namespace vantorel;
using fake_node::LogEntry;
using std::chrono::milliseconds;

double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

bool wait_connected(tracking::RoundHandle& round) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < until) {
    auto r = round.events.receive_for(milliseconds(50));
    if (!r.item) continue;
    if (*r.item == tracking::SessionEvent{tracking::SessionEvent::Status{"已连接记牌服务"}}) {
      return true;
    }
  }
  return false;
}

void BM_ObservationToAck(benchmark::State& state) {
  fake_node::TrackingWorld world(1, fake_node::WorldClock::steady);  // real time
  auto round = tracking::spawn_round_on(world.executor(), world.client(), world.login,
                                        world.profile, world.rules, false, world.options());
  if (!wait_connected(round)) {
    state.SkipWithError("no connection");
    return;
  }
  const std::vector<std::uint8_t> observation(11 * 40, 0x42);  // 40 detections
  std::uint64_t seq = 0;
  double client_ns = 0;
  double node_ns = 0;
  for (auto _ : state) {
    const auto published = std::chrono::steady_clock::now();
    round.observations.send(observation);
    ++seq;
    for (;;) {
      auto r = round.events.receive_for(milliseconds(5000));
      if (!r.item) {
        state.SkipWithError("no acknowledgement");
        return;
      }
      auto* snapshot = std::get_if<tracking::SessionEvent::Snapshot>(&r.item->value);
      if (snapshot != nullptr && snapshot->ack_seq == seq) break;
    }
    const auto applied = std::chrono::steady_clock::now();
    state.PauseTiming();
    // The node writes its log line just after the acknowledgement left.
    world.cluster.wait_for(
        [seq](const std::vector<LogEntry>& log) {
          return std::any_of(log.begin(), log.end(), [seq](const LogEntry& e) {
            return e.kind == LogEntry::Kind::ack && e.seq == seq;
          });
        },
        milliseconds(5000));
    const auto log = world.cluster.log();
    std::chrono::steady_clock::time_point read_at{}, acked_at{};
    for (const auto& e : log) {
      if (e.seq != seq) continue;
      if (e.kind == LogEntry::Kind::sequenced) read_at = e.at;
      if (e.kind == LogEntry::Kind::ack) acked_at = e.at;
    }
    const double total = std::chrono::duration<double, std::nano>(applied - published).count();
    const double node = std::chrono::duration<double, std::nano>(acked_at - read_at).count();
    node_ns += node;
    client_ns += total - node;
    world.cluster.clear_log();
    state.ResumeTiming();
  }
  state.counters["client_us"] = benchmark::Counter(client_ns / 1e3 / static_cast<double>(seq));
  state.counters["node_us"] = benchmark::Counter(node_ns / 1e3 / static_cast<double>(seq));
  round.stop.send(true);
  round.done.wait_for(std::chrono::seconds(10));
}
BENCHMARK(BM_ObservationToAck)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_IdleRoundCpu(benchmark::State& state) {
  fake_node::TrackingWorld world(1, fake_node::WorldClock::steady);
  auto round = tracking::spawn_round_on(world.executor(), world.client(), world.login,
                                        world.profile, world.rules, false, world.options());
  if (!wait_connected(round)) {
    state.SkipWithError("no connection");
    return;
  }
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    const double cpu_before = cpu_seconds();
    const auto wall_before = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    cpu += cpu_seconds() - cpu_before;
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_before).count();
  }
  // The whole process: the round, the idle fake node (a 50 ms poll) and the fake API.
  state.counters["cpu_ms_per_s"] = benchmark::Counter(cpu * 1e3 / std::max(wall, 1e-9));
  round.stop.send(true);
  round.done.wait_for(std::chrono::seconds(10));
}
BENCHMARK(BM_IdleRoundCpu)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
