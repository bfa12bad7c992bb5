/*
 * The tests compare the embedded registry document with values written out by hand, then change a
 * JSON copy of it and parse the result to see which changes are accepted and which refused. A
 * typical test takes a fresh tree from shipped_value, edits it in place through at or one of the
 * other helpers, writes it back to text and gives that to parse_registry. The shared registry() is
 * only read and serves as the expected value. Refusals are checked by a part of the error text, so
 * the wording of those errors is held fixed here too.
 */
#include "protocol/registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <latch>
#include <numeric>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "base/json_reader.h"
#include "base/json_writer.h"

namespace vantorel::protocol {
namespace {

// Binary mode keeps "\r\n" as stored on platforms that would translate it, which the byte
// comparison with the embedded text depends on. A file that cannot be opened reads as an empty
// string, not as an error.
std::string read_source_file(const std::string& relative) {
  std::ifstream in(std::string(VANTOREL_SOURCE_DIR) + "/" + relative, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each call parses the embedded text again and returns the tree by value, so one test's edits
// cannot reach another test or registry().
json::Value shipped_value() {
  auto value = json::parse(registry_document());
  EXPECT_TRUE(value.has_value());
  return *value;
}

// The member `path` ("a.b.0.c") of a document, so a test can change it in place.
json::Value& at(json::Value& root, const std::string& path) {
  // For "profiles.3.ai" the walk goes from the root to the member `profiles`, to its element 3,
  // then to that element's member `ai`. The kind of the current node, not the look of the part,
  // decides whether the part is an index or a key.
  json::Value* node = &root;
  std::size_t start = 0;
  // After the last part `start` is one past the end, which stops the loop: for "a.b" it takes the
  // values 0, 2 and 4. An empty path still runs once and looks for a member with an empty name.
  while (start <= path.size()) {
    // find gives npos when no dot is left. Capping it at the path's length makes the last part run
    // to the end and keeps `dot + 1` from wrapping back to 0.
    const std::size_t dot = std::min(path.find('.', start), path.size());
    const std::string part = path.substr(start, dot - start);
    if (node->is_array()) {
      // A part that is not a number makes stoul throw, so a wrong path ends the test.
      node = &node->elements().at(std::stoul(part));
    } else {
      node = node->find(part);
      // A missing member throws instead of being created, so a misspelt path cannot leave a test
      // running on an unchanged document.
      if (node == nullptr) throw std::runtime_error("no member " + path);
    }
    start = dot + 1;
  }
  return *node;
}

// Splits at the last dot: "profiles.3.rules" gives the parent "profiles.3" and the key "rules",
// while a name without a dot is a member of the root. Every member with that key goes, and a key
// that is not there removes nothing and raises no error.
void erase_member(json::Value& root, const std::string& path) {
  const std::size_t dot = path.rfind('.');
  json::Value& parent = dot == std::string::npos ? root : at(root, path.substr(0, dot));
  const std::string key = dot == std::string::npos ? path : path.substr(dot + 1);
  std::erase_if(parent.members(), [&](const json::Member& m) { return m.first == key; });
}

// Only object members change places. Arrays keep their order, because the order of profiles and of
// card counts is part of the data, but they are entered to reach the objects inside them.
void reverse_every_object(json::Value& value) {
  if (value.is_object()) {
    std::reverse(value.members().begin(), value.members().end());
    for (auto& member : value.members()) reverse_every_object(member.second);
  } else if (value.is_array()) {
    for (auto& element : value.elements()) reverse_every_object(element);
  }
}

// The existing members are visited before the new one is appended, so the recursion never enters
// the added value and the list does not grow while it is being walked.
void add_unknown_key_everywhere(json::Value& value) {
  if (value.is_object()) {
    for (auto& member : value.members()) {
      // The field-order map's keys are rules kinds, not record fields.
      if (member.first != "rule_field_order") add_unknown_key_everywhere(member.second);
    }
    // The value is an object holding an array of mixed types, so the reader has to pass over a
    // whole nested value and not just a single number or string.
    value.members().emplace_back("zz_unknown",
                                 json::Value::object({{"nested", json::Value::array({1, "x"})}}));
  } else if (value.is_array()) {
    for (auto& element : value.elements()) add_unknown_key_everywhere(element);
  }
}

TEST(Registry, EmbeddedDocumentIsTheCommittedFile) {
  const std::string file = read_source_file("src/protocol/runtime_profile_registry.json");
  // An unreadable file would otherwise show up as a confusing mismatch with an empty string.
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(registry_document(), file);
  // Comparing the two copies cannot show that both had their line ends converted in the same way;
  // this check can.
  EXPECT_TRUE(registry_document().ends_with("}\r\n"));
  EXPECT_EQ(custom_profile_domain(), read_source_file("src/protocol/custom_profile_domain.txt"));
}

// The expected values repeat the registry by hand, so a change to the shipped data has to be made
// here as well. Profile order counts, because row i is compared with profile i.
TEST(Registry, ShippedDataIsSound) {
  const Registry& reg = registry();
  EXPECT_EQ(reg.protocol.version, 2u);
  EXPECT_EQ(reg.protocol.observation_encoding_version, 2u);
  EXPECT_EQ(reg.release.identity, "runtime-profile-registry-v2");
  EXPECT_EQ(reg.ai_digest.disabled_marker, "none");

  // Matches "sha256:" and exactly 64 lower-case hexadecimal digits, 71 characters in all.
  const std::regex digest("^sha256:[0-9a-f]{64}$");
  // The two ranges are printable ASCII with the gap from 0x41 to 0x5a, which is 'A' to 'Z', left
  // out. The pattern also accepts an empty string, so the lengths are checked separately.
  const std::regex lower_ascii("^[\\x20-\\x40\\x5b-\\x7e]*$");
  EXPECT_TRUE(std::regex_match(reg.release.artifact_digest, digest));
  EXPECT_TRUE(std::regex_match(reg.detector_release.manifest_digest, digest));
  EXPECT_EQ(reg.ai_digest.domain.size(), 27u);
  EXPECT_TRUE(std::regex_match(reg.ai_digest.domain, lower_ascii));
  EXPECT_EQ(custom_profile_domain().size(), 39u);
  EXPECT_TRUE(std::regex_match(std::string(custom_profile_domain()), lower_ascii));

  using Fields = std::vector<std::string>;
  // With the size fixed at 2 and both keys looked up, no further rules kind can slip in. The lists
  // are vectors, so the order of the field names is compared too.
  ASSERT_EQ(reg.ai_digest.rule_field_order.size(), 2u);
  EXPECT_EQ(reg.ai_digest.rule_field_order.at("dou_dizhu"), (Fields{"enable_3_2", "enable_4_2"}));
  EXPECT_EQ(reg.ai_digest.rule_field_order.at("pao_de_kuai"),
            (Fields{"enable_3", "enable_3_1", "enable_3_2", "enable_3_pair", "enable_aaa_bomb",
                    "enable_serial_triple", "enable_serial_3_2", "enable_4_2", "enable_4_3",
                    "enable_4_3_is_bomb", "enable_pass", "is_15"}));

  // `cards` is the expected sum of `counts`, written out separately so that a slip in one of the
  // long lists shows up.
  struct Row {
    const char* identity;
    std::uint32_t players, hand, bottom, cards;
    const char* kind;
    std::vector<std::uint32_t> counts;
  };
  const std::vector<std::uint32_t> deck54 = {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 1, 1};
  // Eleven kinds of 4, then 3 and 1, make 44 + 4 = 48 cards. The list below has ten kinds of 4,
  // then 3, 1 and 1, which makes 45. Neither has jokers.
  const std::vector<std::uint32_t> pdk16 = {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 3, 1, 0, 0};
  const std::vector<std::uint32_t> pdk15 = {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 3, 1, 1, 0, 0};
  const std::vector<Row> rows = {
      {"dou_dizhu/two_player", 2, 21, 3, 54, "none", deck54},
      {"dou_dizhu/three_player", 3, 17, 3, 54, "dou_dizhu", deck54},
      {"dou_dizhu/four_player",
       4,
       25,
       8,
       108,
       "none",
       {8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 2, 2}},
      {"pao_de_kuai/two_player_16", 2, 16, 0, 48, "pao_de_kuai", pdk16},
      {"pao_de_kuai/two_player_15", 2, 15, 0, 45, "pao_de_kuai", pdk15},
      {"pao_de_kuai/three_player_16", 3, 16, 0, 48, "pao_de_kuai", pdk16},
      {"pao_de_kuai/three_player_15", 3, 15, 0, 45, "pao_de_kuai", pdk15},
      {"dou_dizhu/two_player_no_34",
       2,
       17,
       3,
       46,
       "none",
       {0, 0, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 1, 1}},
      {"dou_dizhu/three_player_no_345",
       3,
       13,
       3,
       42,
       "none",
       {0, 0, 0, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 1, 1}},
      {"dou_dizhu/three_player_linfen",
       3,
       16,
       4,
       52,
       "none",
       {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 2, 1, 1}},
  };
  // Must stop the test on failure, because the loop uses the same index for both lists.
  ASSERT_EQ(reg.profiles.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    const Profile& p = reg.profiles[i];
    // Adds the identity to each failure message in this pass of the loop.
    SCOPED_TRACE(row.identity);
    EXPECT_EQ(p.identity, row.identity);
    // The identity is the two codes joined by a slash, so the three fields cannot drift apart.
    EXPECT_EQ(p.game_code + "/" + p.variant_code, p.identity);
    EXPECT_EQ(p.rules.player_count, row.players);
    EXPECT_EQ(p.rules.hand_count, row.hand);
    EXPECT_EQ(p.rules.bottom_count, row.bottom);
    EXPECT_EQ(p.rules.card_counts, row.counts);
    ASSERT_EQ(p.rules.card_counts.size(), 15u);
    EXPECT_EQ(std::accumulate(p.rules.card_counts.begin(), p.rules.card_counts.end(), 0u),
              row.cards);
    // The deck must cover every hand and the bottom. Four players use it up exactly, 4 × 25 + 8 =
    // 108, while the two-player game needs 2 × 21 + 3 = 45 of its 54 cards.
    EXPECT_GE(row.cards, row.players * row.hand + row.bottom);
    EXPECT_EQ(p.ai.rules_kind, row.kind);
    EXPECT_TRUE(std::regex_match(p.expected_runtime_digest, digest));
  }
}

TEST(Registry, FindProfileMatchesIdentityExactly) {
  const Registry& reg = registry();
  const Profile* four = reg.find_profile("dou_dizhu/four_player");
  ASSERT_NE(four, nullptr);
  EXPECT_EQ(four->rules.hand_count, 25u);
  EXPECT_EQ(four->rules.bottom_count, 8u);
  EXPECT_EQ(four->rules.card_counts.front(), 8u);

  // Differences in letter case, a space at either end, a mere prefix and the empty string all have
  // to miss. The "custom/" identity is well formed but belongs to a profile built on demand, not
  // to one listed in the registry.
  for (const char* identity :
       {"DOU_DIZHU/four_player", "dou_dizhu/four_player ", " dou_dizhu/four_player",
        "dou_dizhu/four", "custom/v1_4_13_0_444444444444400", ""}) {
    EXPECT_EQ(reg.find_profile(identity), nullptr) << identity;
  }
}

// The count covers the whole process, so it must be 1 whether the first call happens here or in a
// test that ran earlier.
TEST(Registry, FirstUseFromManyThreadsParsesOnce) {
  constexpr int kThreads = 8;
  std::latch start(kThreads);
  std::vector<const Registry*> seen(kThreads, nullptr);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // `i` is captured by value because the loop goes on changing it. Each thread writes its own
    // element of `seen`, so no lock is needed, and the joins below come before any reading.
    threads.emplace_back([&, i] {
      // Holds each thread until all eight have arrived, so that their calls to registry() overlap
      // as far as possible.
      start.arrive_and_wait();
      seen[i] = &registry();
    });
  }
  for (auto& thread : threads) thread.join();
  for (const Registry* r : seen) EXPECT_EQ(r, seen.front());
  EXPECT_EQ(registry_parse_count(), 1u);
}

// The reader goes by key names, not positions, and skips keys it does not know. Each case rewrites
// the whole document and must still give the same profiles, rule field order and artifact digest.
TEST(Registry, LayoutChangesThatKeepTheFieldsParseTheSame) {
  const Registry& shipped = registry();
  struct Case {
    const char* name;
    // A function rather than a finished string, so the text is built only when its case runs.
    std::function<std::string()> text;
  };
  const std::vector<Case> cases = {
      {"keys reversed at every level",
       [] {
         json::Value v = shipped_value();
         reverse_every_object(v);
         return json::write_compact(v);
       }},
      {"unknown keys at every level",
       [] {
         json::Value v = shipped_value();
         add_unknown_key_everywhere(v);
         return json::write_compact(v);
       }},
      {"pretty printed with trailing white space",
       [] { return json::write_pretty(shipped_value()) + " \t\r\n\n"; }},
  };
  for (const Case& c : cases) {
    auto parsed = parse_registry(c.text());
    // Stops before `parsed` is used as a value, and the message carries the reader's error.
    ASSERT_TRUE(parsed.has_value()) << c.name << ": " << parsed.error().full_text();
    EXPECT_EQ(parsed->profiles, shipped.profiles) << c.name;
    EXPECT_EQ(parsed->ai_digest.rule_field_order, shipped.ai_digest.rule_field_order) << c.name;
    EXPECT_EQ(parsed->release.artifact_digest, shipped.release.artifact_digest) << c.name;
  }
}

// Each path is removed on its own from a complete document. Profile 3 stands for the whole list,
// and being other than the first it also shows that later elements are checked.
TEST(Registry, EveryFieldIsRequired) {
  const std::vector<std::string> fields = {
      "protocol",
      "protocol.version",
      "protocol.observation_encoding_version",
      "release",
      "release.identity",
      "release.artifact_digest",
      "detector_release",
      "detector_release.manifest_digest",
      "ai_digest",
      "ai_digest.domain",
      "ai_digest.disabled_marker",
      "ai_digest.rule_field_order",
      "profiles",
      "profiles.3.game_code",
      "profiles.3.variant_code",
      "profiles.3.identity",
      "profiles.3.expected_runtime_digest",
      "profiles.3.rules",
      "profiles.3.rules.player_count",
      "profiles.3.rules.hand_count",
      "profiles.3.rules.bottom_count",
      "profiles.3.rules.card_counts",
      "profiles.3.ai",
      "profiles.3.ai.rules_kind",
  };
  for (const std::string& field : fields) {
    json::Value v = shipped_value();
    erase_member(v, field);
    auto parsed = parse_registry(json::write_compact(v));
    ASSERT_FALSE(parsed.has_value()) << field;
    // The error names the key alone, so "profiles.3.ai.rules_kind" is looked for as `rules_kind`.
    // For a path without a dot, npos + 1 wraps to 0 and the whole name is kept.
    const std::string key = field.substr(field.rfind('.') + 1);
    EXPECT_NE(parsed.error().full_text().find("missing field `" + key + "`"), std::string::npos)
        << field << ": " << parsed.error().full_text();
  }
}

// Covers wrong number forms, a wrong JSON type in place of each kind of record, and a repeated
// record key. The value 2^32 is 4294967296, one more than a u32 can hold; the largest accepted
// value is tested in EdgeValuesThatParse.
TEST(Registry, BadValuesAreRefused) {
  struct Case {
    const char* name;
    std::function<void(json::Value&)> change;
    const char* error;  // a part of the error text
  };
  const std::vector<Case> cases = {
      {"negative count", [](json::Value& v) { at(v, "profiles.0.rules.player_count") = -1; },
       "expected u32"},
      {"fractional count", [](json::Value& v) { at(v, "profiles.0.rules.player_count") = 1.5; },
       "expected u32"},
      {"count of 2^32",
       [](json::Value& v) { at(v, "profiles.0.rules.player_count") = std::uint64_t{1} << 32; },
       "expected u32"},
      {"count as text", [](json::Value& v) { at(v, "profiles.0.rules.player_count") = "3"; },
       "expected u32"},
      {"profile not an object", [](json::Value& v) { at(v, "profiles.1") = 5; },
       "expected struct Profile"},
      {"rules not an object",
       [](json::Value& v) { at(v, "profiles.1.rules") = json::Value::array(); },
       "expected struct Rules"},
      {"ai not an object", [](json::Value& v) { at(v, "profiles.1.ai") = "none"; },
       "expected struct ProfileAi"},
      {"versions not an object", [](json::Value& v) { at(v, "protocol") = 2; },
       "expected struct Versions"},
      {"release not an object", [](json::Value& v) { at(v, "release") = nullptr; },
       "expected struct Release"},
      {"detector release not an object", [](json::Value& v) { at(v, "detector_release") = true; },
       "expected struct DetectorRelease"},
      {"ai digest not an object", [](json::Value& v) { at(v, "ai_digest") = "x"; },
       "expected struct AiDigest"},
      {"field order values not strings",
       [](json::Value& v) {
         at(v, "ai_digest.rule_field_order.dou_dizhu") = json::Value::array({1});
       },
       "expected a string"},
      {"duplicate record key",
       [](json::Value& v) { at(v, "release").members().emplace_back("identity", "again"); },
       "duplicate field `identity`"},
  };
  for (const Case& c : cases) {
    // A fresh tree for each case keeps the edits from adding up, so the error can only come from
    // this change.
    json::Value v = shipped_value();
    c.change(v);
    auto parsed = parse_registry(json::write_compact(v));
    ASSERT_FALSE(parsed.has_value()) << c.name;
    EXPECT_NE(parsed.error().full_text().find(c.error), std::string::npos)
        << c.name << ": " << parsed.error().full_text();
  }

  // An empty array is valid JSON, so the refusal comes from the record reader and not from the
  // JSON syntax.
  auto top_level = parse_registry("[]");
  ASSERT_FALSE(top_level.has_value());
  EXPECT_NE(top_level.error().full_text().find("expected struct Registry"), std::string::npos);

  // White space after the document is accepted elsewhere in these tests, but other text is not.
  std::string trailing(registry_document());
  trailing += "x";
  EXPECT_FALSE(parse_registry(trailing).has_value());
}

TEST(Registry, EdgeValuesThatParse) {
  {
    json::Value v = shipped_value();
    // 2^32 - 1 is the largest u32 and has to come through unchanged.
    at(v, "profiles.0.rules.player_count") = std::uint32_t{4294967295u};
    auto parsed = parse_registry(json::write_compact(v));
    ASSERT_TRUE(parsed.has_value()) << parsed.error().full_text();
    EXPECT_EQ(parsed->profiles[0].rules.player_count, 4294967295u);
  }
  {
    // A repeated kind in the field-order map: the last one wins.
    json::Value v = shipped_value();
    // Appends a second entry behind the shipped one. In this map a repeated key replaces the
    // earlier value, whereas in a record it is refused as a duplicate field.
    at(v, "ai_digest.rule_field_order")
        .members()
        .emplace_back("dou_dizhu", json::Value::array({"enable_x"}));
    auto parsed = parse_registry(json::write_compact(v));
    ASSERT_TRUE(parsed.has_value()) << parsed.error().full_text();
    EXPECT_EQ(parsed->ai_digest.rule_field_order.at("dou_dizhu"),
              std::vector<std::string>{"enable_x"});
  }
  {
    json::Value v = shipped_value();
    // The `profiles` key is required but its list may be empty; a lookup then returns null.
    at(v, "profiles") = json::Value::array();
    auto parsed = parse_registry(json::write_compact(v));
    ASSERT_TRUE(parsed.has_value()) << parsed.error().full_text();
    EXPECT_TRUE(parsed->profiles.empty());
    EXPECT_EQ(parsed->find_profile("dou_dizhu/three_player"), nullptr);
  }
  {
    // The card-count list is read at any length.
    json::Value v = shipped_value();
    // A parsed registry therefore does not promise 15 counts, and code that needs that many has to
    // check the size itself.
    at(v, "profiles.0.rules.card_counts") = json::Value::array({1, 2});
    auto parsed = parse_registry(json::write_compact(v));
    ASSERT_TRUE(parsed.has_value()) << parsed.error().full_text();
    EXPECT_EQ(parsed->profiles[0].rules.card_counts, (std::vector<std::uint32_t>{1, 2}));
  }
}

TEST(RegistryDeathTest, BrokenDocumentStopsTheProgram) {
  // This style runs the dying statement in a freshly started copy of the test program instead of
  // straight after a fork, which suits a process that also uses threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The empty `protocol` object is reported before the missing `release` and later records, so the
  // inner field is the one named.
  EXPECT_DEATH(parse_registry_or_abort("{\"protocol\":{}}"),
               "^embedded realtime registry: missing field `version`");
  EXPECT_DEATH(parse_registry_or_abort(std::string(registry_document()) + "x"),
               "^embedded realtime registry: ");
}

}  // namespace
}  // namespace vantorel::protocol
