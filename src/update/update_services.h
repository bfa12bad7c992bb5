#pragma once

// What the update flow reaches outside the UI thread: the release check and the installer download
// on the shared runtime, the updates folder, the installer's start and the diagnostic stream. The
// console holds one; its tests may put a fake in its place.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/async_queue.h"
#include "base/error.h"
#include "control/api_client.h"
#include "update/download_client.h"
#include "update/release_check.h"
#include "update/update_offer.h"

namespace vantorel::update {

class UpdateServices {
 public:
  virtual ~UpdateServices() = default;
  // Runs one release check; `done` runs once, on any thread. A task that fails gives an error with
  // the failure's text. Nothing runs when the runtime shuts down first.
  virtual void check_release(control::ApiClient api, std::int64_t build_number,
                             std::function<void(CheckResult)> done) = 0;
  // Starts the download of the offer's installer: byte totals go to `progress`, then `done` runs
  // once, on any thread. The handle cancels it.
  virtual std::shared_ptr<TransferCancel> download_installer(
      control::ApiClient api, UpdateOffer offer, QueueSender<std::uint64_t> progress,
      std::function<void(Result<std::filesystem::path>)> done) = 0;
  // Empties the updates folder (nothing kept).
  virtual void clean_updates_dir() = 0;
  // Starts the installer and returns without waiting for it.
  virtual Result<void> launch_installer(const std::filesystem::path& path,
                                        const UpdateOffer& offer) = 0;
  // One line on the diagnostic stream.
  virtual void error_line(const std::string& line) = 0;
};

struct RuntimeUpdateOptions {
  // The updates folder; empty: `updates_dir()`.
  std::optional<std::filesystem::path> folder;
  DownloadClientOptions http;
  // Standard error when empty.
  std::function<void(const std::string&)> diagnostics;
};

// The real services: the work runs on `tracking_runtime()`.
std::shared_ptr<UpdateServices> runtime_update_services(RuntimeUpdateOptions options = {});

}  // namespace vantorel::update
