// The strict reader (parse into our tree + reading into the program's own records) against a plain
// nlohmann::json::parse, on (a) the embedded registry document and (b) a settings file with
// hundreds of remembered selections; and the pretty writer against nlohmann's dump.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "base/json_reader.h"
#include "base/json_writer.h"
#include "prefs/prefs.h"
#include "prefs/prefs_file.h"
#include "protocol/registry.h"
#include "protocol/selection.h"

namespace bench {

namespace json = vantorel::json;
namespace prefs = vantorel::prefs;
namespace protocol = vantorel::protocol;

// Reads the file from the source tree at run time. Binary mode keeps the bytes as stored, so the
// text's size is the file's size; a file that cannot be opened gives an empty text.
std::string registry_text() {
  std::ifstream in(std::string(VANTOREL_SOURCE_DIR) + "/src/protocol/runtime_profile_registry.json",
                   std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A settings file whose size comes from its remembered selections, as after long use.
prefs::Prefs large_prefs(int remembered) {
  prefs::Prefs p = prefs::Prefs::defaults();
  for (int i = 0; i < remembered; ++i) {
    protocol::Selection s = protocol::Selection::for_game("斗地主");
    // Cycles through 2, 3 and 4 people: i = 0 gives 2, i = 2 gives 4, i = 3 gives 2 again. The
    // rule below follows the same cycle, so the entries with 2 people carry the first rule text.
    s.people = static_cast<std::uint32_t>(2 + i % 3);
    s.rule = i % 3 == 0 ? "默认" : "无 34";
    // The index keeps the keys distinct. emplace leaves an existing key alone, so a repeated name
    // would add nothing and shrink the document.
    p.remembered.emplace("游戏 " + std::to_string(i), s);
  }
  for (const char* key : {"pao_3", "pao_3_1", "pao_3_2", "pao_4_2", "dou_3_2"}) {
    p.ai_rules[key] = true;
  }
  return p;
}

// The static is filled on the first call and lives until exit, so the reference stays valid.
// Callers pass it as an argument, which puts the file read before the timed loop.
const std::string& registry() {
  static const std::string text = registry_text();
  return text;
}
const std::string& prefs_text() {
  // Written by the program's own serializer, so both parsers get the same bytes in the form the
  // program saves.
  static const std::string text = prefs::serialize_prefs(large_prefs(500));
  return text;
}

void plain_parse(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    auto j = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(j);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
// Stops at the generic tree. Set against strict_read on the same text, it shows how much the step
// into records adds.
void strict_parse(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    auto v = json::parse(text);
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
template <class Read>
void strict_read(benchmark::State& state, const std::string& text, Read read) {
  // One untimed read first: a text the reader refuses ends the benchmark with its error, instead
  // of timing the failure path as if it were a full read.
  if (auto check = read(text); !check) {
    state.SkipWithError(check.error().full_text().c_str());
    return;
  }
  for (auto _ : state) {
    auto r = read(text);
    benchmark::DoNotOptimize(r);
  }
  // Total bytes over all iterations, from which the library derives a throughput comparable
  // between the small and large documents.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_RegistryNlohmannParse(benchmark::State& s) { plain_parse(s, registry()); }
void BM_RegistryStrictParse(benchmark::State& s) { strict_parse(s, registry()); }
void BM_RegistryStrictRead(benchmark::State& s) {
  strict_read(s, registry(), [](const std::string& t) { return protocol::parse_registry(t); });
}
void BM_PrefsNlohmannParse(benchmark::State& s) { plain_parse(s, prefs_text()); }
void BM_PrefsStrictParse(benchmark::State& s) { strict_parse(s, prefs_text()); }
void BM_PrefsStrictRead(benchmark::State& s) {
  strict_read(s, prefs_text(), [](const std::string& t) { return prefs::parse_prefs(t); });
}

void BM_PrefsWritePretty(benchmark::State& state) {
  // Built once outside the loop, so the timing covers serialization alone.
  const prefs::Prefs p = large_prefs(500);
  for (auto _ : state) {
    auto text = prefs::serialize_prefs(p);
    benchmark::DoNotOptimize(text);
  }
}
void BM_PrefsNlohmannDumpPretty(benchmark::State& state) {
  // Parsed from the same settings text, so dump writes the same content as the benchmark above.
  const auto j = nlohmann::json::parse(prefs_text());
  for (auto _ : state) {
    auto text = j.dump(2);
    benchmark::DoNotOptimize(text);
  }
}

BENCHMARK(BM_RegistryNlohmannParse);
BENCHMARK(BM_RegistryStrictParse);
BENCHMARK(BM_RegistryStrictRead);
BENCHMARK(BM_PrefsNlohmannParse);
BENCHMARK(BM_PrefsStrictParse);
BENCHMARK(BM_PrefsStrictRead);
BENCHMARK(BM_PrefsWritePretty);
BENCHMARK(BM_PrefsNlohmannDumpPretty);

}  // namespace bench

BENCHMARK_MAIN();
