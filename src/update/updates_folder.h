#pragma once

// The updates folder: where installers are downloaded to. It holds at most one proved installer,
// named after the release it installs, and partial downloads while they run.

#include <filesystem>
#include <optional>
#include <string>

#include "base/error.h"
#include "update/update_offer.h"

namespace vantorel::update {

// "updates" in the program's data folder ("Vantorel" in the platform's folder for local program
// data, the folder of prefs.json); "找不到 Windows 用户数据目录" when there is none. Creates
// nothing.
Result<std::filesystem::path> updates_dir();

// "Vantorel-Setup-" + the offer's version code: the name of its installer without the extension.
std::string installer_stem(const UpdateOffer& offer);
// The installer's file in `folder`: installer_stem + ".exe".
std::filesystem::path installer_path(const std::filesystem::path& folder, const UpdateOffer& offer);

// The installer's path when the file there is exactly the offer's installer (its length, then its
// SHA-256); otherwise nothing, without saying why. A link or anything but a regular file is never
// taken.
std::optional<std::filesystem::path> verify_cached_installer(const std::filesystem::path& folder,
                                                             const UpdateOffer& offer);

// Deletes every file directly in `folder` but `keep`. Folders and whatever cannot be deleted stay;
// nothing is reported.
void clean_updates_dir(const std::filesystem::path& folder,
                       const std::optional<std::filesystem::path>& keep = std::nullopt);

}  // namespace vantorel::update
