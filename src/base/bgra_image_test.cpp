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

TEST(BgraImage, IdsAreUniqueAcrossThreads) {
  std::vector<std::vector<std::uint64_t>> ids(4);
  std::vector<std::thread> threads;
  for (auto& list : ids) {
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
