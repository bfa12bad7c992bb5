#include "tracking/server_messages.h"

#include <array>
#include <utility>

namespace vantorel::tracking {
namespace {

// Each `decode_fields` reads the fields of one message body until the reader's limit, merging
// into `m`: a later scalar replaces, a later message merges, a repeated field appends.

bool decode_fields(WireReader& r, int depth, PlayRecord& m);
bool decode_fields(WireReader& r, int depth, CardCount& m);
bool decode_fields(WireReader& r, int depth, PlaySequenceItem& m);
bool decode_fields(WireReader& r, int depth, GameSnapshot& m);
bool decode_fields(WireReader& r, int depth, AiAdviceRef& m);
bool decode_fields(WireReader& r, int depth, AiCardAction& m);
bool decode_fields(WireReader& r, int depth, AiRecommendationCandidate& m);
bool decode_fields(WireReader& r, int depth, Ready& m);
bool decode_fields(WireReader& r, int depth, Ack& m);
bool decode_fields(WireReader& r, int depth, ReauthOk& m);
bool decode_fields(WireReader& r, int depth, ServerDrain& m);
bool decode_fields(WireReader& r, int depth, ErrorResponse& m);
bool decode_fields(WireReader& r, int depth, AiRecommendationUpdate& m);
bool decode_fields(WireReader& r, int depth, LatencyProbeAck& m);

template <class T>
bool read_nested(WireReader& r, WireType type, int depth, T& m) {
  return r.read_message(
      type, depth, [&m](WireReader& inner, int level) { return decode_fields(inner, level, m); });
}

template <class T>
bool read_optional(WireReader& r, WireType type, int depth, std::optional<T>& m) {
  if (!m) m.emplace();
  return read_nested(r, type, depth, *m);
}

template <class T>
bool read_repeated(WireReader& r, WireType type, int depth, std::vector<T>& list) {
  list.emplace_back();
  return read_nested(r, type, depth, list.back());
}

bool decode_fields(WireReader& r, int depth, PlayRecord& m) {
  constexpr std::string_view name = "PlayRecord";
  while (r.more()) {
    std::uint32_t field = 0;
    WireType type{};
    if (!r.read_key(field, type)) return false;
    switch (field) {
      case 1:
        if (!r.read_repeated_sint32(type, m.cards)) return r.in_field(name, "cards");
        break;
      case 2:
        if (!r.read_uint64(type, m.transition_seq)) return r.in_field(name, "transition_seq");
        break;
      default:
        if (!r.skip_field(field, type, depth)) return false;
    }
  }
  return true;
}

bool decode_fields(WireReader& r, int depth, CardCount& m) {
  constexpr std::string_view name = "CardCount";
  while (r.more()) {
    std::uint32_t field = 0;
    WireType type{};
    if (!r.read_key(field, type)) return false;
    switch (field) {
      case 1:
        if (!r.read_sint32(type, m.card_type)) return r.in_field(name, "card_type");
        break;
      case 2:
        if (!r.read_uint32(type, m.count)) return r.in_field(name, "count");
        break;
      default:
        if (!r.skip_field(field, type, depth)) return false;
    }
  }
  return true;
}

bool decode_fields(WireReader& r, int depth, PlaySequenceItem& m) {
  constexpr std::string_view name = "PlaySequenceItem";
  while (r.more()) {
    std::uint32_t field = 0;
    WireType type{};
    if (!r.read_key(field, type)) return false;
    switch (field) {
      case 1:
        if (!r.read_sint32(type, m.position)) return r.in_field(name, "position");
        break;
      case 2:
        if (!r.read_repeated_sint32(type, m.cards)) return r.in_field(name, "cards");
        break;
      default:
        if (!r.skip_field(field, type, depth)) return false;
    }
  }
  return true;
}

bool decode_fields(WireReader& r, int depth, GameSnapshot& m) {
  constexpr std::string_view name = "GameSnapshot";
  while (r.more()) {
    std::uint32_t field = 0;
    WireType type{};
    if (!r.read_key(field, type)) return false;
    switch (field) {
      case 1:
        if (!r.read_repeated_sint32(type, m.hand_cards)) return r.in_field(name, "hand_cards");
        break;
      case 2:
        if (!r.read_repeated_sint32(type, m.bottom_cards)) return r.in_field(name, "bottom_cards");
        break;
      case 3:
        if (!read_repeated(r, type, depth, m.prev_player_history)) {
          return r.in_field(name, "prev_player_history");
        }
        break;
      case 4:
        if (!read_repeated(r, type, depth, m.self_history)) return r.in_field(name, "self_history");
        break;
      case 5:
        if (!read_repeated(r, type, depth, m.next_player_history)) {
          return r.in_field(name, "next_player_history");
        }
        break;
      case 6:
        if (!read_repeated(r, type, depth, m.opposite_player_history)) {
          return r.in_field(name, "opposite_player_history");
        }
        break;
      case 7:
        if (!r.read_uint64(type, m.game_count)) return r.in_field(name, "game_count");
        break;
      case 8:
        if (!read_repeated(r, type, depth, m.remaining_cards)) {
          return r.in_field(name, "remaining_cards");
        }
        break;
      case 9:
        if (!r.read_sint32(type, m.landlord_position)) return r.in_field(name, "landlord_position");
        break;
      case 10:
        if (!r.read_bool(type, m.need_operate)) return r.in_field(name, "need_operate");
        break;
      case 11:
        if (!r.read_sint32(type, m.bid_order)) return r.in_field(name, "bid_order");
        break;
      case 12:
        if (!r.read_repeated_sint32(type, m.bids)) return r.in_field(name, "bids");
        break;
      case 13:
        if (!read_repeated(r, type, depth, m.play_sequence))
          return r.in_field(name, "play_sequence");
        break;
      case 14:
        if (!r.read_sint32(type, m.self_dizhu_position)) {
          return r.in_field(name, "self_dizhu_position");
        }
        break;
      case 15:
        if (!r.read_repeated_sint32(type, m.current_hand_cards)) {
          return r.in_field(name, "current_hand_cards");
        }
        break;
      case 16:
        if (!r.read_sint32(type, m.status)) return r.in_field(name, "status");
        break;
      case 17:
        if (!r.read_uint64(type, m.reset_version)) return r.in_field(name, "reset_version");
        break;
      default:
        if (!r.skip_field(field, type, depth)) return false;
    }
  }
  return true;
}

bool decode_fields(WireReader& r, int depth, AiAdviceRef& m) {
  constexpr std::string_view name = "AiAdviceRef";
  while (r.more()) {
    std::uint32_t field = 0;
    WireType type{};
    if (!r.read_key(field, type)) return false;
    switch (field) {
      case 1:
        if (!r.read_bytes(type, m.decision_key)) return r.in_field(name, "decision_key");
        break;
      case 2:
        if (!r.read_uint64(type, m.source_revision)) return r.in_field(name, "source_revision");
        break;
      case 3:
        if (!r.read_uint32(type, m.operation)) return r.in_field(name, "operation");
        break;
      default:
        if (!r.skip_field(field, type, depth)) return false;
    }
  }
  return true;
}

bool decode_fields(WireReader& r, int depth, AiCardAction& m) {
  constexpr std::string_view name = "AiCardAction";
  while (r.more()) {
    std::uint32_t field = 0;
    WireType type{};
    if (!r.read_key(field, type)) return false;
    switch (field) {
      case 1:
        if (!r.read_repeated_sint32(type, m.cards)) return r.in_field(name, "cards");
        break;
      case 2:
        if (!r.read_bool(type, m.pass)) return r.in_field(name, "pass");
        break;
      default:
        if (!r.skip_field(field, type, depth)) return false;
    }
  }
  return true;
}

bool decode_fields(WireReader& r, int depth, AiRecommendationCandidate& m) {
  constexpr std::string_view name = "AiRecommendationCandidate";
  while (r.more()) {
    std::uint32_t field = 0;
    WireType type{};
    if (!r.read_key(field, type)) return false;
    switch (field) {
      case 1: {
        // A bid replaces whatever member was set.
        std::int32_t bid = 0;
        if (!r.read_sint32(type, bid)) return r.in_field(name, "action");
        m.action = bid;
        break;
      }
      case 2: {
        // A play merges into a play already set and replaces a bid.
        if (!std::holds_alternative<AiCardAction>(m.action)) m.action = AiCardAction{};
        if (!read_nested(r, type, depth, std::get<AiCardAction>(m.action))) {
          return r.in_field(name, "action");
        }
        break;
      }
      case 3:
        if (!r.read_uint32(type, m.win_probability_ppm)) {
          return r.in_field(name, "win_probability_ppm");
        }
        break;
      default:
        if (!r.skip_field(field, type, depth)) return false;
    }
  }
  return true;
}

bool decode_fields(WireReader& r, int depth, Ready& m) {
  constexpr std::string_view name = "Ready";
  while (r.more()) {
    std::uint32_t field = 0;
    WireType type{};
    if (!r.read_key(field, type)) return false;
    switch (field) {
      case 1:
        if (!r.read_string(type, m.server_id)) return r.in_field(name, "server_id");
        break;
      case 2:
        if (!r.read_uint64(type, m.server_instance_generation)) {
          return r.in_field(name, "server_instance_generation");
        }
        break;
      case 3:
        if (!r.read_uint64(type, m.session_generation)) {
          return r.in_field(name, "session_generation");
        }
        break;
      case 4:
        if (!r.read_uint64(type, m.connection_generation)) {
          return r.in_field(name, "connection_generation");
        }
        break;
      case 5:
        if (!r.read_uint64(type, m.token_expires_at_ms)) {
          return r.in_field(name, "token_expires_at_ms");
        }
        break;
      case 6:
        if (!r.read_uint64(type, m.ack_seq)) return r.in_field(name, "ack_seq");
        break;
      case 7:
        if (!r.read_uint64(type, m.revision)) return r.in_field(name, "revision");
        break;
      case 8:
        if (!read_optional(r, type, depth, m.snapshot)) return r.in_field(name, "snapshot");
        break;
      case 10:
        if (!r.read_bytes(type, m.capsule)) return r.in_field(name, "capsule");
        break;
      case 11:
        if (!r.read_uint64(type, m.checkpoint_seq)) return r.in_field(name, "checkpoint_seq");
        break;
      case 12:
        if (!r.read_uint64(type, m.capsule_generation)) {
          return r.in_field(name, "capsule_generation");
        }
        break;
      case 13:
        if (!read_optional(r, type, depth, m.ai_advice)) return r.in_field(name, "ai_advice");
        break;
      default:
        if (!r.skip_field(field, type, depth)) return false;
    }
  }
  return true;
}

bool decode_fields(WireReader& r, int depth, Ack& m) {
  constexpr std::string_view name = "Ack";
  while (r.more()) {
    std::uint32_t field = 0;
    WireType type{};
    if (!r.read_key(field, type)) return false;
    switch (field) {
      case 1:
        if (!r.read_uint64(type, m.session_generation)) {
          return r.in_field(name, "session_generation");
        }
        break;
      case 2:
        if (!r.read_uint64(type, m.ack_seq)) return r.in_field(name, "ack_seq");
        break;
      case 3:
        if (!r.read_uint64(type, m.revision)) return r.in_field(name, "revision");
        break;
      case 4:
        if (!read_optional(r, type, depth, m.snapshot)) return r.in_field(name, "snapshot");
        break;
      case 5:
        if (!r.read_bytes(type, m.capsule)) return r.in_field(name, "capsule");
        break;
      case 6:
        if (!r.read_uint64(type, m.checkpoint_seq)) return r.in_field(name, "checkpoint_seq");
        break;
      case 7:
        if (!r.read_uint64(type, m.capsule_generation)) {
          return r.in_field(name, "capsule_generation");
        }
        break;
      case 8:
        if (!read_optional(r, type, depth, m.ai_advice)) return r.in_field(name, "ai_advice");
        break;
      default:
        if (!r.skip_field(field, type, depth)) return false;
    }
  }
  return true;
}

bool decode_fields(WireReader& r, int depth, ReauthOk& m) {
  constexpr std::string_view name = "ReauthOk";
  while (r.more()) {
    std::uint32_t field = 0;
    WireType type{};
    if (!r.read_key(field, type)) return false;
    switch (field) {
      case 1:
        if (!r.read_uint64(type, m.token_expires_at_ms)) {
          return r.in_field(name, "token_expires_at_ms");
        }
        break;
      case 4:
        if (!r.read_bool(type, m.ai_advice_enabled)) return r.in_field(name, "ai_advice_enabled");
        break;
      case 5:
        if (!read_optional(r, type, depth, m.ai_advice)) return r.in_field(name, "ai_advice");
        break;
      default:
        if (!r.skip_field(field, type, depth)) return false;
    }
  }
  return true;
}

bool decode_fields(WireReader& r, int depth, ServerDrain& m) {
  constexpr std::string_view name = "ServerDrain";
  while (r.more()) {
    std::uint32_t field = 0;
    WireType type{};
    if (!r.read_key(field, type)) return false;
    switch (field) {
      case 1:
        if (!r.read_string(type, m.region_hint)) return r.in_field(name, "region_hint");
        break;
      case 2:
        if (!r.read_bytes(type, m.capsule)) return r.in_field(name, "capsule");
        break;
      case 3:
        if (!r.read_uint64(type, m.checkpoint_seq)) return r.in_field(name, "checkpoint_seq");
        break;
      case 4:
        if (!r.read_uint64(type, m.session_generation)) {
          return r.in_field(name, "session_generation");
        }
        break;
      case 5:
        if (!r.read_uint64(type, m.capsule_generation)) {
          return r.in_field(name, "capsule_generation");
        }
        break;
      case 6:
        if (!r.read_uint64(type, m.revision)) return r.in_field(name, "revision");
        break;
      default:
        if (!r.skip_field(field, type, depth)) return false;
    }
  }
  return true;
}

bool decode_fields(WireReader& r, int depth, ErrorResponse& m) {
  constexpr std::string_view name = "ErrorResponse";
  while (r.more()) {
    std::uint32_t field = 0;
    WireType type{};
    if (!r.read_key(field, type)) return false;
    switch (field) {
      case 1:
        if (!r.read_int32(type, m.code)) return r.in_field(name, "code");
        break;
      case 2:
        if (!r.read_uint32(type, m.action)) return r.in_field(name, "action");
        break;
      case 3:
        if (!r.read_uint32(type, m.retry_after_ms)) return r.in_field(name, "retry_after_ms");
        break;
      default:
        if (!r.skip_field(field, type, depth)) return false;
    }
  }
  return true;
}

bool decode_fields(WireReader& r, int depth, AiRecommendationUpdate& m) {
  constexpr std::string_view name = "AiRecommendationUpdate";
  while (r.more()) {
    std::uint32_t field = 0;
    WireType type{};
    if (!r.read_key(field, type)) return false;
    switch (field) {
      case 1:
        if (!r.read_uint64(type, m.session_generation)) {
          return r.in_field(name, "session_generation");
        }
        break;
      case 2:
        if (!r.read_uint64(type, m.revision)) return r.in_field(name, "revision");
        break;
      case 3:
        if (!r.read_bytes(type, m.decision_key)) return r.in_field(name, "decision_key");
        break;
      case 4:
        if (!r.read_uint32(type, m.operation)) return r.in_field(name, "operation");
        break;
      case 5:
        if (!r.read_uint32(type, m.status)) return r.in_field(name, "status");
        break;
      case 6:
        if (!read_repeated(r, type, depth, m.candidates)) return r.in_field(name, "candidates");
        break;
      case 7:
        if (!r.read_uint32(type, m.unavailable_reason)) {
          return r.in_field(name, "unavailable_reason");
        }
        break;
      default:
        if (!r.skip_field(field, type, depth)) return false;
    }
  }
  return true;
}

bool decode_fields(WireReader& r, int depth, LatencyProbeAck& m) {
  constexpr std::string_view name = "LatencyProbeAck";
  while (r.more()) {
    std::uint32_t field = 0;
    WireType type{};
    if (!r.read_key(field, type)) return false;
    switch (field) {
      case 1:
        if (!r.read_bytes(type, m.nonce)) return r.in_field(name, "nonce");
        break;
      case 2:
        if (!r.read_string(type, m.server_id)) return r.in_field(name, "server_id");
        break;
      case 3:
        if (!r.read_string(type, m.region)) return r.in_field(name, "region");
        break;
      default:
        if (!r.skip_field(field, type, depth)) return false;
    }
  }
  return true;
}

// The same member again merges into it; another member replaces it.
template <class Member>
bool read_member(WireReader& r, WireType type, std::optional<ServerMessage>& message) {
  if (!message || !std::holds_alternative<Member>(*message)) {
    message.emplace(std::in_place_type<Member>);
  }
  if (!read_nested(r, type, 0, std::get<Member>(*message))) {
    return r.in_field("ServerEnvelope", "message");
  }
  return true;
}

}  // namespace

Result<ServerEnvelope> ServerEnvelope::decode(std::span<const std::uint8_t> frame) {
  WireReader r(frame);
  ServerEnvelope envelope;
  bool ok = true;
  while (ok && r.more()) {
    std::uint32_t field = 0;
    WireType type{};
    if (!r.read_key(field, type)) break;
    switch (field) {
      case 1:
        ok = read_member<Ready>(r, type, envelope.message);
        break;
      case 2:
        ok = read_member<Ack>(r, type, envelope.message);
        break;
      case 3:
        ok = read_member<ReauthOk>(r, type, envelope.message);
        break;
      case 5:
        ok = read_member<ServerDrain>(r, type, envelope.message);
        break;
      case 6:
        ok = read_member<ErrorResponse>(r, type, envelope.message);
        break;
      case 7:
        ok = read_member<AiRecommendationUpdate>(r, type, envelope.message);
        break;
      case 8:
        ok = read_member<LatencyProbeAck>(r, type, envelope.message);
        break;
      default:
        ok = r.skip_field(field, type, 0);
    }
  }
  if (r.failed()) return fail("failed to decode Protobuf message: " + r.failure_text());
  return envelope;
}

std::string_view error_code_name(std::int32_t code) {
  static constexpr std::array<std::string_view, 16> names = {
      "ERROR_CODE_UNSPECIFIED",
      "ERROR_CODE_TOKEN_INVALID",
      "ERROR_CODE_TOKEN_EXPIRED",
      "ERROR_CODE_STALE_CONNECTION",
      "ERROR_CODE_NODE_DRAINING",
      "ERROR_CODE_OVERLOADED",
      "ERROR_CODE_IDLE_TIMEOUT",
      {},
      {},
      {},
      "ERROR_CODE_RECOVERY_INVALID",
      "ERROR_CODE_COMMAND_CONFLICT",
      "ERROR_CODE_STATE_TOO_LARGE",
      "ERROR_CODE_PROFILE_UNSUPPORTED",
      "ERROR_CODE_PROTOCOL_ERROR",
      "ERROR_CODE_RATE_LIMITED",
  };
  if (code < 0 || code >= static_cast<std::int32_t>(names.size()) || names[code].empty()) {
    return names[0];
  }
  return names[code];
}

std::optional<std::vector<std::uint8_t>> ai_card_kinds(std::span<const std::int32_t> cards) {
  std::vector<std::uint8_t> kinds;
  kinds.reserve(cards.size());
  for (std::int32_t code : cards) {
    const auto value = static_cast<std::uint32_t>(code);
    if (value >= 15) return std::nullopt;
    kinds.push_back(static_cast<std::uint8_t>(value));
  }
  return kinds;
}

}  // namespace vantorel::tracking
