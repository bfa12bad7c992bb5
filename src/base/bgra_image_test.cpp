/*
 * Checks that an image keeps its buffer and size, that the size check demands an exact byte count,
 * and that ids stay unique when several threads build images at once.
 */
#include "base/bgra_image.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace vantorel {
namespace {

TEST(BgraImage, KeepsPixelsAndSize) {
  BgraImage image({1, 2, 3, 4, 5, 6, 7, 8}, 2, 1);
  EXPECT_EQ(image.width(), 2u);
  EXPECT_EQ(image.height(), 1u);
  EXPECT_EQ(image.pixels(), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(image.scale_factor(), 1.0f);
}

TEST(BgraImage, HoldsPixelsOnlyWhenTheBufferMatchesTheSize) {
  struct Case {
    std::size_t bytes;
    std::uint32_t width, height;
    bool holds;
  };
  // Too many bytes fail just as too few do, and a zero side matches only an empty buffer: 0 × 5 ×
  // 4 is 0, not 4.
  for (const Case& c : {Case{0, 0, 0, true}, Case{8, 2, 1, true}, Case{7, 2, 1, false},
                        Case{12, 2, 1, false}, Case{0, 1, 1, false}, Case{4, 0, 5, false}}) {
    const BgraImage image(std::vector<std::uint8_t>(c.bytes), c.width, c.height);
    EXPECT_EQ(image.holds_pixels(), c.holds) << c.bytes << " bytes, " << c.width << "x" << c.height;
  }
}

TEST(BgraImage, IdsAreUniqueAcrossThreads) {
  std::vector<std::vector<std::uint64_t>> ids(4);
  std::vector<std::thread> threads;
  for (auto& list : ids) {
    // Each thread appends to its own list, and the outer vector is not resized meanwhile, so no
    // lock is needed.
    threads.emplace_back([&list] {
      for (int i = 0; i < 1000; ++i) list.push_back(BgraImage({}, 0, 0).id());
    });
  }
  for (auto& t : threads) t.join();
  std::set<std::uint64_t> all;
  for (const auto& list : ids) all.insert(list.begin(), list.end());
  EXPECT_EQ(all.size(), 4000u);
  EXPECT_EQ(all.count(0), 0u);
}

}  // namespace
}  // namespace vantorel
