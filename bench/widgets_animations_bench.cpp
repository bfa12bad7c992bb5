// What a console render pays for animated values: `animate_to` on a key that exists (the steady
// case: one hash and one lookup, no allocation), `animate_on_change` with unchanged text, and
// `animations_running` over a store of finished entries, which stay until forgotten.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "widgets/animation_store.h"

namespace bench {

namespace widgets = vantorel::widgets;
using vantorel::ui::Instant;

const Instant kStart = Instant(std::chrono::hours(1));

std::vector<std::string> keys(int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back("picker:tile" + std::to_string(i) + ":o");
  return out;
}

void BM_AnimateToExistingKey(benchmark::State& state) {
  widgets::AnimationStore store;
  const widgets::AnimationSpec spec{widgets::ease_emphasized, 240, 0};
  auto names = keys(static_cast<int>(state.range(0)));
  for (const auto& k : names) store.animate_to(k, 0.f, 1, spec, kStart);
  Instant now = kStart + std::chrono::milliseconds(100);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(store.animate_to(names[i], std::nullopt, 1, spec, now));
    i = (i + 1) % names.size();
  }
}
BENCHMARK(BM_AnimateToExistingKey)->Arg(8)->Arg(64);

void BM_AnimateOnChangeUnchanged(benchmark::State& state) {
  widgets::AnimationStore store;
  const widgets::AnimationSpec spec{widgets::ease_emphasized, 160, 0};
  store.animate_on_change("value:label", "12 张", spec, kStart);
  Instant now = kStart + std::chrono::milliseconds(50);
  for (auto _ : state)
    benchmark::DoNotOptimize(store.animate_on_change("value:label", "12 张", spec, now));
}
BENCHMARK(BM_AnimateOnChangeUnchanged);

void BM_AnimationsRunningAllFinished(benchmark::State& state) {
  widgets::AnimationStore store;
  const widgets::AnimationSpec spec{widgets::ease_standard, 140, 0};
  for (const auto& k : keys(static_cast<int>(state.range(0))))
    store.animate_to(k, 0.f, 1, spec, kStart);
  Instant now = kStart + std::chrono::seconds(1);
  for (auto _ : state) benchmark::DoNotOptimize(store.animations_running(now));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_AnimationsRunningAllFinished)->Arg(8)->Arg(64)->Arg(512)->Complexity();

}  // namespace bench

BENCHMARK_MAIN();
