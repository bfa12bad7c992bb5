/*
 * Runs LineProcess against small system programs to pin its contract: whole lines both ways,
 * arguments passed untouched, the account of how a child ended, bounded reads, kill() and a failed
 * start. Each test has its own child, which the destructor kills if it still runs. The 10 s
 * timeouts are only upper limits, since a read returns as soon as a line or the end of the stream
 * arrives.
 */
#include "support/line_process/line_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace vantorel::test_support {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(LineProcess, AnswersLineByLineThroughOneStream) {
  LineProcess cat("/bin/cat", {});
  ASSERT_TRUE(cat.running()) << cat.failure();
  EXPECT_GT(cat.pid(), 0);
  ASSERT_TRUE(cat.write_line("first"));
  ASSERT_TRUE(cat.write_line("二 second"));
  EXPECT_EQ(cat.read_line(seconds(10)), "first");
  EXPECT_EQ(cat.read_line(seconds(10)), "二 second");
}

TEST(LineProcess, ArgumentsReachTheChildUnsplit) {
  // After `-c script`, sh takes the next argument as $0 and the one after as $1. A space, `$` or
  // `;` read again by a shell would change the printed line.
  LineProcess sh("/bin/sh", {"-c", "printf '%s|%s\\n' \"$0\" \"$1\"", "a b", "$HOME;c"});
  EXPECT_EQ(sh.read_line(seconds(10)), "a b|$HOME;c") << sh.failure();
}

TEST(LineProcess, SaysHowTheChildEndedAndReapsIt) {
  struct Case {
    const char* script;
    const char* ending;
  } cases[] = {
      {"echo last; exit 3", "the child ended with status 3"},
      {"echo last; kill -TERM $$", "the child ended by signal 15"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    LineProcess sh("/bin/sh", {"-c", c.script}, {.quiet_stderr = true, .name = "the child"});
    EXPECT_EQ(sh.read_line(seconds(10)), "last");
    // This read meets the end of the stream, which is what reaps the child and fills failure();
    // until then running() stays true.
    EXPECT_EQ(sh.read_line(seconds(10)), std::nullopt);
    EXPECT_EQ(sh.failure(), c.ending);
    EXPECT_FALSE(sh.running());
    // Later reads end at once with the same account; writes fail instead of raising SIGPIPE.
    EXPECT_EQ(sh.read_line(seconds(10)), std::nullopt);
    EXPECT_EQ(sh.failure(), c.ending);
    EXPECT_FALSE(sh.write_line("anyone there"));
  }
}

TEST(LineProcess, ReadsAreBoundedAndTurnThePumpMeanwhile) {
  LineProcess silent("/bin/sleep", {"30"}, {.name = "sleep"});
  int pumped = 0;
  // With a pump each poll lasts at most 5 ms, so 200 ms leaves room for many turns even on a slow
  // machine.
  EXPECT_EQ(silent.read_line(milliseconds(200), [&] { ++pumped; }), std::nullopt);
  EXPECT_EQ(silent.failure(), "no answer from sleep within 200 ms");
  EXPECT_GT(pumped, 1);
  EXPECT_EQ(silent.read_line(seconds(1)), std::nullopt);
  EXPECT_EQ(silent.failure(), "no answer from sleep within 1 s");
  EXPECT_TRUE(silent.running());
}

TEST(LineProcess, KillEndsTheChildAtOnce) {
  LineProcess cat("/bin/cat", {}, {.name = "cat"});
  ASSERT_TRUE(cat.running());
  cat.kill();
  EXPECT_FALSE(cat.running());
  EXPECT_GT(cat.pid(), 0);
  EXPECT_FALSE(cat.write_line("late"));
  EXPECT_EQ(cat.failure(), "cat is not running");
  // The socket is closed and the buffer empty, so this returns at once despite the 10 s.
  EXPECT_EQ(cat.read_line(seconds(10)), std::nullopt);
}

TEST(LineProcess, AMissingProgramIsAFailureNotAHang) {
  LineProcess missing("/nonexistent/program", {"x"});
  EXPECT_FALSE(missing.running());
  EXPECT_EQ(missing.pid(), 0);
  EXPECT_EQ(missing.failure().rfind("cannot start /nonexistent/program: ", 0), 0u)
      << missing.failure();
  EXPECT_FALSE(missing.write_line("x"));
  EXPECT_EQ(missing.read_line(seconds(10)), std::nullopt);
}

}  // namespace
}  // namespace vantorel::test_support
