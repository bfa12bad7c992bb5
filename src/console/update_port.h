#pragma once

// The release check and installer as the controller sees them. The flow itself (the release
// channel, the download, the installer) lives behind the port; the controller keeps its state,
// gates the checks and applies each new state on the UI thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/error.h"
#include "control/api_client.h"

namespace vantorel::console {

struct UpdateState {
  enum class Kind : std::uint8_t { Idle, Downloading, Ready, Failed };
  Kind kind = Kind::Idle;
  std::string version_name;
  std::string notes;
  // 0..1 while downloading.
  float progress = 0;
  // The error text in Failed.
  std::string error;

  friend bool operator==(const UpdateState&, const UpdateState&) = default;
};

class UpdatePort {
 public:
  virtual ~UpdatePort() = default;
  using Report = std::function<void(UpdateState)>;
  // Starts one release check; `report` (any thread) receives each new state of the flow.
  virtual void check_release(std::optional<control::ApiClient> api, bool forced, Report report) = 0;
  // Starts the downloaded installer of a Ready state.
  virtual Result<void> start_installer(const UpdateState& ready) = 0;
  // Downloads again after a failure.
  virtual void download_again(std::optional<control::ApiClient> api, Report report) = 0;
};

}  // namespace vantorel::console
