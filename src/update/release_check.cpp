/*
 * Sends one request to the release channel and turns the reply into a newer offer, no offer or an
 * error.
 */
#include "update/release_check.h"

#include <string>

namespace vantorel::update {

boost::asio::awaitable<CheckResult> check_release(control::ApiClient api,
                                                  std::int64_t build_number) {
  // Build 18 gives "current_version_code=18"; a build below 1 gives no query.
  const std::string query =
      build_number >= 1 ? "current_version_code=" + std::to_string(build_number) : std::string();
  const control::Url url = control::join_path(api.origin(), kReleaseChannelPath, query);
  auto channel = co_await api.request<control::ReleaseChannel>(control::ApiClient::Verb::get, url,
                                                               std::nullopt, std::nullopt, false);
  if (!channel) co_return std::unexpected(std::move(channel.error()));
  auto offer = offer_from_channel(std::move(*channel), build_number);
  // A reply that was read but makes no valid offer is not a rejection by the service, so it is
  // wrapped as another kind of error.
  if (!offer) co_return std::unexpected(control::ApiError::other(std::move(offer.error())));
  co_return std::move(*offer);
}

}  // namespace vantorel::update
