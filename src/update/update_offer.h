#pragma once

// A release of the channel that this build should install, checked before anything is fetched.

#include <cstdint>
#include <optional>
#include <string>

#include "base/error.h"
#include "control/account_records.h"

namespace vantorel::update {

// The largest installer the program accepts: 512 MiB.
inline constexpr std::uint64_t kMaxInstallerBytes = 536'870'912;

struct UpdateOffer {
  std::int64_t version_code = 0;  // greater than the running build
  std::string version_name;
  std::string release_notes;
  std::string asset_sha256;           // 64 lower-case hexadecimal digits
  std::uint64_t asset_byte_size = 0;  // 1 ..= kMaxInstallerBytes
  std::string download_url;           // checked by the download

  friend bool operator==(const UpdateOffer&, const UpdateOffer&) = default;
};

// An offer with the channel's word on whether the running build must update.
struct FoundOffer {
  UpdateOffer offer;
  bool mandatory = false;
  friend bool operator==(const FoundOffer&, const FoundOffer&) = default;
};

// What the channel means for the build `build_number`: nothing newer (none), an offer, or
// "更新信息无效" for a newer release whose digest text or size cannot be right. A release that is
// not newer is never looked at further.
Result<std::optional<FoundOffer>> offer_from_channel(control::ReleaseChannel channel,
                                                     std::int64_t build_number);

// Exactly 64 characters, each 0-9 or a-f.
bool is_lower_hex_digest(std::string_view text);

}  // namespace vantorel::update
