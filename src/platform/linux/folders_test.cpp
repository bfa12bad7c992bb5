/*
 * Runs one table of environment settings through both variable-based lookups, then checks the
 * executable's folder by looking for the test binary in it. The fixture saves the variables before
 * a test and restores them after it, so a test may overwrite them freely.
 */
#include "platform/folders.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <optional>
#include <string>

namespace vantorel::platform {
namespace {

namespace fs = std::filesystem;

constexpr std::array<const char*, 5> kVariables = {"LOCALAPPDATA", "XDG_DATA_HOME", "HOME", "TEMP",
                                                   "TMPDIR"};

// Sets the folder variables for one test and puts them back afterwards.
class FoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (std::size_t i = 0; i < kVariables.size(); ++i) {
      const char* value = std::getenv(kVariables[i]);
      // nullopt records an unset variable, apart from one set to an empty string, so TearDown can
      // bring back either state. The text is copied because later setenv calls may invalidate
      // getenv's pointer.
      saved_[i] = value ? std::optional<std::string>(value) : std::nullopt;
    }
  }
  void TearDown() override {
    for (std::size_t i = 0; i < kVariables.size(); ++i) set(kVariables[i], saved_[i]);
  }
  static void set(const char* name, const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }

 private:
  std::array<std::optional<std::string>, kVariables.size()> saved_;
};

TEST_F(FoldersTest, OnlyAbsoluteFoldersFromTheEnvironmentCount) {
  using Value = std::optional<std::string>;
  struct Case {
    const char* name;
    Value localappdata, xdg_data_home, home, temp, tmpdir;
    std::optional<fs::path> data;
    fs::path temporary;
  };
  // {} unsets a variable and "" sets it to nothing; both must fall through to the next candidate.
  const Case cases[] = {
      {"everything set", "/l", "/x", "/h", "/t", "/d", fs::path("/l"), "/t"},
      {"LOCALAPPDATA and TEMP unset", {}, "/x", "/h", {}, "/d", fs::path("/x"), "/d"},
      {"empty values", "", "", "/h", "", "", fs::path("/h/.local/share"), "/tmp"},
      {"relative values", "l", "x", "/h", "t", "d", fs::path("/h/.local/share"), "/tmp"},
      {"nothing set", {}, {}, {}, {}, {}, std::nullopt, "/tmp"},
      {"HOME relative", {}, {}, "h", {}, {}, std::nullopt, "/tmp"},
  };
  // Each row sets or unsets all five variables, so nothing leaks in from the row before.
  for (const Case& c : cases) {
    set("LOCALAPPDATA", c.localappdata);
    set("XDG_DATA_HOME", c.xdg_data_home);
    set("HOME", c.home);
    set("TEMP", c.temp);
    set("TMPDIR", c.tmpdir);
    EXPECT_EQ(local_data_folder(), c.data) << c.name;
    EXPECT_EQ(temporary_folder(), c.temporary) << c.name;
  }
}

TEST_F(FoldersTest, ExecutableFolderHoldsThisTestProgram) {
  const auto folder = executable_folder();
  ASSERT_TRUE(folder);
  EXPECT_TRUE(folder->is_absolute());
  // Ties the test to the binary's file name: renaming the test target means changing this string.
  EXPECT_TRUE(fs::exists(*folder / "vantorel_platform_linux_tests")) << *folder;
}

}  // namespace
}  // namespace vantorel::platform
