/*
 * Times the registry parse, the profile lookup and the load, serialization and save of prefs. Each
 * benchmark prepares its input before the timed loop, so only the named operation is measured. The
 * prefs benchmarks share one generator and run with 12 and 2000 entries, which shows how the cost
 * grows with size. Those that touch the disk work in a temporary folder that lives as long as the
 * benchmark function.
 */
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "prefs/prefs_file.h"
#include "protocol/registry.h"
#include "protocol/selection.h"

namespace {

namespace fs = std::filesystem;
using vantorel::prefs::Prefs;

// What the first call of `registry()` costs: one parse of the embedded document.
void BM_RegistryParse(benchmark::State& state) {
  const std::string_view document = vantorel::protocol::registry_document();
  for (auto _ : state) {
    auto parsed = vantorel::protocol::parse_registry(document);
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document.size()));
}
BENCHMARK(BM_RegistryParse);

// The console asks for the selection's profile on every redraw; custom games hash a digest.
void BM_RuntimeProfile(benchmark::State& state) {
  // Argument 0 picks the first game and 1 the custom one. The selection is made once, so the loop
  // times the profile lookup alone.
  const auto selection =
      vantorel::protocol::Selection::for_game(state.range(0) == 0 ? "斗地主" : "自定义");
  for (auto _ : state) {
    auto profile = selection.runtime_profile();
    benchmark::DoNotOptimize(profile);
  }
}
BENCHMARK(BM_RuntimeProfile)->Arg(0)->Arg(1);

// A prefs record with `entries` remembered selections and as many AI rule switches.
Prefs large_prefs(std::int64_t entries) {
  Prefs prefs;
  for (std::int64_t i = 0; i < entries; ++i) {
    const std::string name = "游戏 " + std::to_string(i);
    prefs.remembered[name] = vantorel::protocol::Selection::for_game("自定义").with_people(3);
    // Even indexes are on: 12 entries give rule_0 to rule_11, six of them true.
    prefs.ai_rules["rule_" + std::to_string(i)] = (i % 2) == 0;
  }
  prefs.account_label = "138****0000";
  return prefs;
}

// Owns one folder and deletes it with its contents at scope end. Don't copy it: each copy's
// destructor would remove the same path.
class TempFolder {
 public:
  TempFolder() {
    // mkdtemp replaces the six X characters in place, so it needs a writable string; on failure
    // path_ stays empty.
    std::string pattern = (fs::temp_directory_path() / "vantorel-prefs-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempFolder() {
    // The error_code overload reports failure without throwing, which a destructor must not do.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void BM_PrefsLoad(benchmark::State& state) {
  TempFolder folder;
  const fs::path file = folder.path() / "Vantorel" / "prefs.json";
  // Nothing here creates the subfolder, so the save has to. Its result is checked because the loop
  // needs a file to load.
  if (!vantorel::prefs::save_prefs_file(large_prefs(state.range(0)), file)) {
    state.SkipWithError("cannot write the prefs file");
    return;
  }
  const auto size = fs::file_size(file);
  for (auto _ : state) {
    Prefs loaded = vantorel::prefs::load_prefs_file(file);
    benchmark::DoNotOptimize(loaded);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_PrefsLoad)->Arg(12)->Arg(2000)->Unit(benchmark::kMicrosecond);

// Stays in memory; the gap to BM_PrefsSave at the same size is the cost of the file work.
void BM_PrefsSerialize(benchmark::State& state) {
  const Prefs prefs = large_prefs(state.range(0));
  for (auto _ : state) {
    std::string bytes = vantorel::prefs::serialize_prefs(prefs);
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_PrefsSerialize)->Arg(12)->Arg(2000)->Unit(benchmark::kMicrosecond);

// A whole save: temporary file, flush to disk, rename and folder flush.
void BM_PrefsSave(benchmark::State& state) {
  TempFolder folder;
  const fs::path file = folder.path() / "Vantorel" / "prefs.json";
  const Prefs prefs = large_prefs(state.range(0));
  for (auto _ : state) {
    auto saved = vantorel::prefs::save_prefs_file(prefs, file);
    if (!saved) {
      state.SkipWithError(saved.error().full_text().c_str());
      // SkipWithError does not leave the loop by itself, so the return does.
      return;
    }
  }
}
BENCHMARK(BM_PrefsSave)->Arg(12)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
