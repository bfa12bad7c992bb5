// Parses arbitrary bytes and reads them into a small schema with a nested record, a list, a map,
// an optional text, an enum, a flattened record and a fixed-length array; then writes the parsed
// tree back out and checks that it parses to the same tree, and that reading out-of-range numbers
// as infinities changes nothing for a text that parses strictly.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_reader.h"
#include "base/json_writer.h"

namespace {

using vantorel::Result;
namespace json = vantorel::json;

enum class Kind { Side, Edge, Corner };

Result<void> read_json(const json::Value& v, Kind& out) {
  return json::read_enum(v, "Kind", out,
                         {{"Side", Kind::Side}, {"Edge", Kind::Edge}, {"Corner", Kind::Corner}});
}

struct Inner {
  std::string name;
  std::uint32_t count = 0;
  float weight = 1.0f;
  std::array<std::uint32_t, 3> triple{};
};

Result<void> read_json(const json::Value& v, Inner& out) {
  return json::RecordReader("Inner")
      .required("name", out.name)
      .required("count", out.count)
      .defaulted("weight", out.weight)
      .defaulted("triple", out.triple)
      .read(v);
}

struct Extra {
  std::int64_t time = 0;
  std::uint64_t generation = 0;
};

Result<void> read_json(const json::Value& v, Extra& out) {
  return json::RecordReader("Extra")
      .required("time", out.time)
      .defaulted("generation", out.generation)
      .read(v);
}

struct Outer {
  std::uint32_t version = 1;
  std::vector<std::string> names;
  std::map<std::string, Inner> entries;
  std::map<std::string, bool> flags;
  std::optional<std::string> label;
  std::pair<float, float> offset{0.0f, 0.0f};
  Kind kind = Kind::Side;
  Inner inner;
  json::Value rest;
  Extra extra;
};

Result<void> read_json(const json::Value& v, Outer& out) {
  return json::RecordReader("Outer")
      .defaulted("version", out.version)
      .defaulted("names", out.names)
      .defaulted("entries", out.entries)
      .defaulted("flags", out.flags)
      .defaulted("label", out.label)
      .defaulted("offset", out.offset)
      .defaulted("kind", out.kind)
      .defaulted("inner", out.inner)
      .defaulted("rest", out.rest)
      .flatten(out.extra)
      .read(v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = json::parse(text);
  // Reading numbers beyond a double as infinities changes nothing else: a text that parses
  // strictly parses to the same tree.
  auto lenient = json::parse(text, {.infinite_out_of_range = true});
  if (!lenient && lenient.error().message().empty()) std::abort();
  if (parsed && (!lenient || !(*lenient == *parsed))) std::abort();
  if (!parsed) {
    if (parsed.error().message().empty()) std::abort();
    return 0;
  }
  auto outer = json::read<Outer>(*parsed);
  if (!outer && outer.error().message().empty()) std::abort();

  // What the writers produce always parses back to the same tree.
  for (const std::string& written : {json::write_compact(*parsed), json::write_pretty(*parsed)}) {
    auto again = json::parse(written);
    if (!again || !(*again == *parsed)) std::abort();
  }
  (void)parsed->collapsed();
  return 0;
}
