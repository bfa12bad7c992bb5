#pragma once

// The self-contained record the console hands to the card panel whenever something the panel
// shows changes. It is rebuilt from scratch on every push; the panel redraws from its copy.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/ranks.h"
#include "panel/corner_size.h"
#include "panel/seat_lanes.h"
#include "panel/tone.h"
#include "prefs/prefs.h"
#include "protocol/registry.h"
#include "tracking/server_messages.h"

namespace vantorel::panel {

// Where the console's capture stands.
enum class CaptureStatus : std::uint8_t {
  Idle,
  WaitingFirstFrame,
  PictureFrames,
  WindowFrames,
  Closed,
  Failed,
};

struct PanelModel {
  std::vector<SeatLane> seats;
  // Unseen cards per rank; absent without a game state or before the own hand is seen.
  std::optional<board::RankCounts> remaining;
  // The session's game number; 0 without a game state.
  std::uint64_t round_number = 0;
  std::string title;
  Tone status_tone = Tone::Good;
  std::string status;
  Tone recognition_tone = Tone::Good;
  std::string recognition;
  // Meaningful only with a notice.
  Tone notice_tone = Tone::Good;
  std::optional<std::string> notice;
  bool network_lost = false;
  float opacity = 0.92f;
  bool rack_only = false;
  bool hide_finished = false;
  // Unscaled size of the corner panel's body.
  LogicalSize corner_size;

  friend bool operator==(const PanelModel&, const PanelModel&) = default;
};

// The console state a model is built from.
struct PanelSource {
  explicit PanelSource(const prefs::Prefs& prefs) : prefs(prefs) {}

  const prefs::Prefs& prefs;
  // The running round's rules; none without a round profile.
  const protocol::Rules* rules = nullptr;
  // The latest tracked game state, if any.
  const tracking::GameSnapshot* snapshot = nullptr;
  // The console's status line.
  std::string_view status;
  // The round is being ended.
  bool ending = false;
  CaptureStatus capture_status = CaptureStatus::Idle;
};

// The session reports a lost connection with status lines containing this text (for example
// "连接中断，正在恢复本局"); while one shows, the panel says the numbers may be stale.
inline constexpr std::string_view kNetworkLostMarker = "中断";
bool is_network_lost(std::string_view status);

PanelModel build_panel_model(const PanelSource& source);

// The number of rack columns the panel shows for this state: 15 unless finished ranks are hidden
// and counts are known. The dock thread and the corner window size use it.
std::uint64_t panel_column_count(const PanelSource& source);

}  // namespace vantorel::panel
