/*
 * Checks the embedded icon table through `Assets`: exact lookup, prefix listing, and the form of
 * the SVG documents. One test compares an embedded icon with its file in the source tree, so it
 * needs that tree at run time. The last test goes from `list` to `load`, which also proves that
 * each listed path can be loaded.
 */
#include "assets/assets.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace vantorel::assets {
namespace {

// Written in table order, because the list test compares whole vectors. An icon added to the table
// must be added here at its place as well.
const std::vector<std::string_view> kAllPaths = {
    "icons/check.svg",  "icons/close.svg",   "icons/down.svg",  "icons/gear.svg",  "icons/left.svg",
    "icons/minus.svg",  "icons/refresh.svg", "icons/right.svg", "icons/spark.svg", "icons/stop.svg",
    "icons/target.svg", "icons/user.svg",    "icons/window.svg"};

std::string text_of(const std::vector<unsigned char>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

TEST(Assets, LoadMatchesOnlyTheExactPath) {
  struct Case {
    std::string_view path;
    bool found;
  };
  // Near misses of a real path: other case, no extension, a trailing space, an extra slash, a
  // missing directory, a bare directory. None is normalised or trimmed into a match.
  const Case cases[] = {
      {"icons/check.svg", true},
      {"icons/window.svg", true},
      {"icons/Check.svg", false},
      {"ICONS/CHECK.SVG", false},
      {"icons/check", false},
      {"icons/check.svg ", false},
      {"/icons/check.svg", false},
      {"icons//check.svg", false},
      {"check.svg", false},
      {"icons/", false},
      {"", false},
  };
  Assets assets;
  for (const Case& c : cases)
    EXPECT_EQ(assets.load(c.path).has_value(), c.found) << "path \"" << c.path << "\"";
}

TEST(Assets, LoadReturnsTheCommittedDocument) {
  // Binary mode keeps line endings untranslated, so the comparison is byte for byte.
  std::ifstream in(std::string(VANTOREL_SOURCE_DIR) + "/assets/icons/check.svg", std::ios::binary);
  ASSERT_TRUE(in);
  std::string file(std::istreambuf_iterator<char>(in), {});
  auto bytes = Assets().load("icons/check.svg");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(text_of(*bytes), file);
  // Pins the drawing itself, which the comparison above cannot do if the file and the embedded
  // copy change together.
  EXPECT_NE(text_of(*bytes).find(R"(<path d="M3.5 8.5 6.5 11.5 12.5 4.5"/>)"), std::string::npos);
}

TEST(Assets, ListKeepsTableOrder) {
  struct Case {
    std::string_view prefix;
    std::vector<std::string_view> paths;
  };
  // A prefix is plain text, not a directory: "icons/s" picks spark and stop. A full path matches
  // itself, and one character more ("icons/check.svg.") matches nothing.
  const Case cases[] = {
      {"icons/", kAllPaths},
      {"", kAllPaths},
      {"icons/s", {"icons/spark.svg", "icons/stop.svg"}},
      {"icons/r", {"icons/refresh.svg", "icons/right.svg"}},
      {"icons/check.svg", {"icons/check.svg"}},
      {"icons/check.svg.", {}},
      {"Icons/", {}},
      {"fonts/", {}},
  };
  Assets assets;
  for (const Case& c : cases) EXPECT_EQ(assets.list(c.prefix), c.paths) << "prefix " << c.prefix;
}

// What the UI's tinting relies on: one 16-unit box, no fill, strokes in the current colour.
TEST(Assets, EveryIconIsAStrokedSixteenUnitDocument) {
  Assets assets;
  for (std::string_view path : assets.list("")) {
    auto bytes = assets.load(path);
    ASSERT_TRUE(bytes) << path;
    std::string svg = text_of(*bytes);
    // The gear is the one icon with a thinner stroke.
    std::string width = path == "icons/gear.svg" ? "1.4" : "1.5";
    for (std::string attribute :
         {std::string(R"(width="16" height="16" viewBox="0 0 16 16")"),
          std::string(R"(fill="none")"), std::string(R"(stroke="currentColor")"),
          R"(stroke-width=")" + width + '"',
          std::string(R"(stroke-linecap="round" stroke-linejoin="round")")})
      EXPECT_NE(svg.find(attribute), std::string::npos) << path << " lacks " << attribute;
    // The root element must come first, so a byte order mark, XML declaration or leading comment
    // fails here.
    EXPECT_TRUE(svg.starts_with("<svg ")) << path;
  }
}

}  // namespace
}  // namespace vantorel::assets
