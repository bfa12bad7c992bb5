/*
 * Checks the three layout queries on lines built by hand, so no font or window is involved. The
 * shared line mixes one-byte and three-byte characters of different widths, which keeps byte
 * offsets, glyph numbers and x positions from being confused unnoticed.
 */
#include "text_input/line_layout.h"

#include <gtest/gtest.h>

#include <vector>

namespace vantorel::text_input {
namespace {

// "a中b": glyphs at 0, 10 and 30 (the CJK character is 20 wide), line 40 wide.
LineLayout mixed() { return {"a中b", {{0, 0}, {1, 10}, {4, 30}}, 40}; }

TEST(LineLayoutQueries, XOfAnIndexIsTheFirstGlyphAtOrAfterIt) {
  const LineLayout line = mixed();
  struct Case {
    std::size_t index;
    float x;
  };
  // Offset 2 lies inside the three bytes of 中, so the next glyph, at offset 4, supplies 30.
  // Offsets 5 and 99 have no glyph after them and give the width.
  for (Case c : std::vector<Case>{{0, 0}, {1, 10}, {2, 30}, {4, 30}, {5, 40}, {99, 40}})
    EXPECT_EQ(x_for_index(line, c.index), c.x) << c.index;
}

TEST(LineLayoutQueries, IndexAtXIsTheCharacterUnderIt) {
  const LineLayout line = mixed();
  struct Case {
    float x;
    std::optional<std::size_t> index;
  };
  // At 29 the pointer is still over 中, which spans 10 to 30, although the next boundary is nearer.
  for (Case c : std::vector<Case>{{-5, 0},
                                  {0, 0},
                                  {9.9f, 0},
                                  {10, 1},
                                  {29, 1},
                                  {35, 4},
                                  {40, std::nullopt},
                                  {400, std::nullopt}})
    EXPECT_EQ(index_for_x(line, c.x), c.index) << c.x;
}

TEST(LineLayoutQueries, ClosestBoundaryCountsTheLineEndAndGivesTiesToTheLeft) {
  struct Case {
    const char* name;
    LineLayout line;
    float x;
    std::size_t index;
  };
  // The turning points are the midpoints between boundaries: 5, 20 and 35 in the shared line. A
  // lone 中 turns at 10, and its end is offset 3, its length in bytes.
  const std::vector<Case> cases = {
      {"before the text", mixed(), -3, 0},
      {"at the start", mixed(), 0, 0},
      {"nearer the first glyph", mixed(), 4, 0},
      {"a tie goes left", mixed(), 5, 0},
      {"nearer the second glyph", mixed(), 6, 1},
      {"left part of the CJK character", mixed(), 19, 1},
      {"right part of the CJK character", mixed(), 21, 4},
      {"left part of the last character", mixed(), 34, 4},
      {"right part of the last character", mixed(), 36, 5},
      {"past the end", mixed(), 90, 5},
      {"one byte, left half", {"x", {{0, 0}}, 8}, 4, 0},
      {"one byte, right half", {"x", {{0, 0}}, 8}, 4.5f, 1},
      {"one wide character, left part", {"中", {{0, 0}}, 20}, 6, 0},
      {"one wide character, right part", {"中", {{0, 0}}, 20}, 14, 3},
  };
  for (const Case& c : cases) EXPECT_EQ(closest_index_for_x(c.line, c.x), c.index) << c.name;
}

}  // namespace
}  // namespace vantorel::text_input
