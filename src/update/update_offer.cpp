/*
 * Turns a release channel's answer into an offer for the running build: no offer when nothing
 * newer is available, an error when a newer release has a malformed digest or an unacceptable
 * size.
 */
#include "update/update_offer.h"

#include "update/update_texts.h"

namespace vantorel::update {

bool is_lower_hex_digest(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text) {
    // Uppercase digits are refused too.
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

Result<std::optional<FoundOffer>> offer_from_channel(control::ReleaseChannel channel,
                                                     std::int64_t build_number) {
  if (!channel.production) return std::nullopt;
  if (!channel.available) return std::nullopt;
  control::ReleaseProduction& release = *channel.production;
  // Comes before the digest and size tests, so a malformed record of a release that is not newer
  // gives no error.
  if (release.version_code <= build_number) return std::nullopt;
  if (!is_lower_hex_digest(release.asset_sha256)) return fail(std::string(texts::kInvalidOffer));
  if (release.asset_byte_size == 0 || release.asset_byte_size > kMaxInstallerBytes) {
    return fail(std::string(texts::kInvalidOffer));
  }
  FoundOffer found;
  found.offer = UpdateOffer{release.version_code,
                            std::move(release.version_name),
                            std::move(release.release_notes),
                            std::move(release.asset_sha256),
                            release.asset_byte_size,
                            std::move(release.download_url)};
  // With a minimum of 18, build 17 must update and build 18 need not, unless update_required is
  // set.
  found.mandatory = build_number < channel.min_supported_version_code || channel.update_required;
  return found;
}

}  // namespace vantorel::update
