#pragma once

// The release check: asks the account API's release channel for the current production release
// and turns the reply into an update offer. It runs on the shared runtime and touches no UI state.

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <optional>

#include "control/api_client.h"
#include "control/api_error.h"
#include "update/update_offer.h"

namespace vantorel::update {

using CheckResult = control::ApiResult<std::optional<FoundOffer>>;

inline constexpr std::string_view kReleaseChannelPath =
    "/web/app-releases/v1/channels/windows/production";

// One GET of the release channel on the client's own origin (never the tracker base), in plain
// JSON and without a session. `build_number` goes out as "current_version_code" when it is at
// least 1 and decides what counts as newer. Nothing is retried.
boost::asio::awaitable<CheckResult> check_release(control::ApiClient api,
                                                  std::int64_t build_number);

}  // namespace vantorel::update
