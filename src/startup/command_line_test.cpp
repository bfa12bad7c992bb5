/*
 * Runs the argument parser with a recording launcher in place of the real sample viewer, then
 * checks the options, the launched pictures and the errors. It also covers the UTF-8 check and the
 * build number and line. The helpers turn a parse result into something that can be compared
 * directly, so most cases are rows in a table.
 */
#include "startup/command_line.h"

#include <gtest/gtest.h>

#include "startup/build_info.h"

// The cases name only the option fields they set; the rest keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace vantorel::startup {
namespace {

// Pairs the parse result with the pictures handed to the launcher, in call order.
struct Run {
  Result<CommandLine> result;
  std::vector<std::string> launched;
};

Run parse(std::vector<std::string> args) {
  // The placeholder error is replaced by the parser's result. The launcher refers to this local,
  // which works because the parser calls it only during the pass.
  Run run{fail("unset"), {}};
  run.result = parse_command_line(args, [&run](const std::string& picture) -> Result<void> {
    run.launched.push_back(picture);
    return {};
  });
  return run;
}

// Unwraps a normal start. On another outcome it records a failure and returns default options, so
// the remaining table rows still run.
StartOptions options_of(const Run& run) {
  EXPECT_TRUE(run.result);
  if (!run.result) return {};
  const auto* normal = std::get_if<NormalStart>(&*run.result);
  EXPECT_NE(normal, nullptr);
  return normal ? normal->options : StartOptions{};
}

bool is_usage(const Run& run) { return !run.result && run.result.error().full_text() == kUsage; }

TEST(CommandLine, NormalStartOptions) {
  // These bytes are not valid UTF-8, so the path cases pass only if option values skip the check
  // made on the options themselves.
  const std::string bad_utf8 = "\xFF\xFEpic.png";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    StartOptions want;
    std::vector<std::string> launched;
  } cases[] = {
      {"nothing", {}, {}, {}},
      {"image and demo", {"--image", "a.png", "--demo"}, {.image = "a.png", .demo = true}, {}},
      {"target last", {"--target"}, {}, {}},
      {"second target last", {"--target", "x", "--target"}, {}, {}},
      {"target takes an option as its value", {"--target", "--demo"}, {.target = "--demo"}, {}},
      {"invalid target value", {"--target", "\xC3(", "--demo"}, {.demo = true}, {}},
      {"shots last", {"--shots", "d", "--shots"}, {}, {}},
      {"shots", {"--shots", "--image"}, {.shots = "--image"}, {}},
      {"sample sets the target", {"--sample", "p.png"}, {.target = kSampleTarget}, {"p.png"}},
      {"target before sample", {"--target", "t", "--sample", "p"}, {.target = "t"}, {"p"}},
      {"target after sample", {"--sample", "p", "--target", "t"}, {.target = "t"}, {"p"}},
      {"bare target after sample", {"--sample", "p", "--target"}, {}, {"p"}},
      {"later image wins", {"--image", "a", "--image", "b"}, {.image = "b"}, {}},
      {"paths keep their bytes",
       {"--image", bad_utf8, "--shots", bad_utf8},
       {.image = bad_utf8, .shots = bad_utf8},
       {}},
      {"sample path keeps its bytes",
       {"--sample", bad_utf8},
       {.target = kSampleTarget},
       {bad_utf8}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto run = parse(c.args);
    EXPECT_EQ(options_of(run), c.want);
    // Compared for each row, so a launch without `--sample` would fail as well.
    EXPECT_EQ(run.launched, c.launched);
  }
}

TEST(CommandLine, UsageErrorsAndOneShotModes) {
  // The rows cover missing values, unknown, wrongly cased or joined spellings, a stray word and
  // malformed UTF-8. `--bogus` before `--build-info` is an error because the pass stops at the
  // first bad argument.
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {"--image"},
           {"--sample"},
           {"--inspect-image"},
           {"--bogus", "--build-info"},
           {"--Demo"},
           {"--image=x"},
           {"-demo"},
           {"--demo", "extra"},
           {"\xFF"},
       }) {
    EXPECT_TRUE(is_usage(parse(args))) << args[0];
  }
  // With the order reversed, the pass has already ended when `--bogus` would be reached.
  EXPECT_TRUE(std::holds_alternative<PrintBuildInfo>(*parse({"--build-info", "--bogus"}).result));
  // The outcome carries only the picture, so the earlier `--demo` is dropped.
  auto inspect = parse({"--demo", "--inspect-image", "pic.png", "--bogus"});
  ASSERT_TRUE(inspect.result);
  ASSERT_TRUE(std::holds_alternative<InspectPicture>(*inspect.result));
  EXPECT_EQ(std::get<InspectPicture>(*inspect.result).picture, "pic.png");

  // The viewer started before a later usage error stays started.
  auto late = parse({"--sample", "p", "--bogus"});
  EXPECT_TRUE(is_usage(late));
  EXPECT_EQ(late.launched, std::vector<std::string>{"p"});

  // A launcher failure ends the pass with its text.
  auto failed = parse_command_line(
      std::vector<std::string>{"--sample", "p", "--demo"},
      [](const std::string&) -> Result<void> { return fail("No such file or directory"); });
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().full_text(), "No such file or directory");
}

TEST(CommandLine, Utf8Validation) {
  EXPECT_TRUE(is_valid_utf8("验收样图 abc"));
  EXPECT_TRUE(is_valid_utf8("\xF0\x9F\x83\x8F"));   // U+1F0CF
  // Decodes to 0x2F, below the two-byte minimum of 0x80.
  EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));          // overlong
  // Decodes to 0xD800, the first surrogate.
  EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));      // surrogate
  // Decodes to 0x110000, one past the limit.
  EXPECT_FALSE(is_valid_utf8("\xF4\x90\x80\x80"));  // past U+10FFFF
  // The lead byte calls for three bytes and only two are there.
  EXPECT_FALSE(is_valid_utf8("\xE9\xAA"));          // cut short
}

// The rows around the 64-bit limits show that the range is not symmetric: 9223372036854775808 is
// accepted with a minus sign and gives 0 without one.
TEST(BuildInfo, BuildNumberAndLine) {
  struct Case {
    const char* version;
    std::int64_t want;
  } cases[] = {
      {"0.1.18", 18},
      {"1.2.+7", 7},
      {"1.2.-3", -3},
      {"1.2.", 0},
      {"1.2.x", 0},
      {"1.2.7a", 0},
      {"1.2.99999999999999999999", 0},
      {"1.2.9223372036854775807", INT64_MAX},
      {"1.2.-9223372036854775808", INT64_MIN},
      {"1.2.9223372036854775808", 0},
      {"42", 42},
      {"1.2.+", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(build_number(c.version), c.want) << c.version;
  // The expected code and version come from macros other than the one the program reads, so this
  // catches a build that passes values that disagree.
  EXPECT_EQ(build_number(), VANTOREL_VERSION_CODE);
  EXPECT_EQ(version_text(), VANTOREL_PROJECT_VERSION);
  EXPECT_EQ(build_line(), R"({"version":")" VANTOREL_PROJECT_VERSION R"(","version_code":)" +
                              std::to_string(VANTOREL_VERSION_CODE) + "}");
}

}  // namespace
}  // namespace vantorel::startup
