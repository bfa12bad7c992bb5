// The strict reader (parse into our tree + reading into records) against a plain
// nlohmann::json::parse, on (a) the embedded registry document and (b) a settings file with
// hundreds of remembered selections; and the writers against nlohmann's dump.
#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "base/json_reader.h"
#include "base/json_writer.h"

namespace bench {

using vantorel::Result;
namespace json = vantorel::json;

// --- the registry document, read into records shaped like it ---------------------------------

struct AiDigest {
  std::string disabled_marker, domain, separator;
  std::map<std::string, std::vector<std::string>> rule_field_order;
};
Result<void> read_json(const json::Value& v, AiDigest& out) {
  return json::RecordReader("AiDigest")
      .required("disabled_marker", out.disabled_marker)
      .required("domain", out.domain)
      .required("rule_field_order", out.rule_field_order)
      .required("separator", out.separator)
      .read(v);
}
struct DetectorRelease {
  std::string identity, manifest_digest;
};
Result<void> read_json(const json::Value& v, DetectorRelease& out) {
  return json::RecordReader("DetectorRelease")
      .required("identity", out.identity)
      .required("manifest_digest", out.manifest_digest)
      .read(v);
}
struct ProfileAi {
  std::string rules_kind;
  bool supported = false;
};
Result<void> read_json(const json::Value& v, ProfileAi& out) {
  return json::RecordReader("ProfileAi")
      .required("rules_kind", out.rules_kind)
      .required("supported", out.supported)
      .read(v);
}
struct Rules {
  std::uint32_t bottom_count = 0, hand_count = 0, player_count = 0;
  std::array<std::uint32_t, 15> card_counts{};
};
Result<void> read_json(const json::Value& v, Rules& out) {
  return json::RecordReader("Rules")
      .required("bottom_count", out.bottom_count)
      .required("card_counts", out.card_counts)
      .required("hand_count", out.hand_count)
      .required("player_count", out.player_count)
      .read(v);
}
struct Profile {
  ProfileAi ai;
  std::string expected_runtime_digest, game_code, identity, variant_code;
  std::uint32_t ordinal = 0;
  Rules rules;
};
Result<void> read_json(const json::Value& v, Profile& out) {
  return json::RecordReader("Profile")
      .required("ai", out.ai)
      .required("expected_runtime_digest", out.expected_runtime_digest)
      .required("game_code", out.game_code)
      .required("identity", out.identity)
      .required("ordinal", out.ordinal)
      .required("rules", out.rules)
      .required("variant_code", out.variant_code)
      .read(v);
}
struct Versions {
  std::uint32_t observation_encoding_version = 0, version = 0;
};
Result<void> read_json(const json::Value& v, Versions& out) {
  return json::RecordReader("Versions")
      .required("observation_encoding_version", out.observation_encoding_version)
      .required("version", out.version)
      .read(v);
}
struct Release {
  std::string artifact_digest, identity, status;
  std::vector<std::string> supported_profile_identities;
};
Result<void> read_json(const json::Value& v, Release& out) {
  return json::RecordReader("Release")
      .required("artifact_digest", out.artifact_digest)
      .required("identity", out.identity)
      .defaulted("status", out.status)
      .required("supported_profile_identities", out.supported_profile_identities)
      .read(v);
}
struct RuntimeDigest {
  std::string domain, separator;
  std::vector<std::string> fields;
};
Result<void> read_json(const json::Value& v, RuntimeDigest& out) {
  return json::RecordReader("RuntimeDigest")
      .required("domain", out.domain)
      .required("fields", out.fields)
      .required("separator", out.separator)
      .read(v);
}
struct Registry {
  AiDigest ai_digest;
  DetectorRelease detector_release;
  std::string generated;
  std::vector<Profile> profiles;
  Versions protocol;
  Release release;
  RuntimeDigest runtime_digest;
};
Result<void> read_json(const json::Value& v, Registry& out) {
  return json::RecordReader("Registry")
      .required("ai_digest", out.ai_digest)
      .required("detector_release", out.detector_release)
      .defaulted("generated", out.generated)
      .required("profiles", out.profiles)
      .required("protocol", out.protocol)
      .required("release", out.release)
      .required("runtime_digest", out.runtime_digest)
      .read(v);
}

std::string registry_text() {
  std::ifstream in(std::string(VANTOREL_SOURCE_DIR) + "/src/protocol/runtime_profile_registry.json",
                   std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// --- a large settings file ---------------------------------------------------------------

enum class Style { Side, Edge, Corner };
Result<void> read_json(const json::Value& v, Style& out) {
  return json::read_enum(v, "PanelStyle", out,
                         {{"Side", Style::Side}, {"Edge", Style::Edge}, {"Corner", Style::Corner}});
}
struct Custom {
  std::uint32_t decks = 2, hand = 27, bottom = 0;
  std::array<std::uint32_t, 15> counts{};
  bool auto_hand = true;
};
Result<void> read_json(const json::Value& v, Custom& out) {
  return json::RecordReader("Custom")
      .required("decks", out.decks)
      .required("hand", out.hand)
      .required("bottom", out.bottom)
      .required("counts", out.counts)
      .defaulted("auto_hand", out.auto_hand)
      .read(v);
}
struct Selection {
  std::string game, rule;
  std::uint32_t people = 0;
  Custom custom;
};
Result<void> read_json(const json::Value& v, Selection& out) {
  return json::RecordReader("Selection")
      .required("game", out.game)
      .required("people", out.people)
      .required("rule", out.rule)
      .defaulted("custom", out.custom)
      .read(v);
}
struct Prefs {
  std::uint32_t version = 1;
  std::vector<std::string> favorites;
  Selection selection;
  std::map<std::string, Selection> remembered;
  Style style = Style::Corner;
  float side_width = 300, opacity = 0.92f;
  std::pair<float, float> corner_offset{12, 12};
  std::optional<std::string> account_label;
  bool fade_on_hover = true;
  std::map<std::string, bool> ai_rules;
};
Result<void> read_json(const json::Value& v, Prefs& out) {
  return json::RecordReader("Prefs")
      .defaulted("version", out.version)
      .defaulted("favorites", out.favorites)
      .defaulted("selection", out.selection)
      .defaulted("remembered", out.remembered)
      .defaulted("style", out.style)
      .defaulted("side_width", out.side_width)
      .defaulted("corner_offset", out.corner_offset)
      .defaulted("opacity", out.opacity)
      .defaulted("fade_on_hover", out.fade_on_hover)
      .defaulted("account_label", out.account_label)
      .defaulted("ai_rules", out.ai_rules)
      .read(v);
}

json::Value selection_value(int i) {
  json::Value counts = json::Value::array();
  for (int k = 0; k < 15; ++k) counts.push_back(k < 13 ? 8u : 2u);
  return json::Value::object({{"game", "斗地主 第" + std::to_string(i) + "局"},
                              {"people", static_cast<std::uint32_t>(3 + i % 2)},
                              {"rule", i % 3 == 0 ? "" : "不洗牌"},
                              {"custom", json::Value::object({{"decks", 2u},
                                                              {"hand", 27u},
                                                              {"bottom", 0u},
                                                              {"counts", counts},
                                                              {"auto_hand", i % 2 == 0}})}});
}

json::Value prefs_value(int remembered) {
  json::Value entries = json::Value::object();
  for (int i = 0; i < remembered; ++i) {
    entries.set("游戏 " + std::to_string(i), selection_value(i));
  }
  json::Value rules = json::Value::object();
  for (const char* r : {"enable_3", "enable_3_1", "enable_3_2", "enable_4_2", "is_15"}) {
    rules.set(r, true);
  }
  return json::Value::object({{"version", 1u},
                              {"favorites", json::Value::array({"斗地主", "跑得快"})},
                              {"selection", selection_value(0)},
                              {"remembered", entries},
                              {"style", "Corner"},
                              {"side_width", 300.0f},
                              {"corner_offset", json::Value::array({12.0f, 12.0f})},
                              {"opacity", 0.92f},
                              {"fade_on_hover", true},
                              {"account_label", nullptr},
                              {"ai_rules", rules}});
}

const std::string& registry() {
  static const std::string text = registry_text();
  return text;
}
const std::string& prefs() {
  static const std::string text = json::write_pretty(prefs_value(500));
  return text;
}

void plain_parse(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    auto j = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(j);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
void strict_parse(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    auto v = json::parse(text);
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
template <class T>
void strict_read(benchmark::State& state, const std::string& text) {
  if (auto check = json::read_text<T>(text); !check) {
    state.SkipWithError(check.error().full_text().c_str());
    return;
  }
  for (auto _ : state) {
    auto r = json::read_text<T>(text);
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_RegistryNlohmannParse(benchmark::State& s) { plain_parse(s, registry()); }
void BM_RegistryStrictParse(benchmark::State& s) { strict_parse(s, registry()); }
void BM_RegistryStrictRead(benchmark::State& s) { strict_read<Registry>(s, registry()); }
void BM_PrefsNlohmannParse(benchmark::State& s) { plain_parse(s, prefs()); }
void BM_PrefsStrictParse(benchmark::State& s) { strict_parse(s, prefs()); }
void BM_PrefsStrictRead(benchmark::State& s) { strict_read<Prefs>(s, prefs()); }

void BM_PrefsWritePretty(benchmark::State& state) {
  const json::Value v = prefs_value(500);
  for (auto _ : state) {
    auto text = json::write_pretty(v);
    benchmark::DoNotOptimize(text);
  }
}
void BM_PrefsNlohmannDumpPretty(benchmark::State& state) {
  const auto j = nlohmann::json::parse(prefs());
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
