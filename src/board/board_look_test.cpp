/*
 * Checks the looks of rack cells, the cards-left text and how count_chars sorts UTF-8 text into
 * ASCII and other characters. Expected colours are written as numbers, so changing a constant that
 * a rack cell uses makes a case fail here.
 */
#include "board/board_look.h"

#include <gtest/gtest.h>

#include "board/text_advance.h"

namespace vantorel::board {
namespace {

TEST(RackCellLook, FacesAndCountColours) {
  RankCounts counts{};
  counts[0] = 3;
  counts[1] = 4;
  counts[2] = 0;
  // One card left of an ordinary rank would get the normal colour, so this case isolates the joker
  // rule.
  counts[kSmallJoker] = 1;
  counts[kBigJoker] = 0;
  struct Case {
    const char* name;
    std::optional<RankCounts> counts;
    std::size_t rank;
    // In field order: face, label colour, count text, count colour.
    RackCellLook expected;
  } cases[] = {
      {"unknown counts", std::nullopt, 5, {0xF1F2F4, 0x17191E, "—", 0x596069}},
      {"three left", counts, 0, {0xF1F2F4, 0x17191E, "3", 0xF3F4F6}},
      {"four left is highlighted", counts, 1, {0xF1F2F4, 0x17191E, "4", 0xFF6A55}},
      {"finished", counts, 2, {0x2B2F38, 0x8A919C, "0", 0x596069}},
      {"one joker left is highlighted", counts, kSmallJoker, {0xF1F2F4, 0x17191E, "1", 0xFF6A55}},
      {"finished joker is muted", counts, kBigJoker, {0x2B2F38, 0x8A919C, "0", 0x596069}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rack_cell_look(c.counts, c.rank), c.expected);
  }
}

TEST(CardsLeftText, NumberOrDash) {
  EXPECT_EQ(cards_left_text(std::nullopt), "—");
  // A known 0 is shown as a number; the dash is kept for unknown.
  EXPECT_EQ(cards_left_text(0u), "0");
  EXPECT_EQ(cards_left_text(20u), "20");
}

TEST(CountChars, CodePointsNotBytes) {
  struct Case {
    const char* name;
    std::string text;
    // ASCII characters come first, then all others: "推荐 2分" has a space and a digit, then three
    // others, giving {2, 3}.
    CharCounts expected;
  } cases[] = {
      {"ascii", "ab 1", {4, 0}},
      {"cjk", "正在计算…", {0, 5}},
      {"mixed", "推荐 2分", {2, 3}},
      {"four-byte character", "\xF0\x9F\x83\x8F!", {1, 1}},
      {"stray continuation bytes count alone", "\x80\x80", {0, 2}},
      {"truncated sequence then ascii", "\xE5\x8Fx", {1, 1}},
      {"invalid lead", "\xFF", {0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(count_chars(c.text), c.expected);
  }
}

}  // namespace
}  // namespace vantorel::board
