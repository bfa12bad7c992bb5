/*
 * Decides each step of an update and returns the follow-up work as a value for the caller to carry
 * out. A ticket from check_update comes back through apply_check_result, which may begin a
 * download; the generation in its DownloadStart then has to accompany the cancel handle, the
 * progress and the result. A finished download becomes Ready or Failed, from which install_update
 * launches or retries. The mandatory flag travels inside the state, while the dialog flag lives
 * beside it.
 */
#include "update/update_flow.h"

#include <algorithm>

#include "update/download_client.h"
#include "update/update_texts.h"

namespace vantorel::update {

UpdateFlow::~UpdateFlow() {
  // A moved-from flow holds a null handle, so destroying it leaves the download running under its
  // new owner.
  if (running_) running_->cancel();
}

std::string check_failure_line(const Error& error) {
  return std::string(texts::kCheckFailedLine) + error.full_text();
}

UpdateFlow::CheckStart UpdateFlow::check_update(bool forced, bool has_api,
                                                std::int64_t build_number) {
  CheckStart out;
  if (build_number < 1) return out;
  // These effects come before the API and download tests, so a forced check that cannot run still
  // makes a running download mandatory and opens the dialog.
  if (forced) {
    state_.set_mandatory(true);
    dialog_open_ = true;
    out.changed = true;
  }
  if (!has_api) return out;
  if (state_.is<UpdateState::Downloading>()) return out;
  // The ticket remembers the force because Idle keeps no mandatory flag; apply_check_result hands
  // it to the download.
  out.run = CheckTicket{forced, ++check_serial_};
  return out;
}

UpdateFlow::CheckApplied UpdateFlow::apply_check_result(const CheckTicket& ticket,
                                                        const CheckResult& result, bool has_api) {
  CheckApplied out;
  const bool downloading = state_.is<UpdateState::Downloading>();
  // Two layers: the check succeeded, and it brought an offer. Success with an empty inner value
  // means nothing newer.
  const bool found = result.has_value() && result->has_value();
  // A forced check opened the dialog before its answer was known; with nothing to show it would
  // only leave a flag that no dialog stands for.
  if (ticket.forced && !found && state_.is_idle() && dialog_open_) {
    dialog_open_ = false;
    out.changed = true;
  }
  // Tested before the download guard, so a failed check is reported even while a download runs.
  // The update state stays as it was.
  if (!result) {
    out.error_line = check_failure_line(result.error().error());
    return out;
  }
  // A check that started before the running download was begun: the download goes on alone.
  if (downloading) return out;
  if (!found) {
    // A forced check without an offer keeps a Ready or Failed update; only an unforced one resets
    // to Idle and empties the folder.
    if (ticket.forced) return out;
    out.clean_folder = true;
    state_ = UpdateState{};
    // Nothing is left to show: an open dialog closes with its update.
    dialog_open_ = false;
    out.changed = true;
    return out;
  }
  const FoundOffer& offer = **result;
  DownloadRequest request = download_update(offer.offer, ticket.forced || offer.mandatory, has_api);
  out.changed = out.changed || request.changed;
  out.download = std::move(request.start);
  return out;
}

UpdateFlow::DownloadRequest UpdateFlow::download_update(UpdateOffer offer, bool mandatory,
                                                        bool has_api) {
  DownloadRequest out;
  const bool keep_mandatory = mandatory || state_.mandatory();
  if (keep_mandatory && !dialog_open_) {
    dialog_open_ = true;
    out.changed = true;
  }
  // The whole offer has to match. A different one falls through, and its download replaces the
  // ready installer.
  if (auto* ready = state_.get<UpdateState::Ready>(); ready && ready->offer == offer) {
    ready->mandatory = keep_mandatory;
    out.changed = true;
    return out;
  }
  // Only one download at a time: all of them share the updates folder.
  if (auto* downloading = state_.get<UpdateState::Downloading>()) {
    if (downloading->mandatory != keep_mandatory) out.changed = true;
    downloading->mandatory = keep_mandatory;
    return out;
  }
  if (!has_api) return out;
  // Incremented before use, so the first download is 1 and 0 never names one.
  const std::uint64_t generation = ++generation_;
  running_.reset();
  shown_percent_ = 0;
  // The offer is copied here because the start request below takes the original by move.
  state_ = UpdateState{UpdateState::Downloading{offer, 0, keep_mandatory, generation}};
  out.changed = true;
  out.start = DownloadStart{std::move(offer), generation};
  return out;
}

void UpdateFlow::attach_download(std::uint64_t generation, std::shared_ptr<TransferCancel> cancel) {
  auto* downloading = state_.get<UpdateState::Downloading>();
  if (downloading && downloading->generation == generation) {
    running_ = std::move(cancel);
  } else if (cancel) {
    // Its state is already gone: nobody would take what it fetches.
    cancel->cancel();
  }
}

bool UpdateFlow::apply_progress(std::uint64_t generation, std::uint64_t total) {
  auto* downloading = state_.get<UpdateState::Downloading>();
  if (!downloading || downloading->generation != generation) return false;
  const std::uint64_t size = std::max<std::uint64_t>(downloading->offer.asset_byte_size, 1);
  // Integer division rounds down: with 1000 bytes, 9 gives 0 and 10 gives 1. The size is raised to
  // at least 1 above to avoid dividing by zero.
  const std::uint64_t percent = total * 100 / size;
  if (percent == shown_percent_) return false;
  shown_percent_ = percent;
  downloading->downloaded = total;
  return true;
}

bool UpdateFlow::apply_download_result(std::uint64_t generation,
                                       const Result<std::filesystem::path>& result) {
  auto* downloading = state_.get<UpdateState::Downloading>();
  if (!downloading || downloading->generation != generation) return false;
  // Offer and flag are taken out first, since assigning state_ destroys the Downloading that the
  // pointer refers to.
  UpdateOffer offer = std::move(downloading->offer);
  const bool mandatory = downloading->mandatory;
  running_.reset();
  if (result) {
    state_ = UpdateState{UpdateState::Ready{std::move(offer), *result, mandatory}};
  } else {
    state_ =
        UpdateState{UpdateState::Failed{std::move(offer), result.error().full_text(), mandatory}};
  }
  return true;
}

UpdateFlow::InstallRequest UpdateFlow::install_update(bool round_running, bool has_api) {
  InstallRequest out;
  if (round_running) return out;
  if (const auto* ready = state_.get<UpdateState::Ready>()) {
    // The state stays Ready here; only a failed start reported to apply_launch_result changes it.
    out.launch = Launch{ready->path, ready->offer};
    return out;
  }
  if (const auto* failed = state_.get<UpdateState::Failed>()) {
    // download_update takes the offer by value, so its copy survives the replacement of the Failed
    // state it came from.
    out.retry = download_update(failed->offer, failed->mandatory, has_api);
  }
  return out;
}

bool UpdateFlow::apply_launch_result(const Result<void>& started) {
  if (started) return false;
  auto* ready = state_.get<UpdateState::Ready>();
  if (!ready) return false;
  state_ = UpdateState{
      UpdateState::Failed{std::move(ready->offer), started.error().full_text(), ready->mandatory}};
  return true;
}

}  // namespace vantorel::update
