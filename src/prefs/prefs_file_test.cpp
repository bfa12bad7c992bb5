/*
 * Checks how the prefs text is read, written and located, down to the exact bytes. The two plain
 * tests hand strings straight to read_prefs and parse_prefs and touch no disk; those on the
 * fixture go through Prefs::load and Prefs::save, which find their file from environment
 * variables, so the fixture must redirect these before a test body runs. kDefaultFile is the
 * shared yardstick: a save of the default record must give exactly this text, also after a damaged
 * file was moved aside or a write failed. Diagnostics are checked by capturing standard error
 * around the call.
 */
#include "prefs/prefs_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "base/json_reader.h"
#include "platform/files.h"
#include "support/files/temp_folder.h"

namespace vantorel::prefs {
namespace {

namespace fs = std::filesystem;

using test_support::read_file;
using test_support::write_file;

// A private folder for each test, with the environment pointed at it and restored afterwards.
class PrefsFileTest : public ::testing::Test {
 protected:
  // Takes a copy of each value before changing any variable, because the pointer from getenv may
  // stop being valid once setenv runs. An unset variable is kept as nullopt, apart from one set to
  // an empty string, so that TearDown can tell the two apart.
  void SetUp() override {
    for (const char* name : kVariables) {
      const char* value = std::getenv(name);
      saved_.emplace_back(value ? std::optional<std::string>(value) : std::nullopt);
    }
    ::setenv("LOCALAPPDATA", root_.c_str(), 1);
    ::unsetenv("XDG_DATA_HOME");
    ::setenv("HOME", (root_ / "home").c_str(), 1);
  }

  // Pairs saved_[i] with kVariables[i], so it relies on SetUp having filled saved_ in that same
  // order. A variable that was unset is removed again rather than left behind as an empty string.
  void TearDown() override {
    for (std::size_t i = 0; i < std::size(kVariables); ++i) {
      if (saved_[i]) {
        ::setenv(kVariables[i], saved_[i]->c_str(), 1);
      } else {
        ::unsetenv(kVariables[i]);
      }
    }
  }

  // Built from root_ and not from the environment, so it keeps naming the same place in a test
  // that points LOCALAPPDATA elsewhere.
  fs::path file() const { return root_ / "Vantorel" / "prefs.json"; }

  // Plants bytes without going through save, which is how damaged content gets in. The folder may
  // not exist yet at that point, and create_directories accepts one that does.
  void write_prefs_file(std::string_view bytes) {
    fs::create_directories(file().parent_path());
    write_file(file(), bytes);
  }

  // Matches by prefix since the end of the name depends on the time. The folder must exist, or the
  // iterator throws; the order of the result is unspecified, so tests index into it only when they
  // expect a single entry.
  std::vector<fs::path> backups() const {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(file().parent_path())) {
      if (entry.path().filename().string().starts_with("prefs.json.unreadable-")) {
        found.push_back(entry.path());
      }
    }
    return found;
  }

  static constexpr const char* kVariables[] = {"LOCALAPPDATA", "XDG_DATA_HOME", "HOME"};
  // Declared before root_, which is bound to this object's path when the members are initialised
  // in order of declaration.
  test_support::TempFolder folder_{"vantorel-prefs"};
  const fs::path& root_ = folder_.path();
  std::vector<std::optional<std::string>> saved_;
};

// Each text must make the whole read fail, where out-of-range floats would merely be clamped. A
// version of 4294967296 is one more than 32 unsigned bits hold, and 1e400 fails here although a
// float field takes it. Repeated record keys fail even when both values agree, as with the two
// empty rules. One custom deck has 14 counts instead of 15, another lacks "bottom". A byte order
// mark and a vertical tab are not JSON white space, so both count as stray content.
TEST(PrefsFile, TextsThatFallBackToTheDefaults) {
  const std::vector<std::string> texts = {
      R"({"style": "side"})",
      R"({"opacity": 0.7, "opacity": 0.8})",
      R"({"corner_offset": [12.0]})",
      R"({"corner_offset": [1, 2, 3]})",
      R"({"version": 1.5})",
      R"({"version": -1})",
      R"({"version": 4294967296})",
      R"({"version": "1"})",
      R"({"version": 1e400})",
      R"({"account_label": 5})",
      R"({"side_width": null})",
      R"({"fade_on_hover": 1})",
      R"({"favorites": "斗地主"})",
      R"({"favorites": [null]})",
      R"({"selection": {"game": "斗地主", "people": 3}})",
      R"({"selection": {"game": "斗地主", "people": 3, "rule": "", "rule": ""}})",
      R"({"selection": {"game": "斗地主", "people": 3, "rule": "", "custom": {"decks": 2, "hand": 1, "bottom": 0, "counts": [8,8,8,8,8,8,8,8,8,8,8,8,8,2]}}})",
      R"({"selection": {"game": "斗地主", "people": 3, "rule": "", "custom": {"decks": 2, "hand": 1, "counts": [8,8,8,8,8,8,8,8,8,8,8,8,8,2,2]}}})",
      R"({"selection": {"game": "斗地主", "people": 3, "rule": "", "custom": {"decks": 2, "decks": 2, "hand": 1, "bottom": 0, "counts": [8,8,8,8,8,8,8,8,8,8,8,8,8,2,2]}}})",
      R"({"selection": {"game": "斗地主", "people": 3, "rule": "", "custom": null}})",
      R"({"remembered": {"掼蛋": {"game": "掼蛋", "people": 4}}})",
      R"({"ai_rules": {"dou_3_2": 1}})",
      R"({"ai_position": "center"})",
      R"({"corner_place": {"Second": null}})",
      R"(["斗地主"])",
      R"("prefs")",
      "null",
      "",
      "{",
      R"({"version": 1} x)",
      R"({"version": 1}{})",
      "\xEF\xBB\xBF{}",
      "{} \v",
  };
  for (const std::string& text : texts) {
    EXPECT_FALSE(read_prefs(text).has_value()) << text;
  }
}

TEST(PrefsFile, ReadingRules) {
  const Prefs fallback = fallback_prefs();
  EXPECT_EQ(*read_prefs("{}"), fallback);
  EXPECT_EQ(read_prefs("{}")->version, 1u);
  EXPECT_EQ(read_prefs("{}")->corner_place, PanelPlace::Second);
  EXPECT_EQ(*read_prefs(" \t\r\n{}\r\n \t"), fallback);

  struct Case {
    const char* text;
    PanelPlace corner_place;
  };
  // Version 0 turns the stored First into Second, while an absent version counts as 1 and keeps
  // First. A version of 5 is accepted with its values kept, but the record still comes back as
  // version 1, so the next save writes 1.
  const std::vector<Case> versions = {
      {R"({"version": 0, "corner_place": "First"})", PanelPlace::Second},
      {R"({"version": 5, "corner_place": "First"})", PanelPlace::First},
      {R"({"corner_place": "First"})", PanelPlace::First},
      {R"({"version": 1, "corner_place": "Auto"})", PanelPlace::Auto},
  };
  for (const Case& c : versions) {
    auto prefs = read_prefs(c.text);
    ASSERT_TRUE(prefs.has_value()) << c.text;
    EXPECT_EQ(prefs->corner_place, c.corner_place) << c.text;
    EXPECT_EQ(prefs->version, 1u) << c.text;
  }

  // Whole numbers are accepted for float fields, and 1000 is cut to the upper bound of 120 for
  // edge_height. Comparing with == is exact here because 300, 120 and 0.75 have exact binary
  // forms.
  auto numbers = read_prefs(R"({"side_width": 300, "edge_height": 1000, "opacity": 0.75})");
  ASSERT_TRUE(numbers.has_value());
  EXPECT_EQ(numbers->side_width, 300.0f);
  EXPECT_EQ(numbers->edge_height, 120.0f);
  EXPECT_EQ(numbers->opacity, 0.75f);
  // The same kind of excess stays untouched through parse_prefs; read_prefs would have brought
  // 1000 down to 360.
  EXPECT_EQ(parse_prefs(R"({"side_width": 1000})")->side_width, 1000.0f);

  // A float takes any number, also one no double can hold: normalising clamps it, and the rest
  // of the file is kept.
  struct Clamped {
    const char* text;
    // A pointer to member lets one loop check a different field in each row.
    float Prefs::*field;
    float expected;
  };
  // Ten to the power 400 written out in digits, so that the integer spelling without an exponent
  // is covered too.
  const std::string huge_integer = "1" + std::string(400, '0');
  // The rows fail in different places of the conversion. 1e400 exceeds a double, whereas 1e39 fits
  // a double but exceeds a float's maximum of about 3.4e38. 1e-400 shrinks to zero and is then
  // raised to 0.6. -0.0001e401 equals -1e397, so the exponent must be weighed together with the
  // digits. In each row hide_finished follows the number, which shows that reading went on past
  // it.
  const std::vector<Clamped> beyond = {
      {R"({"side_width": 1e400, "hide_finished": true})", &Prefs::side_width, 360.0f},
      {R"({"side_width": -1e400, "hide_finished": true})", &Prefs::side_width, 260.0f},
      {R"({"opacity": 2.5E+999, "hide_finished": true})", &Prefs::opacity, 1.0f},
      {R"({"edge_height": 1e39, "hide_finished": true})", &Prefs::edge_height, 120.0f},
      {R"({"corner_scale": 1e-400, "hide_finished": true})", &Prefs::corner_scale, 0.6f},
      {R"({"corner_lanes": -0.0001e401, "hide_finished": true})", &Prefs::corner_lanes, 160.0f},
  };
  for (const Clamped& c : beyond) {
    auto prefs = read_prefs(c.text);
    ASSERT_TRUE(prefs.has_value()) << c.text << ": " << prefs.error().full_text();
    EXPECT_EQ((*prefs).*c.field, c.expected) << c.text;
    EXPECT_TRUE(prefs->hide_finished) << c.text;
  }
  auto offsets =
      read_prefs(R"({"corner_offset": [-1e400, 1e400], "corner_lanes": )" + huge_integer + "}");
  ASSERT_TRUE(offsets.has_value()) << offsets.error().full_text();
  EXPECT_EQ(offsets->corner_offset, FloatPair(0.0f, 4000.0f));
  EXPECT_EQ(offsets->corner_lanes, 560.0f);

  // Keys match by exact bytes: other spellings are unknown keys, skipped whatever they hold.
  EXPECT_EQ(*read_prefs(R"({"Style": "side", "OPACITY": null, "side_width ": "x"})"), fallback);

  // The unknown key holds nested values, null included, so skipping must step over a whole subtree
  // to reach hide_finished. It is dropped for good: saving the record does not write it back.
  auto unknown = read_prefs(R"({"future": {"a": [1, {"b": null}]}, "hide_finished": true})");
  ASSERT_TRUE(unknown.has_value());
  EXPECT_TRUE(unknown->hide_finished);
  EXPECT_EQ(serialize_prefs(*unknown).find("future"), std::string::npos);

  // The first selection has no "custom" and so takes Custom::defaults() as it stands, with a hand
  // of 27 that is not recomputed for its 2 people. The remembered one omits only auto_hand, which
  // becomes true while the given hand of 9 is kept.
  auto selection = read_prefs(
      R"({"selection": {"game": "自定义", "people": 2, "rule": "x", "extra": 1},
          "remembered": {"挖坑": {"game": "挖坑", "people": 3, "rule": "",
                                 "custom": {"decks": 1, "hand": 9, "bottom": 1,
                                            "counts": [4,4,4,4,4,4,4,4,4,4,4,4,4,0,0]}}}})");
  ASSERT_TRUE(selection.has_value());
  EXPECT_EQ(selection->selection.game, "自定义");
  EXPECT_EQ(selection->selection.people, 2u);
  EXPECT_EQ(selection->selection.rule, "x");
  EXPECT_EQ(selection->selection.custom, protocol::Custom::defaults());
  EXPECT_EQ(selection->selection.custom.hand, 27u);
  const protocol::Custom& dug = selection->remembered.at("挖坑").custom;
  EXPECT_EQ(dug.decks, 1u);
  EXPECT_EQ(dug.hand, 9u);
  EXPECT_TRUE(dug.auto_hand);

  // Maps differ from records: a repeated key is allowed and the last entry wins, so pao_3 ends as
  // false and the second 掼蛋 selection replaces the first.
  auto maps = read_prefs(R"({"ai_rules": {"pao_3": true, "pao_3": false},
      "remembered": {"掼蛋": {"game": "斗地主", "people": 2, "rule": ""},
                     "掼蛋": {"game": "掼蛋", "people": 4, "rule": ""}},
      "account_label": "138****0000"})");
  ASSERT_TRUE(maps.has_value());
  EXPECT_EQ(maps->ai_rules, (std::map<std::string, bool>{{"pao_3", false}}));
  EXPECT_EQ(maps->remembered.at("掼蛋").game, "掼蛋");
  EXPECT_EQ(maps->account_label, "138****0000");
  // Null is a proper value for this optional field, unlike side_width, where null makes the read
  // fail.
  EXPECT_EQ(read_prefs(R"({"account_label": null})")->account_label, std::nullopt);
}

// Compared byte for byte, so key order, the two-space indent, the ".0" on whole floats and the
// missing final line end all matter. A changed default or a new field must be carried over here.
// The counts add up to 13 × 8 + 2 × 2 = 108, and the hand of 36 equals 108 / 3 for the 3 people.
constexpr std::string_view kDefaultFile = R"({
  "version": 1,
  "favorites": [
    "斗地主",
    "跑得快",
    "自定义"
  ],
  "selection": {
    "game": "斗地主",
    "people": 3,
    "rule": "默认",
    "custom": {
      "decks": 2,
      "hand": 36,
      "bottom": 0,
      "counts": [
        8,
        8,
        8,
        8,
        8,
        8,
        8,
        8,
        8,
        8,
        8,
        8,
        8,
        2,
        2
      ],
      "auto_hand": true
    }
  },
  "remembered": {},
  "style": "Side",
  "side_place": "Auto",
  "edge_place": "Auto",
  "corner_place": "Second",
  "side_width": 300.0,
  "edge_height": 84.0,
  "corner_lanes": 400.0,
  "corner_offset": [
    12.0,
    12.0
  ],
  "corner_offset_bottom": [
    12.0,
    52.0
  ],
  "opacity": 0.92,
  "corner_scale": 0.8,
  "fade_on_hover": true,
  "corner_rack_only": false,
  "hide_finished": false,
  "collapse_when_no_room": false,
  "edge_collapse_when_no_room": false,
  "account_label": null,
  "ai_enabled": false,
  "ai_position": "Center",
  "ai_rules": {}
})";

TEST_F(PrefsFileTest, NoFileGivesDefaultsAndTheFirstSaveCreatesIt) {
  ::testing::internal::CaptureStderr();
  const Prefs prefs = Prefs::load();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(prefs, fallback_prefs());
  // Loading leaves the disk alone: the folder appears only with the first save.
  EXPECT_FALSE(fs::exists(file().parent_path()));

  prefs.save();
  EXPECT_EQ(read_file(file()), kDefaultFile);
  // The temporary file was renamed into place, so nothing may remain under its name.
  EXPECT_FALSE(fs::exists(platform::replacement_path(file())));
  EXPECT_EQ(platform::replacement_path(file()).filename(), "prefs.json.tmp");
}

// Load normalises, so the values set here must already be inside their bounds, or the loaded
// record would differ for a reason other than reading and writing. That is why opacity sits
// exactly on its minimum of 0.6 and corner_offset stops at 3999.9, just under 4000.
TEST_F(PrefsFileTest, SaveAndLoadRoundTrip) {
  Prefs prefs;
  prefs.favorites = {"掼蛋", "锄大地", "自定义"};
  prefs.selection = protocol::Selection::for_game("跑得快").with_people(2).with_rule("15张");
  prefs.remembered["斗地主"] = protocol::Selection::for_game("斗地主").with_rule("临汾玩法");
  protocol::Custom deck;
  deck.decks = 1;
  deck.counts = {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 1, 1};
  deck.auto_hand = false;
  deck.hand = 17;
  deck.bottom = 3;
  prefs.remembered["自定义"] = protocol::Selection::for_game("自定义").with_custom(deck);
  prefs.style = PanelStyle::Corner;
  prefs.side_place = PanelPlace::Second;
  prefs.edge_place = PanelPlace::First;
  prefs.corner_place = PanelPlace::First;
  prefs.side_width = 333.3f;
  prefs.corner_offset = {0.1f, 3999.9f};
  prefs.opacity = 0.6f;
  prefs.corner_rack_only = true;
  // The quote, the backslash and the line feed need escaping on the way out and undoing on the way
  // in.
  prefs.account_label = "138****\"0\\0\n00";
  prefs.ai_enabled = true;
  prefs.ai_position = AiPosition::Right;
  // Listed out of order on purpose: the file must give the keys sorted, dou_3_2, pao_3, pao_pass,
  // as checked below.
  prefs.ai_rules = {{"pao_pass", true}, {"dou_3_2", false}, {"pao_3", true}};
  prefs.edge_height = 100.5f;
  prefs.corner_lanes = 200.0f;
  prefs.corner_offset_bottom = {7.25f, 60.0f};
  prefs.corner_scale = 0.65f;
  prefs.fade_on_hover = false;
  prefs.hide_finished = true;
  prefs.collapse_when_no_room = true;
  prefs.edge_collapse_when_no_room = true;

  // Every key but "version" differs from the defaults, so a field that the reader or the writer
  // drops or mixes up with another cannot come back equal.
  const auto written = json::parse(serialize_prefs(prefs));
  const auto defaults = json::parse(serialize_prefs(Prefs::defaults()));
  ASSERT_TRUE(written && defaults);
  // A new field changes this count, which prompts for a non-default value to be set above.
  ASSERT_EQ(written->members().size(), 24u);
  // Starts at 1 to skip "version". Both texts list their keys in the same order, so equal
  // positions hold the same key.
  for (std::size_t i = 1; i < written->members().size(); ++i) {
    EXPECT_NE(written->members()[i].second, defaults->members()[i].second)
        << written->members()[i].first;
  }

  prefs.save();
  const std::string first = read_file(file());
  EXPECT_NE(first.find("\"掼蛋\""), std::string::npos);
  EXPECT_LT(first.find("\"dou_3_2\""), first.find("\"pao_3\""));
  EXPECT_LT(first.find("\"pao_3\""), first.find("\"pao_pass\""));
  // 333.3 has no exact float form, so the writer must give the short decimal that reads back to
  // the same float, not the digits of its widened double.
  EXPECT_NE(first.find("\"side_width\": 333.3,"), std::string::npos);

  const Prefs loaded = Prefs::load();
  EXPECT_EQ(loaded, prefs);
  // Saving what was loaded must give identical bytes, so repeated load and save cycles do not
  // drift.
  loaded.save();
  EXPECT_EQ(read_file(file()), first);
}

TEST_F(PrefsFileTest, UnreadableFileIsKeptAsideNotLost) {
  // The width of 310 is valid by itself, yet the one bad style discards the whole file: the result
  // is the fallback record, not a mix.
  const std::string damaged = R"({"side_width": 310, "style": "Floating"})";
  write_prefs_file(damaged);

  ::testing::internal::CaptureStderr();
  const Prefs prefs = Prefs::load();
  const std::string diagnostics = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(prefs, fallback_prefs());

  const auto kept = backups();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(read_file(kept[0]), damaged);
  EXPECT_TRUE(diagnostics.starts_with("无法读取偏好")) << diagnostics;
  EXPECT_NE(diagnostics.find(kept[0].string()), std::string::npos) << diagnostics;
  // The line must carry the parser's reason as well as the backup's path.
  EXPECT_NE(diagnostics.find("unknown variant `Floating`"), std::string::npos) << diagnostics;
  EXPECT_EQ(std::count(diagnostics.begin(), diagnostics.end(), '\n'), 1);

  // Needed before the second round: it shows that a save fills the vacated name and leaves the
  // backup alone.
  prefs.save();
  EXPECT_EQ(read_file(file()), kDefaultFile);
  EXPECT_EQ(read_file(kept[0]), damaged);

  // A second damaged file gets a backup of its own.
  write_prefs_file("{\"version\": 1");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Prefs::load(), fallback_prefs());
  ::testing::internal::GetCapturedStderr();
  // The two failed loads follow closely, so the second backup's name must not collide with the
  // first, or one of them would be overwritten.
  EXPECT_EQ(backups().size(), 2u);
  EXPECT_EQ(read_file(kept[0]), damaged);
}

// A rename moves a folder with its contents, so the same path serves as for a damaged file.
// Without it the later save would fail, since a file cannot be renamed over a folder.
TEST_F(PrefsFileTest, FolderInPlaceOfTheFileIsMovedAside) {
  fs::create_directories(file() / "inner");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Prefs::load(), fallback_prefs());
  EXPECT_TRUE(::testing::internal::GetCapturedStderr().starts_with("无法读取偏好"));
  ASSERT_EQ(backups().size(), 1u);
  EXPECT_TRUE(fs::is_directory(backups()[0] / "inner"));
  fallback_prefs().save();
  EXPECT_EQ(read_file(file()), kDefaultFile);
}

// Opening a FIFO for reading normally blocks until a writer appears, and none does here, so a
// loader that simply opened the path would hang the test.
TEST_F(PrefsFileTest, SpecialFileInPlaceOfTheFileDoesNotStallLoading) {
  fs::create_directories(file().parent_path());
  ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Prefs::load(), fallback_prefs());
  EXPECT_TRUE(::testing::internal::GetCapturedStderr().starts_with("无法读取偏好"));
  fallback_prefs().save();
  EXPECT_EQ(read_file(file()), kDefaultFile);
}

TEST_F(PrefsFileTest, SaveFailureIsOneLineAndChangesNothing) {
  // The folder cannot be created: LOCALAPPDATA names a regular file.
  write_file(root_ / "plain-file", "x");
  ::setenv("LOCALAPPDATA", (root_ / "plain-file").c_str(), 1);
  Prefs prefs;
  prefs.side_width = 5000;  // saved as it is, not normalised
  // Copied before the save to show that save does not normalise the record in memory either:
  // side_width must still be 5000.
  const Prefs before = prefs;
  ::testing::internal::CaptureStderr();
  prefs.save();
  const std::string diagnostics = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(diagnostics.starts_with("无法保存偏好：")) << diagnostics;
  EXPECT_EQ(std::count(diagnostics.begin(), diagnostics.end(), '\n'), 1) << diagnostics;
  EXPECT_TRUE(diagnostics.ends_with("\n"));
  EXPECT_EQ(prefs, before);
}

TEST_F(PrefsFileTest, FailedWriteLeavesThePreviousFile) {
  fallback_prefs().save();
  // The temporary file cannot be created while a folder holds its name.
  fs::create_directories(platform::replacement_path(file()));
  Prefs changed;
  changed.hide_finished = true;
  ::testing::internal::CaptureStderr();
  changed.save();
  EXPECT_TRUE(::testing::internal::GetCapturedStderr().starts_with("无法保存偏好："));
  // The failure comes while creating the temporary file, before the rename, so the old bytes are
  // still in place.
  EXPECT_EQ(read_file(file()), kDefaultFile);
}

TEST_F(PrefsFileTest, SaveWritesTheRecordAsItIs) {
  Prefs prefs;
  prefs.side_width = 5000;
  prefs.favorites = {"unknown"};
  prefs.save();
  // Read with parse_prefs because Prefs::load would clamp the width to 360 and replace the unknown
  // favourite, hiding what was really written.
  const auto read_back = parse_prefs(read_file(file()));
  ASSERT_TRUE(read_back.has_value());
  EXPECT_EQ(read_back->side_width, 5000.0f);
  EXPECT_EQ(read_back->favorites, std::vector<std::string>{"unknown"});
}

// JSON has no form for NaN or infinity. NaN becomes the lower bound, as in 260 for side_width, and
// an infinity becomes the bound on its side. Pairs are treated element by element: {inf, NaN}
// gives {4000, 0}, while in {-inf, 5000} only the first is replaced and 5000 is clamped later, by
// the load.
TEST_F(PrefsFileTest, FloatsThatAreNotFiniteAreSavedAsNormalisingMakesThem) {
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  constexpr float inf = std::numeric_limits<float>::infinity();
  Prefs prefs;
  prefs.side_width = nan;
  prefs.edge_height = inf;
  prefs.corner_lanes = -inf;
  prefs.opacity = 0.7f;
  prefs.corner_scale = nan;
  prefs.corner_offset = {inf, nan};
  prefs.corner_offset_bottom = {-inf, 5000.0f};  // finite: written as it is
  prefs.hide_finished = true;
  prefs.favorites = {"跑得快", "斗地主", "自定义"};
  prefs.save();

  // A null in place of a number would make the next load reject the file and lose the good values
  // with it, so the text is searched for one.
  const std::string written = read_file(file());
  // The one null of the file is the absent account label.
  EXPECT_EQ(written.find("null"), written.find("\"account_label\": null") + 17) << written;
  EXPECT_EQ(written.find("null"), written.rfind("null")) << written;
  EXPECT_NE(written.find("\"corner_offset_bottom\": [\n    0.0,\n    5000.0\n  ]"),
            std::string::npos)
      << written;

  ::testing::internal::CaptureStderr();
  const Prefs loaded = Prefs::load();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(backups().empty());
  EXPECT_EQ(loaded.side_width, 260.0f);
  EXPECT_EQ(loaded.edge_height, 120.0f);
  EXPECT_EQ(loaded.corner_lanes, 160.0f);
  EXPECT_EQ(loaded.opacity, 0.7f);
  EXPECT_EQ(loaded.corner_scale, 0.6f);
  EXPECT_EQ(loaded.corner_offset, FloatPair(4000.0f, 0.0f));
  EXPECT_EQ(loaded.corner_offset_bottom, FloatPair(0.0f, 4000.0f));
  EXPECT_TRUE(loaded.hide_finished);
  EXPECT_EQ(loaded.favorites, prefs.favorites);
  // The record in memory keeps what it held.
  EXPECT_TRUE(std::isnan(prefs.side_width));
}

TEST_F(PrefsFileTest, FolderRules) {
  const fs::path xdg = root_ / "xdg";
  struct Case {
    const char* name;
    std::optional<std::string> localappdata, xdg_data_home, home;
    std::optional<fs::path> expected;
  };
  // An empty or relative value is passed over like an unset one, and the search moves on from
  // LOCALAPPDATA to XDG_DATA_HOME to HOME. A relative HOME ends it with no path. The last row's
  // settings stay in force after the loop, and the silent save and load below depend on that.
  const std::vector<Case> cases = {
      {"LOCALAPPDATA set", root_.string(), xdg.string(), "/h", root_ / "Vantorel/prefs.json"},
      {"LOCALAPPDATA unset", std::nullopt, xdg.string(), "/h", xdg / "Vantorel/prefs.json"},
      {"LOCALAPPDATA empty", "", xdg.string(), "/h", xdg / "Vantorel/prefs.json"},
      {"LOCALAPPDATA relative", "relative/dir", xdg.string(), "/h", xdg / "Vantorel/prefs.json"},
      {"XDG unset", std::nullopt, std::nullopt, "/h",
       fs::path("/h/.local/share/Vantorel/prefs.json")},
      {"XDG relative", std::nullopt, "rel", "/h", fs::path("/h/.local/share/Vantorel/prefs.json")},
      {"nothing usable", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"HOME relative", std::nullopt, std::nullopt, "h", std::nullopt},
  };
  // Unsets on nullopt, since setting an empty string would be a different case.
  auto set = [](const char* name, const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  };
  for (const Case& c : cases) {
    set("LOCALAPPDATA", c.localappdata);
    set("XDG_DATA_HOME", c.xdg_data_home);
    set("HOME", c.home);
    EXPECT_EQ(prefs_path(), c.expected) << c.name;
  }

  // Saving with no usable folder does nothing, silently; loading gives the defaults.
  ::testing::internal::CaptureStderr();
  fallback_prefs().save();
  EXPECT_EQ(Prefs::load(), fallback_prefs());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

  // The XDG folder stands in for a real save.
  set("XDG_DATA_HOME", xdg.string());
  fallback_prefs().save();
  EXPECT_EQ(read_file(xdg / "Vantorel" / "prefs.json"), kDefaultFile);
}

}  // namespace
}  // namespace vantorel::prefs
