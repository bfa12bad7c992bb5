/*
 * Checks the UTF-8 helpers with tables of offsets and expected results, mostly on one string that
 * mixes characters of 1, 3 and 4 bytes. The tables cover offsets inside characters and past the
 * end, ill-formed bytes, and the word runs found around an offset.
 */
#include "text_input/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantorel::text_input {
namespace {

// "a中😀b": characters of 1, 3, 4 and 1 bytes; in UTF-16 of 1, 1, 2 and 1 units.
const std::string kMixed = "a中😀b";

TEST(Utf8Offsets, BytesToUtf16RoundMidCharacterOffsetsToTheNextBoundary) {
  struct Case {
    std::size_t bytes, units;
  };
  // 中 fills bytes 1 to 3, so offsets 2 and 3 give the same 2 units as its end at 4. Offsets 5 and
  // 7 lie inside the emoji and give 4.
  for (Case c : std::vector<Case>{
           {0, 0}, {1, 1}, {2, 2}, {3, 2}, {4, 2}, {5, 4}, {7, 4}, {8, 4}, {9, 5}, {100, 5}})
    EXPECT_EQ(utf8_to_utf16(kMixed, c.bytes), c.units) << "byte offset " << c.bytes;
}

TEST(Utf8Offsets, Utf16ToBytesRoundsBetweenSurrogateHalvesToTheNextBoundary) {
  struct Case {
    std::size_t units, bytes;
  };
  // Unit 3 is between the two halves of the emoji's pair, so it maps to byte 8, just as unit 4
  // does.
  for (Case c : std::vector<Case>{{0, 0}, {1, 1}, {2, 4}, {3, 8}, {4, 8}, {5, 9}, {99, 9}})
    EXPECT_EQ(utf16_to_utf8(kMixed, c.units), c.bytes) << "UTF-16 offset " << c.units;
}

TEST(Utf8Offsets, BoundariesStepOverWholeCharactersAndStayInside) {
  struct Case {
    std::size_t offset, previous, next, floor;
  };
  // Offset 42 is first cut to the length 9, which is why its previous boundary is 8 and not 9.
  for (Case c : std::vector<Case>{{0, 0, 1, 0},
                                  {1, 0, 4, 1},
                                  {2, 1, 4, 1},  // inside 中
                                  {4, 1, 8, 4},
                                  {6, 4, 8, 4},  // inside 😀
                                  {8, 4, 9, 8},
                                  {9, 8, 9, 9},
                                  {42, 8, 9, 9}}) {
    EXPECT_EQ(previous_boundary(kMixed, c.offset), c.previous) << c.offset;
    EXPECT_EQ(next_boundary(kMixed, c.offset), c.next) << c.offset;
    EXPECT_EQ(floor_boundary(kMixed, c.offset), c.floor) << c.offset;
  }
  // A lead byte whose sequence is cut short never sends an offset past the end.
  EXPECT_EQ(next_boundary("a\xF0", 1), 2u);
  // Empty text must return before the offset is decremented, or the unsigned value would wrap.
  EXPECT_EQ(previous_boundary("", 0), 0u);
}

TEST(Utf8Decoding, IllFormedSequencesAreNoCharacters) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<char32_t> decoded;  // 0 stands for "not a character"
  };
  // A refused sequence costs one byte only, so its remaining bytes are tried again and refused one
  // by one. That is why three bad bytes give three zeros.
  const std::vector<Case> cases = {
      {"ASCII and CJK", "a中", {U'a', U'中'}},
      {"astral", "😀", {U'😀'}},
      {"stray continuation byte", "\x80z", {0, U'z'}},
      {"truncated sequence", "\xE4\xB8", {0, 0}},
      {"overlong slash", "\xC0\xAF", {0, 0}},
      {"overlong three bytes", "\xE0\x80\xAF", {0, 0, 0}},
      {"encoded surrogate", "\xED\xA0\x80", {0, 0, 0}},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", {0, 0, 0, 0}},
      {"lead byte then ASCII", "\xC3(", {0, U'('}},
  };
  for (const Case& c : cases) {
    std::vector<char32_t> got;
    // The loop ends because decode_utf8 moves `pos` by at least one byte even when it fails.
    for (std::size_t pos = 0; pos < c.bytes.size();)
      got.push_back(decode_utf8(c.bytes, pos).value_or(0));
    EXPECT_EQ(got, c.decoded) << c.name;
  }
  std::string out;
  // One character for each encoded length, 1 to 4 bytes, so every branch of append_utf8 runs.
  for (char32_t c : {U'a', U'é', U'中', U'😀'}) append_utf8(out, c);
  EXPECT_EQ(out, "aé中😀");
  EXPECT_EQ(char_count(out), 4u);
  // é takes bytes 1 and 2 and 中 takes bytes 3 to 5, so the range holds exactly two characters.
  EXPECT_EQ(char_count(out, 1, 6), 2u);
}

TEST(Utf8Words, ADoubleClickTakesTheRunOfOneKind) {
  struct Case {
    std::string text;
    std::size_t offset;
    ByteRange word;
  };
  // Offsets are in bytes and each Chinese character here takes three, so 验证码 ends at 9. The emoji
  // counts as a word character and joins x and y into one run of six bytes.
  const std::vector<Case> cases = {
      {"13800138000", 4, {0, 11}},
      {"hello world", 2, {0, 5}},
      {"hello world", 5, {5, 6}},    // the space between
      {"hello world", 11, {6, 11}},  // at the end: the last word
      {"ab-cd", 2, {2, 3}},
      {"验证码 AB12", 3, {0, 9}},
      {"验证码，AB12", 9, {9, 12}},  // a full-width comma
      {"x😀y", 2, {0, 6}},            // inside the emoji
      {"", 0, {0, 0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(word_range_at(c.text, c.offset), c.word) << c.text << " at " << c.offset;
}

}  // namespace
}  // namespace vantorel::text_input
