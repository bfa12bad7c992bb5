/*
 * Checks the writer's exact output and, together with the reader, that the output reads back
 * unchanged. Fixed tables pin the number forms on both sides of each switch between plain and
 * exponent notation, and random bit patterns cover the rest of the range. The other tests compare
 * whole documents character by character for member order, escaping and indentation, then parse
 * both layouts back into an equal tree.
 */
#include "base/json_writer.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "base/json_reader.h"

namespace vantorel::json {
namespace {

TEST(JsonWriter, FloatsInShortestRoundTrippingForm) {
  struct Case {
    float value;
    const char* text;
  };
  // Neighbouring magnitudes show where the notation changes: 0.001 stays plain while 1e-4 does
  // not, and 1e12 is written out in full while 1e13 keeps its exponent.
  const Case cases[] = {
      {0.92f, "0.92"},
      {300.0f, "300.0"},
      {12.0f, "12.0"},
      {0.0f, "0.0"},
      {-0.0f, "-0.0"},
      {1.0f, "1.0"},
      {0.1f, "0.1"},
      {1.0f / 3.0f, "0.33333334"},
      {1e-7f, "1e-7"},
      {FLT_MAX, "3.4028235e38"},
      {FLT_MIN, "1.1754944e-38"},
      {std::numeric_limits<float>::denorm_min(), "1e-45"},
      {16777216.0f, "16777216.0"},
      {100000.0f, "100000.0"},
      {-4e6f, "-4000000.0"},
      {1e12f, "1000000000000.0"},
      {1e13f, "1e13"},
      {1e20f, "1e20"},
      {1e-4f, "1e-4"},
      {-2.5f, "-2.5"},
      {1.5e-5f, "1.5e-5"},
      {-2e-10f, "-2e-10"},
      {0.001f, "0.001"},
      {1.25e15f, "1.25e15"},
      {std::numeric_limits<float>::quiet_NaN(), "null"},
      {std::numeric_limits<float>::infinity(), "null"},
      {-std::numeric_limits<float>::infinity(), "null"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_f32(c.value), c.text);
    // The same text must come out through a Value, which shows that it holds the number as a float
    // and does not widen it to a double on the way.
    EXPECT_EQ(write_compact(Value(c.value)), c.text);
  }
  EXPECT_EQ(format_f64(0.92), "0.92");
  // The float is widened before the call, so the text needs enough digits to single out that value
  // among doubles.
  EXPECT_EQ(format_f64(0.92f), "0.9200000166893005");
  EXPECT_EQ(format_f64(5.0), "5.0");
  EXPECT_EQ(format_f64(1e15), "1000000000000000.0");
  // Doubles write their exponent in the same shortest form, up to three digits.
  struct DoubleCase {
    double value;
    const char* text;
  };
  // 1e16 is the first power of ten at the 64-bit limit and so keeps its exponent, unlike 1e15
  // above.
  const DoubleCase doubles[] = {
      {1e16, "1e16"},
      {1e-4, "1e-4"},
      {-3.5e-9, "-3.5e-9"},
      {1e100, "1e100"},
      {DBL_MAX, "1.7976931348623157e308"},
      {std::numeric_limits<double>::denorm_min(), "5e-324"},
      {2.5e-100, "2.5e-100"},
  };
  for (const auto& c : doubles) {
    EXPECT_EQ(format_f64(c.value), c.text);
    EXPECT_EQ(write_pretty(Value(c.value)), c.text);
  }
}

TEST(JsonWriter, EveryFiniteFloatAndDoubleReadsBackToItself) {
  // A fixed seed makes a failing value turn up again on the next run.
  std::mt19937 rng(20261221);
  for (int i = 0; i < 100000; ++i) {
    // Random bits rather than random values reach both signs, the whole span of exponents and the
    // subnormals.
    const std::uint32_t bits = static_cast<std::uint32_t>(rng());
    float f = 0;
    std::memcpy(&f, &bits, sizeof f);
    // Infinities and NaNs are written as null and have no number to read back.
    if (!std::isfinite(f)) continue;
    const std::string text = format_f32(f);
    auto back = read_text<float>(text);
    // Stops the test here on a failed read, since `back` is dereferenced below.
    ASSERT_TRUE(back) << text;
    std::uint32_t back_bits = 0;
    std::memcpy(&back_bits, &*back, sizeof back_bits);
    // Bits are compared because == holds between 0.0 and -0.0 and would miss a lost sign.
    ASSERT_EQ(back_bits, bits) << text;
  }
  // The same check for 64 bits, which needs the wider generator to fill the whole pattern.
  std::mt19937_64 rng64(20261222);
  for (int i = 0; i < 100000; ++i) {
    const std::uint64_t bits = rng64();
    double d = 0;
    std::memcpy(&d, &bits, sizeof d);
    if (!std::isfinite(d)) continue;
    const std::string text = format_f64(d);
    auto back = read_text<double>(text);
    ASSERT_TRUE(back) << text;
    std::uint64_t back_bits = 0;
    std::memcpy(&back_bits, &*back, sizeof back_bits);
    ASSERT_EQ(back_bits, bits) << text;
  }
}

TEST(JsonWriter, CompactKeepsInsertionOrderAndHasNoBlanks) {
  Value v = Value::object({{"class_id", 3u},
                           {"label", "4"},
                           {"confidence", 0.92f},
                           {"bounds", Value::array({0.1f, 0.25f, 0.5f, 1.0f})}});
  // "z" is added before "a", so output sorted by key would fail the comparison below.
  v.set("z", nullptr);
  v.set("a", Value::object());
  v.set("label", "四");  // replaces in place
  EXPECT_EQ(
      write_compact(v),
      R"({"class_id":3,"label":"四","confidence":0.92,"bounds":[0.1,0.25,0.5,1.0],"z":null,"a":{}})");
  EXPECT_EQ(write_compact(Value::array()), "[]");
  // INT64_MIN fits only a signed 64-bit integer and UINT64_MAX only an unsigned one, so both
  // integer kinds are written at their limits.
  EXPECT_EQ(write_compact(Value::array({-5, INT64_MIN, UINT64_MAX, true, false, 2.5})),
            "[-5,-9223372036854775808,18446744073709551615,true,false,2.5]");
}

TEST(JsonWriter, EscapesOnlyWhatJsonRequires) {
  EXPECT_EQ(quote("斗地主 é"), "\"斗地主 é\"");
  EXPECT_EQ(quote("a\"b\\c/d"), R"("a\"b\\c/d")");
  EXPECT_EQ(quote("\b\f\n\r\t"), R"("\b\f\n\r\t")");
  // 0x7f is above the control range that must be escaped and passes through as it is.
  EXPECT_EQ(quote(std::string("\x01\x1f\x7f", 3)), "\"\\u0001\\u001f\x7f\"");
  // The explicit length is needed: a string built from the bare literal would end at the NUL and
  // be empty.
  EXPECT_EQ(quote(std::string("\0", 1)), R"("\u0000")");
  // Bytes that are not UTF-8 never reach the output.
  EXPECT_EQ(quote("a\xFF"
                  "b\xC3"),
            "\"a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD\"");
  // After ED the second byte may be at most 9F, so ED is rejected; A0 and 80 cannot start a
  // sequence either, which gives three replacements for three bytes.
  EXPECT_EQ(quote("\xED\xA0\x80"), "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"");  // a surrogate
  EXPECT_EQ(quote("\xF0\x9F\x83\x8F"), "\"\xF0\x9F\x83\x8F\"");                  // 🃏
  // Keys are escaped the same way.
  EXPECT_EQ(write_compact(Value::object({{"k\"\n", 1}})), R"({"k\"\n":1})");
}

TEST(JsonWriter, PrettyLayout) {
  // Puts empty and filled containers inside arrays as well as objects, since an element starts on
  // its own indented line while a member's value follows its key.
  const Value v = Value::object({
      {"version", 1u},
      {"favorites", Value::array({"斗地主", "跑得快"})},
      {"selection", Value::object({{"game", "斗地主"},
                                   {"people", 3u},
                                   {"custom", Value::object({{"counts", Value::array({8u, 2u})},
                                                             {"auto_hand", true}})}})},
      {"remembered", Value::object()},
      {"side_width", 300.0f},
      {"corner_offset", Value::array({12.0f, 12.0f})},
      {"nested",
       Value::array({Value::array(), Value::object({{"a", nullptr}}), Value::array({1})})},
      {"account_label", nullptr},
      {"ai_rules", Value::object()},
  });
  // The raw string is compared exactly, so its line breaks and leading blanks are part of the
  // expectation.
  EXPECT_EQ(write_pretty(v), R"({
  "version": 1,
  "favorites": [
    "斗地主",
    "跑得快"
  ],
  "selection": {
    "game": "斗地主",
    "people": 3,
    "custom": {
      "counts": [
        8,
        2
      ],
      "auto_hand": true
    }
  },
  "remembered": {},
  "side_width": 300.0,
  "corner_offset": [
    12.0,
    12.0
  ],
  "nested": [
    [],
    {
      "a": null
    },
    [
      1
    ]
  ],
  "account_label": null,
  "ai_rules": {}
})");
  // At the top level an empty container or a bare number gets no line break or indentation.
  EXPECT_EQ(write_pretty(Value::object()), "{}");
  EXPECT_EQ(write_pretty(Value(0.92f)), "0.92");
}

TEST(JsonWriter, WrittenTextParsesBackToTheSameTree) {
  const Value v = Value::object(
      {{"a", Value::array({1, -2, "x\n", nullptr, true})}, {"b", Value::object({{"c", 2.5}})}});
  // Both layouts must give the same tree, so the blanks added by the pretty form carry no meaning.
  for (const std::string& text : {write_compact(v), write_pretty(v)}) {
    auto back = parse(text);
    ASSERT_TRUE(back) << text;
    EXPECT_EQ(*back, v) << text;
  }
}

}  // namespace
}  // namespace vantorel::json
