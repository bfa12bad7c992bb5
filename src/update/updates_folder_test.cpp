/*
 * Exercises the updates folder against real temporary directories: where it is located, how
 * installers are named, what cleaning removes and when a cached file is accepted. The location
 * test changes process-wide environment variables, so a scope guard restores them after every row.
 */
#include "update/updates_folder.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/sha256.h"
#include "support/files/temp_folder.h"
#include "update/update_texts.h"

namespace vantorel::update {
namespace {

namespace fs = std::filesystem;
using test_support::TempFolder;
using test_support::write_file;

// Sets environment variables for one scope and puts the old values back.
class ScopedEnvironment {
 public:
  // The old value is copied before the variable is changed, since `setenv` may invalidate the
  // pointer from `getenv`. No value means unset, which differs from an empty string.
  void set(const char* name, std::optional<std::string> value) {
    const char* old = ::getenv(name);
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    apply(name, value);
  }
  // Restores newest first, so a name set twice ends with its earliest value: from 1, set to 2 then
  // 3, it goes back to 2 and then to 1.
  ~ScopedEnvironment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) apply(it->first.c_str(), it->second);
  }

 private:
  static void apply(const char* name, const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(UpdatesFolder, BesideThePreferencesFolder) {
  TempFolder dir("vantorel-folders");
  struct Case {
    std::optional<std::string> local, xdg, home;
    std::optional<fs::path> want;
  };
  const std::string root = dir.path().string();
  // An empty or relative value counts as absent: "relative/path" is passed over and the home
  // folder is used. When all three are empty, the lookup fails.
  const Case cases[] = {
      {root + "/local", std::nullopt, std::nullopt, fs::path(root) / "local/Vantorel/updates"},
      {"", root + "/xdg", std::nullopt, fs::path(root) / "xdg/Vantorel/updates"},
      {"relative/path", std::nullopt, root + "/home",
       fs::path(root) / "home/.local/share/Vantorel/updates"},
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"", "", "", std::nullopt},
  };
  for (const Case& c : cases) {
    // One guard per row: it is destroyed at the end of the pass, so no row inherits another's
    // variables.
    ScopedEnvironment env;
    env.set("LOCALAPPDATA", c.local);
    env.set("XDG_DATA_HOME", c.xdg);
    env.set("HOME", c.home);
    auto found = updates_dir();
    if (c.want) {
      ASSERT_TRUE(found.has_value()) << found.error().full_text();
      EXPECT_EQ(*found, *c.want);
      // Looking up the folder must not create it.
      EXPECT_FALSE(fs::exists(*found));
    } else {
      ASSERT_FALSE(found.has_value());
      EXPECT_EQ(found.error().full_text(), texts::kNoDataFolder);
    }
  }
}

TEST(UpdatesFolder, InstallerNamesCarryTheVersionCode) {
  // Digest and URL stay empty because the name depends on the version code alone.
  UpdateOffer offer{19, "0.1.19", "", "", 1, ""};
  EXPECT_EQ(installer_path("/u", offer), fs::path("/u/Vantorel-Setup-19.exe"));
  offer.version_code = 20;
  EXPECT_EQ(installer_path("/u", offer), fs::path("/u/Vantorel-Setup-20.exe"));
}

TEST(UpdatesFolder, CleaningKeepsFoldersAndTheNamedFile) {
  TempFolder dir("vantorel-clean");
  const fs::path folder = dir / "updates";
  fs::create_directories(folder / "sub");
  // Shows that cleaning does not descend into subfolders.
  write_file(folder / "sub" / "inner.txt", "x");
  for (const char* name : {"Vantorel-Setup-18.exe", "Vantorel-Setup-19.exe", "a-1.part", "other"}) {
    write_file(folder / name, name);
  }
  // The link is made before its target exists, which is allowed. The target written next would
  // reveal a deletion that followed the link.
  fs::create_symlink(dir / "outside", folder / "link");
  write_file(dir / "outside", "outside");

  clean_updates_dir(folder, folder / "Vantorel-Setup-19.exe");
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(folder)) left.push_back(entry.path().filename());
  // Directory listings come in no fixed order, so the names are sorted before comparing.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"Vantorel-Setup-19.exe", "sub"}));
  EXPECT_TRUE(fs::exists(folder / "sub" / "inner.txt"));
  EXPECT_TRUE(fs::exists(dir / "outside"));

  // Without a file to keep, the installer spared above goes too.
  clean_updates_dir(folder);
  EXPECT_FALSE(fs::exists(folder / "Vantorel-Setup-19.exe"));
  EXPECT_TRUE(fs::exists(folder / "sub"));
  clean_updates_dir(dir / "missing");  // nothing to do, nothing reported
}

TEST(UpdatesFolder, CachedInstallerMustBeExactlyTheOffer) {
  TempFolder dir("vantorel-cached");
  const std::string bytes(5000, 'q');
  // Digest and size are taken from the real bytes, so the file written below matches until a step
  // alters it.
  const UpdateOffer offer{19, "0.1.19", "", sha256_hex(bytes), bytes.size(), ""};
  const fs::path path = installer_path(dir.path(), offer);
  EXPECT_FALSE(verify_cached_installer(dir.path(), offer).has_value());
  write_file(path, bytes);
  EXPECT_EQ(verify_cached_installer(dir.path(), offer), path);
  // The bytes on disk still match, but code 20 leads to a file name that does not exist.
  UpdateOffer other_release = offer;
  other_release.version_code = 20;
  EXPECT_FALSE(verify_cached_installer(dir.path(), other_release).has_value());
  // One extra byte makes 5001 instead of 5000, so the length already differs.
  write_file(path, bytes + "q");
  EXPECT_FALSE(verify_cached_installer(dir.path(), offer).has_value());
  fs::remove(path);
  // A directory under the installer's name must not be accepted.
  fs::create_directory(path);
  EXPECT_FALSE(verify_cached_installer(dir.path(), offer).has_value());
}

}  // namespace
}  // namespace vantorel::update
