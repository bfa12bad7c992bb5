#pragma once

// The update dialog: a card drawn in the console window over its "update-backdrop" layer, built
// afresh from the update state on every render, and the title bar's update entry that announces a
// ready or failed update. Neither keeps state; their buttons call the handlers the console gives.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ui/element.h"
#include "update/update_state.h"
#include "widgets/focus_navigation.h"

namespace vantorel::update {

struct UpdateDialogInput {
  const UpdateState& state;
  // A tracking round runs: installing waits for its end.
  bool round_running = false;
  // The running program's version text, shown before the offer's version name.
  std::string_view app_version;
};

struct UpdateDialogHandlers {
  // "update-install" and "update-retry": `Console::install_update`.
  ui::Handler<ui::ClickEvent> install;
  // "update-later" and "update-close": the dialog flag cleared.
  ui::Handler<ui::ClickEvent> dismiss;
};

// The 400 px card for a state with an offer; an empty element for Idle.
ui::Element render_update_dialog(const UpdateDialogInput& input, UpdateDialogHandlers handlers);

// The title bar's "update-entry" chip for a ready or failed update (nothing otherwise): a tab stop
// with index 69 unless an overlay of the console is open. `open` is its click handler, which the
// console ignores while an overlay is open.
std::optional<ui::Element> render_update_entry(const UpdateState& state,
                                               const widgets::FocusRingFlag& ring,
                                               bool overlay_open, ui::Handler<ui::ClickEvent> open);

// ---- the texts and numbers the dialog shows

// min(downloaded / max(size, 1), 1) in 32-bit floating point.
float download_ratio(std::uint64_t downloaded, std::uint64_t size);
// "正在下载 " + the ratio in whole percent (halves away from zero) + "%".
std::string download_percent_text(std::uint64_t downloaded, std::uint64_t size);
// Both sizes in MiB with one decimal, each followed by " MB", joined by " / ".
std::string download_size_text(std::uint64_t downloaded, std::uint64_t size);
// The release notes without leading and trailing Unicode white space (U+3000 among it).
std::string_view trim_notes(std::string_view notes);

}  // namespace vantorel::update
