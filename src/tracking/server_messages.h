#pragma once

// The messages a tracking node sends, as decoded from one binary frame. Decoding keeps every value
// as it arrived; the checks on values belong to whoever applies a message.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.h"
#include "tracking/wire_reader.h"

namespace vantorel::tracking {

struct PlayRecord {
  std::vector<std::int32_t> cards;
  std::uint64_t transition_seq = 0;
  friend bool operator==(const PlayRecord&, const PlayRecord&) = default;
};

struct CardCount {
  std::int32_t card_type = 0;
  std::uint32_t count = 0;
  friend bool operator==(const CardCount&, const CardCount&) = default;
};

struct PlaySequenceItem {
  std::int32_t position = 0;
  std::vector<std::int32_t> cards;
  friend bool operator==(const PlaySequenceItem&, const PlaySequenceItem&) = default;
};

// The node's game state. Card codes and seat positions are the node's own numbering.
struct GameSnapshot {
  std::vector<std::int32_t> hand_cards;
  std::vector<std::int32_t> bottom_cards;
  std::vector<PlayRecord> prev_player_history;
  std::vector<PlayRecord> self_history;
  std::vector<PlayRecord> next_player_history;
  std::vector<PlayRecord> opposite_player_history;
  std::uint64_t game_count = 0;
  std::vector<CardCount> remaining_cards;
  std::int32_t landlord_position = 0;
  bool need_operate = false;
  std::int32_t bid_order = 0;
  std::vector<std::int32_t> bids;
  std::vector<PlaySequenceItem> play_sequence;
  std::int32_t self_dizhu_position = 0;
  std::vector<std::int32_t> current_hand_cards;
  std::int32_t status = 0;
  std::uint64_t reset_version = 0;
  friend bool operator==(const GameSnapshot&, const GameSnapshot&) = default;
};

// The decision the node computes AI advice for.
struct AiAdviceRef {
  Bytes decision_key;
  std::uint64_t source_revision = 0;
  std::uint32_t operation = 0;  // 1 a bid, 2 a play
  friend bool operator==(const AiAdviceRef&, const AiAdviceRef&) = default;
};

struct Ready {
  std::string server_id;
  std::uint64_t server_instance_generation = 0;
  std::uint64_t session_generation = 0;
  std::uint64_t connection_generation = 0;
  std::uint64_t token_expires_at_ms = 0;
  std::uint64_t ack_seq = 0;
  std::uint64_t revision = 0;
  std::optional<GameSnapshot> snapshot;
  Bytes capsule;
  std::uint64_t checkpoint_seq = 0;
  std::uint64_t capsule_generation = 0;
  std::optional<AiAdviceRef> ai_advice;
  friend bool operator==(const Ready&, const Ready&) = default;
};

struct Ack {
  std::uint64_t session_generation = 0;
  std::uint64_t ack_seq = 0;
  std::uint64_t revision = 0;
  std::optional<GameSnapshot> snapshot;
  Bytes capsule;
  std::uint64_t checkpoint_seq = 0;
  std::uint64_t capsule_generation = 0;
  std::optional<AiAdviceRef> ai_advice;
  friend bool operator==(const Ack&, const Ack&) = default;
};

struct ReauthOk {
  std::uint64_t token_expires_at_ms = 0;
  bool ai_advice_enabled = false;
  std::optional<AiAdviceRef> ai_advice;
  friend bool operator==(const ReauthOk&, const ReauthOk&) = default;
};

struct ServerDrain {
  std::string region_hint;
  Bytes capsule;
  std::uint64_t checkpoint_seq = 0;
  std::uint64_t session_generation = 0;
  std::uint64_t capsule_generation = 0;
  std::uint64_t revision = 0;
  friend bool operator==(const ServerDrain&, const ServerDrain&) = default;
};

struct ErrorResponse {
  std::int32_t code = 0;  // an ErrorCode value, kept as it arrived
  std::uint32_t action = 0;
  std::uint32_t retry_after_ms = 0;
  friend bool operator==(const ErrorResponse&, const ErrorResponse&) = default;
};

struct AiCardAction {
  std::vector<std::int32_t> cards;
  bool pass = false;
  friend bool operator==(const AiCardAction&, const AiCardAction&) = default;
};

struct AiRecommendationCandidate {
  // The `action` oneof: nothing, a bid (sint32) or a play.
  std::variant<std::monostate, std::int32_t, AiCardAction> action;
  std::uint32_t win_probability_ppm = 0;
  friend bool operator==(const AiRecommendationCandidate&,
                         const AiRecommendationCandidate&) = default;
};

struct AiRecommendationUpdate {
  std::uint64_t session_generation = 0;
  std::uint64_t revision = 0;
  Bytes decision_key;
  std::uint32_t operation = 0;
  std::uint32_t status = 0;
  std::vector<AiRecommendationCandidate> candidates;
  std::uint32_t unavailable_reason = 0;
  friend bool operator==(const AiRecommendationUpdate&, const AiRecommendationUpdate&) = default;
};

struct LatencyProbeAck {
  Bytes nonce;
  std::string server_id;
  std::string region;
  friend bool operator==(const LatencyProbeAck&, const LatencyProbeAck&) = default;
};

// One member of the envelope's `message` oneof.
using ServerMessage = std::variant<Ready, Ack, ReauthOk, ServerDrain, ErrorResponse,
                                   AiRecommendationUpdate, LatencyProbeAck>;

struct ServerEnvelope {
  std::optional<ServerMessage> message;  // none when the frame set no member

  // Decodes one binary frame; on failure the error's text is
  // "failed to decode Protobuf message: " followed by the failing fields, innermost first.
  static Result<ServerEnvelope> decode(std::span<const std::uint8_t> frame);

  friend bool operator==(const ServerEnvelope&, const ServerEnvelope&) = default;
};

// The display name of an ErrorCode value; values without a name show "ERROR_CODE_UNSPECIFIED".
std::string_view error_code_name(std::int32_t code);

// The card kinds (0..14) of an AI play, in order; nothing when any code is not a card kind.
std::optional<std::vector<std::uint8_t>> ai_card_kinds(std::span<const std::int32_t> cards);

}  // namespace vantorel::tracking
