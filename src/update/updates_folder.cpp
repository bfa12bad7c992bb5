#include "update/updates_folder.h"

#include <unistd.h>

#include <system_error>

#include "platform/folders.h"
#include "update/installer_file.h"
#include "update/update_texts.h"

namespace vantorel::update {

namespace fs = std::filesystem;

Result<fs::path> updates_dir() {
  auto base = platform::local_data_folder();
  if (!base) return fail(std::string(texts::kNoDataFolder));
  return *base / "Vantorel" / "updates";
}

std::string installer_stem(const UpdateOffer& offer) {
  return "Vantorel-Setup-" + std::to_string(offer.version_code);
}

fs::path installer_path(const fs::path& folder, const UpdateOffer& offer) {
  return folder / (installer_stem(offer) + ".exe");
}

std::optional<fs::path> verify_cached_installer(const fs::path& folder, const UpdateOffer& offer) {
  const fs::path path = installer_path(folder, offer);
  auto opened = OpenedInstaller::open(path);
  if (!opened) return std::nullopt;
  auto same = opened->matches(offer.asset_byte_size, offer.asset_sha256);
  if (!same || !*same) return std::nullopt;
  return path;
}

void clean_updates_dir(const fs::path& folder, const std::optional<fs::path>& keep) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  // Stepped with an error code: an entry that goes away under the listing must not throw.
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const fs::path path = it->path();
    if (keep && path == *keep) continue;
    // unlink, not remove: an empty subfolder is not the folder's to delete.
    ::unlink(path.c_str());
  }
}

}  // namespace vantorel::update
