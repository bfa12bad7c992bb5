#pragma once

// The installer download: fetches the installer of an offer into the updates folder, proves its
// length and SHA-256 as it streams to a partial file, and publishes it under its final name only
// once proved. A proved installer already there is used instead of downloading again.

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "base/async_queue.h"
#include "base/error.h"
#include "control/api_client.h"
#include "update/download_client.h"
#include "update/update_offer.h"

namespace vantorel::update {

// The only address an installer is fetched from, on the API origin.
inline constexpr std::string_view kDownloadPath =
    "/web/app-releases/v1/channels/windows/production/download";

struct DownloadSettings {
  // The updates folder; empty: `updates_dir()`.
  std::optional<std::filesystem::path> folder;
  // Time-outs and trust; whether plain-http redirects are followed comes from the API origin.
  DownloadClientOptions http;
  // Cancels the download from any thread; its partial file is then deleted.
  std::shared_ptr<TransferCancel> cancel;
};

// Downloads the offer's installer (only the client's origin is used) and gives its path. Each
// written piece puts the total count of bytes so far on `progress`; the sender is dropped at the
// end, which closes the queue. Runs on the shared runtime, on a strand of its own.
boost::asio::awaitable<Result<std::filesystem::path>> download_installer(
    control::ApiClient api, UpdateOffer offer, QueueSender<std::uint64_t> progress,
    DownloadSettings settings = {});

// The offer's download address resolved against the origin, when it is on that origin (scheme,
// host and port) and names exactly the download path; else "更新下载地址无效" (or the URL
// parser's error for a reference that does not parse).
Result<control::Url> download_url_of(const control::Url& origin, std::string_view download_url);

}  // namespace vantorel::update
