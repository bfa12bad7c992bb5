/*
 * Checks the mini-game rule, letter lowering, skip rules and sort order on plain values, without
 * opening a window system. candidate_from_facts takes its facts as arguments and the executable
 * name from a callback, so the tests supply both and can see whether the callback ran.
 */
#include "capture/window_candidate.h"

#include <gtest/gtest.h>

namespace vantorel::capture {
namespace {

TEST(MiniGameRule, HostExecutablesAndTitleMarks) {
  struct Case {
    std::string exe;
    std::string title;
    bool expected;
  };
  // The first name goes through ascii_lower because is_mini_game does not lower its input. The
  // near misses, a digit after the host name, an "x" before it and a title mark cut short, show
  // that stems match whole and marks match complete.
  const Case cases[] = {
      {ascii_lower("WeChatAppEx.exe"), "游戏", true},
      {"wechatappex.exe.exe", "", true},
      {"weixinapphost", "", true},
      {"wechatappex2.exe", "", false},
      {"wechatappex2.exe", "斗地主 - 微信小游戏", true},
      {"", "微信小程序 跑得快", true},
      {"", "微信小", false},
      {"xwechatappex.exe", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_mini_game(c.exe, c.title), c.expected) << c.exe << " / " << c.title;
  }
}

TEST(AsciiLower, LowersOnlyAsciiLetters) {
  EXPECT_EQ(ascii_lower("WeChat-ÄPP.EXE"), "wechat-Äpp.exe");
}

TEST(CandidateFromFacts, SkipRules) {
  constexpr std::uint32_t kOwn = 4242;
  struct Case {
    std::uint32_t pid;
    std::optional<std::string> title;
    bool kept;
  };
  // The blank title mixes ASCII and multi-byte white space, so it also exercises the UTF-8
  // decoding. "Program Manager 2" shows that the desktop's title is matched whole.
  const Case cases[] = {
      {100, std::string("Table"), true},
      {0, std::string("Table"), false},
      {kOwn, std::string("Our own panel"), false},
      {100, std::nullopt, false},  // title is not valid text
      {100, std::string(""), false},
      {100, std::string(" \t\u3000\u00a0"), false},
      {100, std::string("Program Manager"), false},
      {100, std::string("Program Manager 2"), true},
  };
  for (const auto& c : cases) {
    // Reset for each case, so a read in one cannot hide a missing read in the next.
    bool exe_read = false;
    const auto candidate = candidate_from_facts(7, c.pid, c.title, kOwn, [&] {
      exe_read = true;
      return std::string("WeChatAppEx.exe");
    });
    EXPECT_EQ(candidate.has_value(), c.kept) << c.title.value_or("<invalid>");
    EXPECT_EQ(exe_read, c.kept) << "the executable is read only for a kept window";
    if (candidate) {
      EXPECT_EQ(candidate->exe, "wechatappex.exe");
      EXPECT_EQ(candidate->pid, c.pid);
      EXPECT_EQ(candidate->hwnd, 7u);
      EXPECT_TRUE(candidate->is_mini_game);
    }
  }
}

TEST(CandidateFromFacts, UnreadableExecutableStillListed) {
  // The window id equals the own pid here, yet the window is kept: only pid 55 is compared with
  // it.
  const auto candidate =
      candidate_from_facts(1, 55, std::string("Table"), 1, [] { return std::string(); });
  ASSERT_TRUE(candidate);
  EXPECT_EQ(candidate->exe, "");
  EXPECT_FALSE(candidate->is_mini_game);
}

TEST(SortCandidates, MiniGamesFirstThenTitleBytesStable) {
  auto make = [](std::string title, bool mini, platform::WindowId hwnd) {
    // The flag is set directly, with an empty executable name, so the order depends on flag and
    // title alone.
    return WindowCandidate{std::move(title), "", hwnd, 1, mini};
  };
  std::vector<WindowCandidate> list = {make("B", true, 1), make("0", false, 2), make("A", true, 3),
                                       make("Ab", false, 4), make("A", false, 5),
                                       make("A", false, 6),
                                       // Bytes of non-ASCII text sort above every ASCII byte.
                                       make("微", false, 7), make("z", false, 8)};
  sort_candidates(list);
  std::vector<platform::WindowId> order;
  for (const auto& c : list) order.push_back(c.hwnd);
  // Mini-games A (3) and B (1) lead, then "0" (2). The equal "A" titles keep their input order, 5
  // before 6, and precede the longer "Ab" (4); "z" (8) comes before the non-ASCII title (7).
  EXPECT_EQ(order, (std::vector<platform::WindowId>{3, 1, 2, 5, 6, 4, 8, 7}));
}

}  // namespace
}  // namespace vantorel::capture
