#pragma once

// The update flow's decisions, free of threads and I/O: when a release check may run, what its
// result does to the state, when a download starts, which progress and results still count, and
// what installing means in each state. The driver (update_driver.h) runs the work these decisions
// ask for and feeds the outcomes back; the console keeps one flow for the life of the program.
//
// Only one download runs at a time: each one gets a generation, and progress or a result that
// does not carry the running download's generation changes nothing. A check that ends while a
// download runs neither starts another download nor empties the folder under it.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "base/error.h"
#include "update/release_check.h"
#include "update/update_offer.h"
#include "update/update_state.h"

namespace vantorel::update {

class TransferCancel;

class UpdateFlow {
 public:
  UpdateFlow() = default;
  UpdateFlow(UpdateFlow&&) = default;
  UpdateFlow& operator=(UpdateFlow&&) = default;
  // Cancels the running download: nobody is left to take its result.
  ~UpdateFlow();

  const UpdateState& state() const { return state_; }
  // The flag that the title bar's entry and a mandatory update set and the dialog's dismiss
  // buttons clear; it also clears when the state returns to Idle and when a forced check in Idle
  // ends without an offer, since no dialog stands for it then.
  bool dialog_open() const { return dialog_open_; }
  // Whether the dialog is drawn: open, and a state with an offer. The console's overlay guards
  // test this, so that a flag without a dialog never blocks the window.
  bool dialog_shown() const { return dialog_open_ && !state_.is_idle(); }
  void open_dialog() { dialog_open_ = true; }
  void close_dialog() { dialog_open_ = false; }

  // ---- release checks

  struct CheckTicket {
    bool forced = false;
    std::uint64_t serial = 0;
  };
  struct CheckStart {
    bool changed = false;            // redraw
    std::optional<CheckTicket> run;  // start one check and apply its result with this ticket
  };
  // A check asked for by the release timer (forced false) or by the end of a round that the
  // service refused for the build being too old (forced true). Nothing at all for a build number
  // below 1; a forced check makes the current update mandatory and opens the dialog; no check
  // runs without an API client or while a download runs.
  CheckStart check_update(bool forced, bool has_api, std::int64_t build_number);

  struct DownloadStart {
    UpdateOffer offer;
    std::uint64_t generation = 0;
  };
  struct CheckApplied {
    bool changed = false;
    bool clean_folder = false;              // empty the updates folder, nothing kept
    std::optional<std::string> error_line;  // print on standard error
    std::optional<DownloadStart> download;  // start this download
  };
  CheckApplied apply_check_result(const CheckTicket& ticket, const CheckResult& result,
                                  bool has_api);

  // ---- downloads

  struct DownloadRequest {
    bool changed = false;
    std::optional<DownloadStart> start;
  };
  // Downloads the offer's installer, or keeps a ready installer of the same offer. Mandatory stays
  // mandatory until the state returns to Idle.
  DownloadRequest download_update(UpdateOffer offer, bool mandatory, bool has_api);
  // Keeps the running download's cancel handle (dropped with its result).
  void attach_download(std::uint64_t generation, std::shared_ptr<TransferCancel> cancel);

  // A total byte count of download `generation`; true when the shown count changed (each whole
  // percent of the installer's length).
  bool apply_progress(std::uint64_t generation, std::uint64_t total);
  // The end of download `generation`; true when the state changed.
  bool apply_download_result(std::uint64_t generation, const Result<std::filesystem::path>& result);

  // ---- installing

  struct Launch {
    std::filesystem::path path;
    UpdateOffer offer;
  };
  struct InstallRequest {
    std::optional<Launch> launch;  // start this installer, then `apply_launch_result`
    DownloadRequest retry;         // a failed update downloads again
  };
  // Nothing while a round runs; a ready installer is started; a failed update is retried.
  InstallRequest install_update(bool round_running, bool has_api);
  // After a start: a failure turns a ready update into a failed one; true when the state changed.
  bool apply_launch_result(const Result<void>& started);

 private:
  UpdateState state_;
  bool dialog_open_ = false;
  std::uint64_t check_serial_ = 0;
  std::uint64_t generation_ = 0;
  std::uint64_t shown_percent_ = 0;
  std::shared_ptr<TransferCancel> running_;
};

// "检查更新失败：" followed by the error and its causes.
std::string check_failure_line(const Error& error);

}  // namespace vantorel::update
