/*
 * Checks the parser, the value tree and the typed reader by comparing results and the full wording
 * of errors with literals. Text goes through parse to a Value, and read_text or read passes that
 * Value to the read_json overload of the target type. The record overloads write into an object
 * whose initialisers already supply the defaults, and they nest: Settings reads Selection, which
 * reads Custom. The tests share these schemas and error_of but no state, so each can run alone.
 */
#include "base/json_reader.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vantorel::json {
namespace {

// A small schema shaped like the settings file: nested records, a list, maps, an optional
// text, enums, a pair and a fixed-length array.
enum class Style { Side, Edge, Corner };
enum class Position { Center, Right };

// The order of the table shows in the error for an unknown name, which lists `Side`, `Edge`,
// `Corner` as given here. The name passed as second argument appears as "expected enum Style" when
// the value is not a string.
Result<void> read_json(const Value& v, Style& out) {
  return read_enum(v, "Style", out,
                   {{"Side", Style::Side}, {"Edge", Style::Edge}, {"Corner", Style::Corner}});
}
// With two variants the error joins the names with "or" instead of listing them after "one of".
Result<void> read_json(const Value& v, Position& out) {
  return read_enum(v, "Position", out, {{"Center", Position::Center}, {"Right", Position::Right}});
}

// These initialisers are also what a Selection without a "custom" key ends up with, so the
// nested-record test compares against Custom{}.
struct Custom {
  std::uint32_t decks = 2;
  std::uint32_t hand = 27;
  std::uint32_t bottom = 0;
  // The length is part of the format: a list with one number is refused with "invalid length 1,
  // expected an array of length 15".
  std::array<std::uint32_t, 15> counts{8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 2, 2};
  bool auto_hand = true;
  friend bool operator==(const Custom&, const Custom&) = default;
};
// The first four keys must be present although their fields have initialisers; leaving out
// "counts" is an error and does not fall back to the 8s and 2s. Only auto_hand keeps its initial
// value when absent.
Result<void> read_json(const Value& v, Custom& out) {
  return RecordReader("Custom")
      .required("decks", out.decks)
      .required("hand", out.hand)
      .required("bottom", out.bottom)
      .required("counts", out.counts)
      .defaulted("auto_hand", out.auto_hand)
      .read(v);
}

struct Selection {
  std::string game;
  std::uint32_t people = 0;
  std::string rule;
  Custom custom;
};
// An absent "custom" leaves the defaults in place, but an explicit null is refused, because a
// defaulted key that is present must still have the right type.
Result<void> read_json(const Value& v, Selection& out) {
  return RecordReader("Selection")
      .required("game", out.game)
      .required("people", out.people)
      .required("rule", out.rule)
      .defaulted("custom", out.custom)
      .read(v);
}

// The tests for defaults repeat several of these values as literals, so changing an initialiser
// means changing EmptyObjectGivesEveryDefault as well.
struct Settings {
  std::uint32_t version = 1;
  std::vector<std::string> favorites;
  std::map<std::string, Selection> remembered;
  Style style = Style::Corner;
  Position position = Position::Center;
  float opacity = 0.92f;
  std::pair<float, float> offset{12.0f, 12.0f};
  std::optional<std::string> account_label;
  std::map<std::string, bool> rules;
};
// Every key is defaulted, which is why `{}` is a complete document. The only field here that takes
// null is account_label, through its optional type.
Result<void> read_json(const Value& v, Settings& out) {
  return RecordReader("Settings")
      .defaulted("version", out.version)
      .defaulted("favorites", out.favorites)
      .defaulted("remembered", out.remembered)
      .defaulted("style", out.style)
      .defaulted("position", out.position)
      .defaulted("opacity", out.opacity)
      .defaulted("offset", out.offset)
      .defaulted("account_label", out.account_label)
      .defaulted("rules", out.rules)
      .read(v);
}

// Gives "<ok>" for a success, so a case that should have failed shows up as a plain text mismatch
// and error() is not called on a result that holds a value.
std::string error_of(const auto& result) {
  return result ? std::string("<ok>") : result.error().full_text();
}

// --- parsing ---------------------------------------------------------------------------

TEST(JsonParse, AcceptsWellFormedTextsWithSurroundingWhitespace) {
  // `1e308` lies just inside the range of a double, whose largest value is about 1.8e308; the
  // whitespace row covers all four characters JSON allows between tokens.
  for (std::string_view text : {"{}", " \t\r\n{} \t\r\n", "[]", "0", "-0", "\"x\"", "null", "true",
                                "[1,2.5,-3,\"\\u00e9\",{\"a\":[]}]", "1e308"}) {
    EXPECT_TRUE(parse(text).has_value()) << text;
  }
}

// Errors are compared as whole strings, so any change of wording in the parser has to be repeated
// here.
TEST(JsonParse, RefusesBadTextsWithTheirErrors) {
  struct Case {
    std::string text;
    std::string error;
  };
  // Rows built with an explicit length carry a NUL byte that a plain literal would cut off: `{}`
  // plus NUL has length 3, and the NUL must count as a trailing character and not as the end of
  // the text. In `01` the number ends after the zero, so the 1 is what is left over.
  const std::vector<Case> cases = {
      {"\xEF\xBB\xBF{}", "expected value"},
      {"{} x", "trailing characters"},
      {"{}{}", "trailing characters"},
      {"{}\v", "trailing characters"},
      {"{}\xEF\xBB\xBF", "trailing characters"},
      {std::string("{}\0", 3), "trailing characters"},
      {std::string("{} \0x", 5), "trailing characters"},
      {std::string("[1\0]", 4), "expected value"},
      {std::string("\"a\0\"", 4),
       "control character (\\u0000-\\u001F) found while parsing a string"},
      {std::string("[\"a\",\0", 6), "expected value"},
      {std::string("{\"a\":1\x01", 7), "expected `,` or `}`"},
      {"1 2", "trailing characters"},
      {"", "EOF while parsing a value"},
      {"   ", "EOF while parsing a value"},
      {"{\"a\":1", "EOF while parsing an object"},
      {"[1", "EOF while parsing a list"},
      {"\"abc", "EOF while parsing a string"},
      {"{\"a\" 1}", "expected `:`"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}`"},
      {"[1 2]", "expected `,` or `]`"},
      {"{1:2}", "key must be a string"},
      {"[1,]", "expected value"},
      {"nul", "expected value"},
      {"01", "trailing characters"},
      {"1.", "invalid number"},
      {"1e400", "number out of range"},
      {"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string"},
      {"\"\xC3\x28\"", "invalid unicode code point"},
      {"\"\\x\"", "invalid escape"},
      {"\"\\ud800\"", "lone leading surrogate in hex escape"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(parse(c.text)), c.error) << c.text;
}

// The option changes only numbers too large for a double; strings, keys and numbers too small to
// represent must come out as they do without it.
TEST(JsonParse, NumbersBeyondADoubleBecomeInfinitiesWhenAsked) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  const ParseOptions lenient{.infinite_out_of_range = true};
  struct Case {
    std::string text;
    Value expected;
  };
  // `-0.000001e320` is -1e314, too large although its digits start with zeros, and the 1 with 400
  // zeros is too large without any exponent. The object row has "1e400" inside a string and an
  // escaped quote inside a key, so neither may be mistaken for a number or the end of a string.
  const std::vector<Case> cases = {
      {"1e400", Value(inf)},
      {"-1E+400", Value(-inf)},
      {"[1e400,-2.5e999,0.5,7]", Value::array({inf, -inf, 0.5, 7})},
      {"1" + std::string(400, '0'), Value(inf)},
      {"-0.000001e320", Value(-inf)},
      {"1e-400", Value(0.0)},  // too small: zero, as without the option
      {R"({"a":"1e400","b\"":1e400,"c":"\\"})",
       Value::object({{"a", "1e400"}, {"b\"", inf}, {"c", "\\"}})},
      // Texts that already hold the spelling used internally for infinities keep their zeros.
      {"[0e+99999,1e400,-0e+99999]", Value::array({0.0, inf, -0.0})},
      {"0e+99999", Value(0.0)},
  };
  for (const auto& c : cases) {
    auto v = parse(c.text, lenient);
    // The streamed message is evaluated only when the assertion fails, so error() is not called on
    // a successful result.
    ASSERT_TRUE(v) << c.text << ": " << v.error().full_text();
    EXPECT_EQ(*v, c.expected) << c.text;
  }
  auto zeros = parse("[0e+99999,1e400,-0e+99999]", lenient);
  // The equality above cannot tell 0.0 from -0.0, since they compare equal as doubles; the sign
  // has to be checked separately.
  EXPECT_FALSE(std::signbit(zeros->elements()[0].as_double()));
  EXPECT_TRUE(std::signbit(zeros->elements()[2].as_double()));

  // Other faults are still reported, and without the option such numbers are refused.
  EXPECT_EQ(error_of(parse("[1e400,]", lenient)), "expected value");
  EXPECT_EQ(error_of(parse("[1e400 1]", lenient)), "expected `,` or `]`");
  EXPECT_EQ(error_of(parse("1e400", {})), "number out of range");
  // The range of a double is checked while parsing, before any conversion to float. So 1e400 is
  // refused here, while 1e39 fits a double and later reads as an infinite float.
  EXPECT_EQ(error_of(read_text<float>("1e400")), "number out of range");
  EXPECT_EQ(read_text<float>("-1e400", 0.0f, lenient).value(),
            -std::numeric_limits<float>::infinity());
}

// The limit is inclusive: max_depth open arrays are accepted and one more is refused. The unclosed
// run of a million brackets must report the depth too, not the end of the text, which shows that
// parsing stops at the limit.
TEST(JsonParse, LimitsNesting) {
  const std::string ok = std::string(max_depth, '[') + std::string(max_depth, ']');
  EXPECT_TRUE(parse(ok).has_value());
  const std::string deep = std::string(max_depth + 1, '[') + std::string(max_depth + 1, ']');
  EXPECT_EQ(error_of(parse(deep)), "recursion limit exceeded");
  // Far deeper input fails the same way without exhausting the stack.
  EXPECT_EQ(error_of(parse(std::string(1'000'000, '['))), "recursion limit exceeded");
}

// The tree has to keep both members named "b", because the record reader can refuse a repeated key
// only if it still sees it.
TEST(JsonParse, KeepsRepeatedKeysInTextOrder) {
  auto v = parse(R"({"b":1,"a":2,"b":3})");
  ASSERT_TRUE(v);
  const auto& m = v->members();
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0].first, "b");
  EXPECT_EQ(m[1].first, "a");
  EXPECT_EQ(m[2].first, "b");
  // Lookup takes the last of the repeated members, so the result is 3 and not 1.
  EXPECT_EQ(*v->find("b"), Value(3));
}

TEST(JsonParse, NumberKinds) {
  // 18446744073709551615 is the largest 64-bit unsigned value; the next number fits no integer
  // kind and becomes a double. `5.0` is a double as well, because the form of the token decides
  // and not whether the number is whole.
  auto v = parse("[5,-5,5.0,18446744073709551615,18446744073709551616,-9223372036854775808]");
  ASSERT_TRUE(v);
  const auto& e = v->elements();
  EXPECT_EQ(e[0].kind(), Value::Kind::unsigned_integer);
  EXPECT_EQ(e[1].kind(), Value::Kind::signed_integer);
  EXPECT_EQ(e[2].kind(), Value::Kind::float64);
  EXPECT_EQ(e[3], Value(UINT64_MAX));
  EXPECT_EQ(e[4].kind(), Value::Kind::float64);
  EXPECT_EQ(e[5], Value(INT64_MIN));
  // Built values follow the same rule: a non-negative integer is unsigned whatever its C++ type.
  EXPECT_EQ(Value(5), Value(5u));
  // A negative value is widened to the signed 64-bit kind even when it comes from a narrow type.
  EXPECT_EQ(Value(static_cast<short>(-5)).kind(), Value::Kind::signed_integer);
  // Both hold one, but as different kinds, and values of different kinds are never equal.
  EXPECT_NE(Value(1.0), Value(1.0f));
}

TEST(JsonValue, CollapsedKeepsFirstPlaceAndLastValueAtEveryDepth) {
  auto v = parse(R"({"b":1,"a":{"x":1,"x":2},"b":[{"k":1,"k":{"z":0,"z":9}}]})");
  ASSERT_TRUE(v);
  // The outer "b" stays ahead of "a" because it came first, yet holds the array from its second
  // occurrence. Inside that array "k" and then "z" are reduced in the same way, leaving 9.
  EXPECT_EQ(v->collapsed(),
            Value::object({{"b", Value::array({Value::object({{"k", Value::object({{"z", 9}})}})})},
                           {"a", Value::object({{"x", 2}})}}));
  // Wide objects take the indexed path; same rule.
  std::string text = "{";
  // Forty members exceed the 16 up to which collapsed searches linearly. The keys k0 to k19 each
  // come twice: k0 holds 0 and then 20, k19 holds 19 and then 39.
  for (int i = 0; i < 40; ++i)
    text += "\"k" + std::to_string(i % 20) + "\":" + std::to_string(i) + ",";
  // Turns the comma left by the last round into the closing brace.
  text.back() = '}';
  auto wide = parse(text);
  ASSERT_TRUE(wide);
  const Value c = wide->collapsed();
  ASSERT_EQ(c.members().size(), 20u);
  EXPECT_EQ(c.members()[0].first, "k0");
  EXPECT_EQ(c.members()[0].second, Value(20));
  EXPECT_EQ(c.members()[19].second, Value(39));
}

// --- scalars ---------------------------------------------------------------------------

TEST(JsonRead, UnsignedThirtyTwoBitTakesOnlyIntegerTokensInRange) {
  struct Case {
    std::string text;
    std::string error;  // empty: accepted
    std::uint32_t value = 0;
  };
  // An integer token outside the range is an "invalid value", while any other kind of token is an
  // "invalid type". `1.0` and `1e2` therefore fail although they are whole numbers, and the
  // message shows the parsed number, 100.0, not the text `1e2`.
  const std::vector<Case> cases = {
      {"0", "", 0},
      {"4294967295", "", 4294967295u},
      {"4294967296", "invalid value: integer `4294967296`, expected u32"},
      {"-1", "invalid value: integer `-1`, expected u32"},
      {"-0", "", 0},
      {"1.0", "invalid type: floating point `1.0`, expected u32"},
      {"1e2", "invalid type: floating point `100.0`, expected u32"},
      {"1.5", "invalid type: floating point `1.5`, expected u32"},
      {"\"3\"", "invalid type: string \"3\", expected u32"},
      {"null", "invalid type: null, expected u32"},
      {"true", "invalid type: boolean `true`, expected u32"},
      {"[]", "invalid type: sequence, expected u32"},
      {"{}", "invalid type: map, expected u32"},
  };
  for (const auto& c : cases) {
    auto r = read_text<std::uint32_t>(c.text);
    if (c.error.empty()) {
      // Has to be fatal, since the next line dereferences the result.
      ASSERT_TRUE(r) << c.text << ": " << error_of(r);
      EXPECT_EQ(*r, c.value) << c.text;
    } else {
      EXPECT_EQ(error_of(r), c.error) << c.text;
    }
  }
}

TEST(JsonRead, SixtyFourBitIntegers) {
  EXPECT_EQ(read_text<std::int64_t>("9223372036854775807").value(), INT64_MAX);
  EXPECT_EQ(read_text<std::int64_t>("-9223372036854775808").value(), INT64_MIN);
  // 2^63 still fits the unsigned kind, so it arrives as an integer and fails on its range.
  EXPECT_EQ(error_of(read_text<std::int64_t>("9223372036854775808")),
            "invalid value: integer `9223372036854775808`, expected i64");
  // One below the smallest signed value fits no integer kind, so it arrives as a double. Rounding
  // takes it to -2^63, which is why the message ends in 808.0 and not 809.
  EXPECT_EQ(error_of(read_text<std::int64_t>("-9223372036854775809")),
            "invalid type: floating point `-9223372036854775808.0`, expected i64");
  EXPECT_EQ(read_text<std::uint64_t>("18446744073709551615").value(), UINT64_MAX);
  EXPECT_EQ(error_of(read_text<std::uint64_t>("18446744073709551616")),
            "invalid type: floating point `18446744073709551616.0`, expected u64");
  EXPECT_EQ(error_of(read_text<std::uint64_t>("-1")), "invalid value: integer `-1`, expected u64");
  // Narrower types are checked against their own limits: 2147483648 is one more than an i32 can
  // hold.
  EXPECT_EQ(error_of(read_text<std::int32_t>("2147483648")),
            "invalid value: integer `2147483648`, expected i32");
}

TEST(JsonRead, FloatTakesAnyNumberRoundedToNearest) {
  EXPECT_EQ(read_text<float>("300").value(), 300.0f);
  EXPECT_EQ(read_text<float>("-7").value(), -7.0f);
  EXPECT_EQ(read_text<float>("0.92").value(), 0.92f);
  EXPECT_EQ(read_text<float>("1e-7").value(), 1e-7f);
  // The text is slightly larger than the largest float but rounds down to it, so it must not
  // become infinite.
  EXPECT_EQ(read_text<float>("3.4028235e38").value(), FLT_MAX);
  // Large integers are rounded and not refused: 2^64 - 1 has no exact float and becomes 2^64.
  EXPECT_EQ(read_text<float>("18446744073709551615").value(), 18446744073709551615.0f);
  // Comparing with -0.0f would also pass for positive zero, so the sign bit is tested.
  EXPECT_TRUE(std::signbit(read_text<float>("-0.0").value()));
  // Beyond the float range: infinite; normalisation clamps it afterwards.
  EXPECT_TRUE(std::isinf(read_text<float>("1e39").value()));
  EXPECT_EQ(error_of(read_text<float>("\"1\"")), "invalid type: string \"1\", expected f32");
  EXPECT_EQ(error_of(read_text<float>("null")), "invalid type: null, expected f32");
}

TEST(JsonRead, OtherScalarsNameWhatTheyExpected) {
  // Numbers are not converted to booleans; 1 is refused just as a string would be.
  EXPECT_EQ(error_of(read_text<bool>("1")), "invalid type: integer `1`, expected a boolean");
  EXPECT_EQ(error_of(read_text<std::string>("null")), "invalid type: null, expected a string");
  // The escape for U+00E9 is stored as UTF-8, which takes the two bytes C3 and A9.
  EXPECT_EQ(read_text<std::string>(R"("a\"\n\u00e9")").value(), "a\"\n\xC3\xA9");
  EXPECT_EQ(error_of(read_text<std::vector<int>>("{}")), "invalid type: map, expected a sequence");
  EXPECT_EQ(error_of(read_text<std::map<std::string, int>>("[]")),
            "invalid type: sequence, expected a map");
  using Pair = std::pair<float, float>;
  // Both too few and too many elements are refused, and the message gives the length found, so
  // nothing is padded or cut.
  EXPECT_EQ(error_of(read_text<Pair>("[12.0]")), "invalid length 1, expected a tuple of size 2");
  EXPECT_EQ(error_of(read_text<Pair>("[1,2,3]")), "invalid length 3, expected a tuple of size 2");
  EXPECT_EQ(error_of(read_text<Pair>("12")),
            "invalid type: integer `12`, expected a tuple of size 2");
  EXPECT_EQ(read_text<Pair>("[1,2.5]").value(), Pair(1.0f, 2.5f));
  using Counts = std::array<std::uint32_t, 3>;
  EXPECT_EQ(error_of(read_text<Counts>("[1,2]")),
            "invalid length 2, expected an array of length 3");
  // The parentheses keep the commas inside the braces from being taken as separators of macro
  // arguments.
  EXPECT_EQ((read_text<Counts>("[1,2,3]").value()), (Counts{1, 2, 3}));
  // The optional adds only null to what is accepted; any other value is left to the inner type, so
  // the message says "expected u32".
  EXPECT_EQ(error_of(read_text<std::optional<std::uint32_t>>("-1")),
            "invalid value: integer `-1`, expected u32");
  EXPECT_EQ(read_text<std::optional<std::uint32_t>>("null").value(), std::nullopt);
  EXPECT_EQ(error_of(read_text<int>(R"("tab\there\u0001")")),
            "invalid type: string \"tab\\there\\u{1}\", expected i32");
}

TEST(JsonRead, EnumsByExactVariantName) {
  EXPECT_EQ(read_text<Style>("\"Edge\"").value(), Style::Edge);
  // Names are matched with case, so `side` does not stand for `Side`.
  EXPECT_EQ(error_of(read_text<Style>("\"side\"")),
            "unknown variant `side`, expected one of `Side`, `Edge`, `Corner`");
  EXPECT_EQ(error_of(read_text<Position>("\"Left\"")),
            "unknown variant `Left`, expected `Center` or `Right`");
  EXPECT_EQ(error_of(read_text<Style>("0")), "invalid type: integer `0`, expected enum Style");
  // An object with the variant as its key is not accepted as another spelling of the enum.
  EXPECT_EQ(error_of(read_text<Style>(R"({"Side":null})")),
            "invalid type: map, expected enum Style");
}

// --- records ---------------------------------------------------------------------------

TEST(JsonRecord, ReadsNestedRecordsMapsAndDefaults) {
  // Mixes present, absent and null keys: "position" is left out, "account_label" is null, and one
  // of the two remembered entries has no "custom".
  auto s = read_text<Settings>(R"({
    "version": 0,
    "favorites": ["斗地主", "跑得快", "斗地主"],
    "remembered": {
      "斗地主": {"game": "斗地主", "people": 3, "rule": ""},
      "自定义": {"game": "自定义", "people": 4, "rule": "x",
                 "custom": {"decks": 1, "hand": 10, "bottom": 3,
                            "counts": [4,4,4,4,4,4,4,4,4,4,4,4,4,1,1]}}
    },
    "style": "Side",
    "opacity": 1,
    "offset": [3, 4.5],
    "account_label": null,
    "rules": {"b": true, "a": false}
  })");
  ASSERT_TRUE(s) << error_of(s);
  EXPECT_EQ(s->version, 0u);
  // A list keeps its order and its repeated elements, unlike a map, where a repeated key leaves
  // one entry.
  EXPECT_EQ(s->favorites, (std::vector<std::string>{"斗地主", "跑得快", "斗地主"}));
  ASSERT_EQ(s->remembered.size(), 2u);
  EXPECT_EQ(s->remembered.at("斗地主").people, 3u);
  EXPECT_EQ(s->remembered.at("斗地主").custom, Custom{});
  const Custom& c = s->remembered.at("自定义").custom;
  EXPECT_EQ(c.decks, 1u);
  EXPECT_EQ(c.counts[13], 1u);
  // This entry sets four numbers of its own but not auto_hand, so the default is kept field by
  // field within a record that is present.
  EXPECT_TRUE(c.auto_hand);
  EXPECT_EQ(s->style, Style::Side);
  EXPECT_EQ(s->position, Position::Center);
  // The text has the integer token 1, which a float field accepts.
  EXPECT_EQ(s->opacity, 1.0f);
  EXPECT_EQ(s->offset, (std::pair<float, float>{3.0f, 4.5f}));
  EXPECT_EQ(s->account_label, std::nullopt);
  EXPECT_EQ(s->rules, (std::map<std::string, bool>{{"a", false}, {"b", true}}));
}

TEST(JsonRecord, EmptyObjectGivesEveryDefault) {
  auto s = read_text<Settings>("{}");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->version, 1u);
  EXPECT_EQ(s->opacity, 0.92f);
  EXPECT_EQ(s->style, Style::Corner);
  EXPECT_EQ(s->offset, (std::pair<float, float>{12.0f, 12.0f}));
}

TEST(JsonRecord, RefusedDocuments) {
  struct Case {
    std::string text;
    std::string error;
  };
  // Errors from nested values come out without the path to them, so a missing "rule" deep inside
  // "remembered" reads the same as one at the top. The null rows show that a defaulted key is not
  // treated as absent when its value is null.
  const std::vector<Case> cases = {
      {"[]", "invalid type: sequence, expected struct Settings"},
      {"null", "invalid type: null, expected struct Settings"},
      {R"({"opacity":0.5,"opacity":0.6})", "duplicate field `opacity`"},
      {R"({"style":"side"})", "unknown variant `side`, expected one of `Side`, `Edge`, `Corner`"},
      {R"({"offset":[12.0]})", "invalid length 1, expected a tuple of size 2"},
      {R"({"version":1.5})", "invalid type: floating point `1.5`, expected u32"},
      {R"({"account_label":5})", "invalid type: integer `5`, expected a string"},
      {R"({"favorites":null})", "invalid type: null, expected a sequence"},
      {R"({"rules":{"a":1}})", "invalid type: integer `1`, expected a boolean"},
      {R"({"remembered":{"x":{"game":"x","people":3}}})", "missing field `rule`"},
      {R"({"remembered":{"x":"y"}})", "invalid type: string \"y\", expected struct Selection"},
      {R"({"remembered":{"x":{"game":"x","people":3,"rule":"","custom":null}}})",
       "invalid type: null, expected struct Custom"},
      {R"({"remembered":{"x":{"game":"x","people":3,"rule":"","rule":""}}})",
       "duplicate field `rule`"},
      {R"({"remembered":{"x":{"game":"x","people":3,"rule":"","custom":{"decks":1,"hand":1,"bottom":0,"counts":[1]}}}})",
       "invalid length 1, expected an array of length 15"},
      {R"({"remembered":{"x":{"game":"x","people":3,"rule":"","custom":{"decks":1,"hand":1,"bottom":0}}}})",
       "missing field `counts`"},
      {R"({} x)", "trailing characters"},
      {"\xEF\xBB\xBF{}", "expected value"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(read_text<Settings>(c.text)), c.error) << c.text;
}

TEST(JsonRecord, RepeatedKeyRefusedInRecordButLastWinsInMap) {
  // "remembered" is a map, so its second "g" replaces the first as a whole; the keys inside each
  // Selection still may not repeat.
  auto s = read_text<Settings>(R"({"rules":{"a":true,"a":false},
      "remembered":{"g":{"game":"1","people":3,"rule":""},"g":{"game":"2","people":4,"rule":""}}})");
  ASSERT_TRUE(s) << error_of(s);
  EXPECT_FALSE(s->rules.at("a"));
  ASSERT_EQ(s->remembered.size(), 1u);
  EXPECT_EQ(s->remembered.at("g").game, "2");
  EXPECT_EQ(error_of(read_text<Settings>(R"({"rules":{},"rules":{}})")), "duplicate field `rules`");
}

TEST(JsonRecord, UnknownKeysAreSkippedWhateverTheirValue) {
  // "Version" differs in case from "version" and so counts as unknown, which is why its string
  // value raises no type error. The repeated "b" inside a skipped value is also accepted, since no
  // record reads it.
  auto s = read_text<Settings>(R"({"future":{"a":[1,{"b":null,"b":[]}],"c":"d"},"version":3,
                                   "Version":"x","more":[[[]]],"opacity":0.5,"n":null})");
  ASSERT_TRUE(s) << error_of(s);
  EXPECT_EQ(s->version, 3u);
  EXPECT_EQ(s->opacity, 0.5f);
  // The skipped value must still be well-formed.
  EXPECT_EQ(error_of(read_text<Settings>(R"({"future":[1,}})")), "expected value");
}

// Members are read in text order first, and missing keys are looked for afterwards.
// `{"people":"3"}` lacks "game" and "rule", yet the wrong type of "people" is what gets reported.
TEST(JsonRecord, FirstFailingMemberInTextOrderThenFirstMissingField) {
  // A type error is reported even when a required key is missing as well.
  EXPECT_EQ(error_of(read_text<Selection>(R"({"people":"3"})")),
            "invalid type: string \"3\", expected u32");
  // Among missing keys, the first in declaration order.
  EXPECT_EQ(error_of(read_text<Selection>(R"({"rule":""})")), "missing field `game`");
  // The order of keys in the text does not matter, and "custom" has a default, so "rule" is the
  // only one still missing.
  EXPECT_EQ(error_of(read_text<Selection>(R"({"people":3,"game":"g"})")), "missing field `rule`");
}

// Records flattened into one object: the enclosing record's keys, then the inner one's.
struct Grant {
  std::string sid;
  std::int64_t expires_at = 0;
  bool ai = false;
};
Result<void> read_json(const Value& v, Grant& out) {
  return RecordReader("Grant")
      .required("sid", out.sid)
      .required("expires_at", out.expires_at)
      .required("ai", out.ai)
      .read(v);
}
struct Route {
  std::string endpoint;
  bool restore = false;
  Grant grant;
};
// Keys not claimed by "endpoint" or "restore" are left for the Grant reader, which works on the
// same object and not on a nested one.
Result<void> read_json(const Value& v, Route& out) {
  return RecordReader("Route")
      .required("endpoint", out.endpoint)
      .required("restore", out.restore)
      .flatten(out.grant)
      .read(v);
}

TEST(JsonRecord, FlattenedRecordReadsTheRemainingKeys) {
  // The keys of both records are mixed on purpose, and "future", which belongs to neither, must be
  // skipped.
  auto r = read_text<Route>(
      R"({"sid":"s","future":1,"endpoint":"wss://x","expires_at":-5,"restore":true,"ai":true})");
  ASSERT_TRUE(r) << error_of(r);
  EXPECT_EQ(r->endpoint, "wss://x");
  EXPECT_TRUE(r->restore);
  EXPECT_EQ(r->grant.sid, "s");
  EXPECT_EQ(r->grant.expires_at, -5);
  EXPECT_TRUE(r->grant.ai);
  // Both "restore" and "sid" are missing; the enclosing record's own keys are checked before those
  // of the flattened one.
  EXPECT_EQ(error_of(read_text<Route>(R"({"endpoint":"e","expires_at":1,"ai":true})")),
            "missing field `restore`");
  EXPECT_EQ(error_of(read_text<Route>(R"({"endpoint":"e","restore":false,"ai":true})")),
            "missing field `sid`");
  EXPECT_EQ(error_of(read_text<Route>(R"({"endpoint":"e","restore":false,"sid":"s","ai":true,
                                          "expires_at":1.0})")),
            "invalid type: floating point `1.0`, expected i64");
  // A value that is not an object is reported under the outer name, Route, before the flattened
  // record is involved.
  EXPECT_EQ(error_of(read_text<Route>("5")), "invalid type: integer `5`, expected struct Route");
}

// A reply envelope: "data" stays a value (collapsed) and is read into a record afterwards.
struct Envelope {
  std::int64_t code = 0;
  std::string msg;
  Value data;
};
// "data" is read into a Value and so accepts any JSON; its type is checked only when it is later
// read into a record.
Result<void> read_json(const Value& v, Envelope& out) {
  return RecordReader("Envelope")
      .required("code", out.code)
      .defaulted("msg", out.msg)
      .defaulted("data", out.data)
      .read(v);
}

TEST(JsonRecord, EnvelopeKeepsDataAsCollapsedValue) {
  auto e = read_text<Envelope>(R"({"code":0,"data":{"b":1,"a":2,"b":3}})");
  ASSERT_TRUE(e) << error_of(e);
  // Members are compared in order, so this also checks that "b" keeps its first place while taking
  // the last value, 3.
  EXPECT_EQ(e->data, Value::object({{"b", 3}, {"a", 2}}));
  auto null_data = read_text<Envelope>(R"({"code":0,"msg":""})");
  ASSERT_TRUE(null_data);
  EXPECT_TRUE(null_data->data.is_null());
  // A reply without "data" leaves a null value, so the failure appears at this second read and not
  // while reading the envelope.
  EXPECT_EQ(error_of(read<Selection>(null_data->data)),
            "invalid type: null, expected struct Selection");
  EXPECT_EQ(error_of(read_text<Envelope>(R"({"code":0,"code":0})")), "duplicate field `code`");
  EXPECT_EQ(error_of(read_text<Envelope>(R"({"code":"0"})")),
            "invalid type: string \"0\", expected i64");
  EXPECT_EQ(error_of(read_text<Envelope>(R"({"msg":"x"})")), "missing field `code`");
  EXPECT_EQ(error_of(read_text<Envelope>(R"({"code":0,"msg":null})")),
            "invalid type: null, expected a string");
}

TEST(JsonRecord, OptionalFieldAbsentOrNullIsNone) {
  struct Info {
    std::optional<std::string> phone;
    std::optional<Value> user_id;
  };
  auto read_info = [](std::string_view text) -> Result<Info> {
    auto v = parse(text);
    if (!v) return std::unexpected(v.error());
    Info info;
    // Set beforehand to show that optional() clears the field when the key is absent, where
    // defaulted() would leave "preset" in place.
    info.phone = "preset";
    auto r = RecordReader("Info")
                 .optional("phone", info.phone)
                 .optional("user_id", info.user_id)
                 .read(*v);
    // The error is wrapped again because the reader's result and this function's result have
    // different value types.
    if (!r) return std::unexpected(r.error());
    return info;
  };
  auto a = read_info("{}");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->phone, std::nullopt);
  EXPECT_EQ(a->user_id, std::nullopt);
  auto b = read_info(R"({"phone":null,"user_id":12345})");
  ASSERT_TRUE(b);
  EXPECT_EQ(b->phone, std::nullopt);
  // An optional Value takes the number as it is, so the caller can decide later which kinds it
  // accepts.
  EXPECT_EQ(b->user_id, Value(12345));
  EXPECT_EQ(error_of(read_info(R"({"phone":1})")), "invalid type: integer `1`, expected a string");
}

}  // namespace
}  // namespace vantorel::json
