/*
 * Turns the console's state into the record the panel draws. Seats, counts and round number are
 * worked out first, because the status text and the corner size depend on whether counts are
 * known. Status, notice and recognition then follow separate rules, so they can report different
 * troubles at once. The standalone column count goes through the same helpers as the full model,
 * which keeps the sizes derived from either in step.
 */
#include "panel/panel_model.h"

namespace vantorel::panel {

namespace {

struct SeatsAndCounts {
  std::vector<SeatLane> seats;
  std::optional<board::RankCounts> remaining;
  std::uint64_t round_number = 0;
};

board::RankCounts remaining_counts(const tracking::GameSnapshot& snapshot) {
  // Ranks the snapshot doesn't list stay at 0, so an empty list yields known zeros, not absent
  // counts.
  board::RankCounts counts{};
  for (const tracking::CardCount& entry : snapshot.remaining_cards) {
    // Both bounds are tested while the type is signed; -1 cast to size_t first would become a huge
    // index.
    if (entry.card_type < 0 || entry.card_type >= static_cast<std::int32_t>(board::kRankCount)) {
      continue;
    }
    counts[static_cast<std::size_t>(entry.card_type)] = entry.count;  // a later entry wins
  }
  return counts;
}

// Counts are known once the own hand has been seen in a round's game state.
std::optional<board::RankCounts> known_remaining(const PanelSource& source) {
  if (!source.rules || !source.snapshot || source.snapshot->hand_cards.empty()) return {};
  return remaining_counts(*source.snapshot);
}

SeatsAndCounts seats_and_counts(const PanelSource& source) {
  const auto table = seat_table(source.rules);
  // The table is built even without rules, so the lanes keep their labels before a round starts.
  if (!source.rules || !source.snapshot) return {label_only_lanes(table), std::nullopt, 0};
  const tracking::GameSnapshot& snapshot = *source.snapshot;
  SeatsAndCounts result;
  result.remaining = known_remaining(source);
  // Needs result.remaining set first: cards left are given once counts are known, while plays are
  // listed either way.
  result.seats = build_seat_lanes(table, snapshot, *source.rules, result.remaining.has_value());
  result.round_number = snapshot.game_count;
  return result;
}

std::uint64_t column_count(bool hide_finished, const std::optional<board::RankCounts>& remaining) {
  return board::board_columns(hide_finished, remaining).size();
}

}  // namespace

bool is_network_lost(std::string_view status) {
  return status.find(kNetworkLostMarker) != std::string_view::npos;
}

PanelModel build_panel_model(const PanelSource& source) {
  const prefs::Prefs& prefs = source.prefs;
  SeatsAndCounts seats = seats_and_counts(source);

  PanelModel model;
  model.network_lost = is_network_lost(source.status);

  // The first match wins: ending, then a lost connection, then whether counts are known.
  if (source.ending) {
    model.status_tone = Tone::Warn;
    model.status = "正在结束";
  } else if (model.network_lost) {
    model.status_tone = Tone::Warn;
    model.status = "恢复连接中";
  } else if (seats.remaining) {
    model.status_tone = Tone::Good;
    model.status = "记牌中";
  } else {
    model.status_tone = Tone::Good;
    model.status = "等待手牌";
  }

  const bool capture_ended = source.capture_status == CaptureStatus::Closed ||
                             source.capture_status == CaptureStatus::Failed;
  // A lost connection hides the notice about a closed window, but the recognition text below still
  // reports it.
  if (model.network_lost) {
    model.notice_tone = Tone::Warn;
    model.notice = "网络中断，正在恢复同一会话。数字可能已过期。";
  } else if (capture_ended) {
    model.notice_tone = Tone::Alert;
    model.notice = "牌桌窗口已关闭，记牌已暂停";
  }

  // Has no default, so a compiler can warn when a new status lacks a case.
  switch (source.capture_status) {
    case CaptureStatus::PictureFrames:
    case CaptureStatus::WindowFrames:
      model.recognition_tone = Tone::Good;
      model.recognition = "识别正常";
      break;
    case CaptureStatus::Closed:
    case CaptureStatus::Failed:
      model.recognition_tone = Tone::Alert;
      model.recognition = "采集中断";
      break;
    case CaptureStatus::Idle:
    case CaptureStatus::WaitingFirstFrame:
      model.recognition_tone = Tone::Warn;
      model.recognition = "等候画面";
      break;
  }

  const std::uint64_t columns = column_count(prefs.hide_finished, seats.remaining);
  model.corner_size =
      corner_body_size(columns, prefs.corner_lanes, corner_seat_count(source.rules));
  model.title = prefs.selection.label();
  model.opacity = prefs.opacity;
  model.rack_only = prefs.corner_rack_only;
  model.hide_finished = prefs.hide_finished;
  model.seats = std::move(seats.seats);
  model.remaining = seats.remaining;
  model.round_number = seats.round_number;
  return model;
}

std::uint64_t panel_column_count(const PanelSource& source) {
  // Needs only the counts, so no lanes are built.
  return column_count(source.prefs.hide_finished, known_remaining(source));
}

}  // namespace vantorel::panel
