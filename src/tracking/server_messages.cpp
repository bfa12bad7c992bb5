/*
 * Turns one Protobuf frame into a ServerEnvelope, with tables in place of generated parsers.
 * decode runs decode_fields at level 0; the loop matches a field's number against the message's
 * table and calls that entry's reader, which picks a WireReader call by the member's C++ type. For
 * a nested message the reader re-enters the loop one level down through read_message. Failure
 * travels up as a false return, and the loops it passes add their message and field names to the
 * error text, which the shared WireReader holds until decode fetches it. Two lookups on decoded
 * values, an error code's name and a play's card kinds, stand apart from this at the end.
 */
#include "tracking/server_messages.h"

#include <array>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace vantorel::tracking {
namespace {

// Every message is decoded by one loop over its fields, driven by the message's table of known
// fields (`Schema<M>`): each entry names the field for error texts and reads one occurrence of it
// into the message, merging as the wire format asks (a later scalar replaces, a later message
// merges, a repeated field appends). Fields missing from the table are skipped.

template <class M>
struct FieldRule {
  // The lookup stops at the first entry with the number, so a number repeated in a table would
  // leave its later entry unreachable.
  std::uint32_t number;
  std::string_view name;
  // A plain function pointer, so that tables can be constexpr. It receives the wire type from the
  // key already read; the value itself is still unread.
  bool (*read)(WireReader& r, WireType type, int depth, M& m);
};

// Left undefined on purpose of the type check: decoding a message type that has no specialization
// fails to compile.
template <class M>
struct Schema;

// On false, `m` may be half filled: fields read before the failure stay in it. decode drops the
// whole envelope then, so no caller sees such a message.
template <class M>
bool decode_fields(WireReader& r, int depth, M& m) {
  while (r.more()) {
    std::uint32_t number = 0;
    WireType type{};
    // The field isn't known yet, so this failure adds no name of its own: key byte 0x0E at the top
    // level gives just "invalid wire type value: 6".
    if (!r.read_key(number, type)) return false;
    const FieldRule<M>* rule = nullptr;
    for (const auto& candidate : Schema<M>::fields) {
      if (candidate.number == number) {
        rule = &candidate;
        break;
      }
    }
    if (rule == nullptr) {
      // Skipping still parses the value, so a malformed unknown field fails the frame. Passing
      // `depth` makes groups inside it count towards the recursion limit along with the messages
      // around it.
      if (!r.skip_field(number, type, depth)) return false;
    } else if (!rule->read(r, type, depth, m)) {
      // The inner loop returns first, so its name comes first: a bad server_id gives
      // "Ready.server_id: ServerEnvelope.message: ...".
      return r.in_field(Schema<M>::name, rule->name);
    }
  }
  return true;
}

// The inner loop must run with the `level` that read_message hands over, not with `depth`;
// otherwise nesting would not add up towards the recursion limit. `m` is captured by reference and
// is filled in place, which is what lets a repeated occurrence merge.
template <class M>
bool read_nested(WireReader& r, WireType type, int depth, M& m) {
  return r.read_message(
      type, depth, [&m](WireReader& inner, int level) { return decode_fields(inner, level, m); });
}

// How a 32-bit signed field is carried: zigzag (sint32) or as a plain varint (int32, enums).
enum class Signed { sint32, int32 };

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
// Also true for a list of integers, which is why read_value has to test for that type before it
// asks this trait.
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};

// Reads one occurrence of a field into `value`, by the value's type.
template <Signed sign, class T>
bool read_value(WireReader& r, WireType type, int depth, T& value) {
  // The types are compared exactly and the first match is the one compiled. The integer list has
  // to come before the general vector case, which would treat its elements as nested messages.
  if constexpr (std::is_same_v<T, std::uint64_t>) {
    return r.read_uint64(type, value);
  } else if constexpr (std::is_same_v<T, std::uint32_t>) {
    return r.read_uint32(type, value);
  } else if constexpr (std::is_same_v<T, std::int32_t>) {
    // The one place where `sign` changes the result: the varint 3 is -2 as sint32 and 3 as int32.
    return sign == Signed::sint32 ? r.read_sint32(type, value) : r.read_int32(type, value);
  } else if constexpr (std::is_same_v<T, bool>) {
    return r.read_bool(type, value);
  } else if constexpr (std::is_same_v<T, Bytes>) {
    return r.read_bytes(type, value);
  } else if constexpr (std::is_same_v<T, std::string>) {
    return r.read_string(type, value);
  } else if constexpr (std::is_same_v<T, std::vector<std::int32_t>>) {
    // Without this, declaring a list with int32_field would compile and still undo a zigzag that
    // the sender had not applied.
    static_assert(sign == Signed::sint32, "repeated integers of this protocol are sint32");
    // Takes one unpacked element or a whole packed run, as `type` says, and appends to what the
    // list already holds.
    return r.read_repeated_sint32(type, value);
  } else if constexpr (IsOptional<T>::value) {
    // Created before its content is read, so an empty message still counts as present. An existing
    // value is kept, so that a second occurrence merges into it.
    if (!value) value.emplace();
    return read_nested(r, type, depth, *value);
  } else if constexpr (IsVector<T>::value) {
    // One new element per occurrence, even for an empty message. The reference to back() holds
    // during the read because nested fields go into the element and not into this list.
    value.emplace_back();
    return read_nested(r, type, depth, value.back());
  } else {
    // The condition is false whenever this branch is compiled. It depends on T, so that it fires
    // for an unsupported member type and not for the template itself.
    static_assert(IsVector<T>::value, "no wire form for this field type");
  }
}

// Splits a member pointer's type into its parts: for &Ready::ack_seq, Message is Ready and Value
// is std::uint64_t.
template <class P>
struct MemberOf;
template <class M, class V>
struct MemberOf<V M::*> {
  using Message = M;
  using Value = V;
};

// The member is a template argument and not a captured value. The lambda therefore captures
// nothing and converts to the function pointer that FieldRule stores.
template <auto member, Signed sign>
constexpr FieldRule<typename MemberOf<decltype(member)>::Message> rule(std::uint32_t number,
                                                                       std::string_view name) {
  using M = typename MemberOf<decltype(member)>::Message;
  return {number, name, [](WireReader& r, WireType type, int depth, M& m) {
            return read_value<sign>(r, type, depth, m.*member);
          }};
}

// A field of any type but int32; 32-bit signed fields and lists are sint32.
template <auto member>
constexpr auto field(std::uint32_t number, std::string_view name) {
  return rule<member, Signed::sint32>(number, name);
}
// An int32 or enum field.
template <auto member>
constexpr auto int32_field(std::uint32_t number, std::string_view name) {
  return rule<member, Signed::int32>(number, name);
}

template <>
struct Schema<PlayRecord> {
  static constexpr std::string_view name = "PlayRecord";
  // std::array deduces its length and needs entries of one type, so a member of another message
  // listed here by mistake does not compile.
  static constexpr std::array fields = {
      field<&PlayRecord::cards>(1, "cards"),
      field<&PlayRecord::transition_seq>(2, "transition_seq"),
  };
};

// For example, the bytes 08 06 10 02 give card_type 3 (zigzag 6) and count 2 (a plain varint).
template <>
struct Schema<CardCount> {
  static constexpr std::string_view name = "CardCount";
  static constexpr std::array fields = {
      field<&CardCount::card_type>(1, "card_type"),
      field<&CardCount::count>(2, "count"),
  };
};

// A position missing from the frame stays 0, the same as one sent as 0.
template <>
struct Schema<PlaySequenceItem> {
  static constexpr std::string_view name = "PlaySequenceItem";
  static constexpr std::array fields = {
      field<&PlaySequenceItem::position>(1, "position"),
      field<&PlaySequenceItem::cards>(2, "cards"),
  };
};

// The signed fields here are zigzag: a status of 1 travels as the varint 2. When a snapshot merges
// into an earlier one its lists grow, while its scalars are overwritten.
template <>
struct Schema<GameSnapshot> {
  static constexpr std::string_view name = "GameSnapshot";
  static constexpr std::array fields = {
      field<&GameSnapshot::hand_cards>(1, "hand_cards"),
      field<&GameSnapshot::bottom_cards>(2, "bottom_cards"),
      field<&GameSnapshot::prev_player_history>(3, "prev_player_history"),
      field<&GameSnapshot::self_history>(4, "self_history"),
      field<&GameSnapshot::next_player_history>(5, "next_player_history"),
      field<&GameSnapshot::opposite_player_history>(6, "opposite_player_history"),
      field<&GameSnapshot::game_count>(7, "game_count"),
      field<&GameSnapshot::remaining_cards>(8, "remaining_cards"),
      field<&GameSnapshot::landlord_position>(9, "landlord_position"),
      field<&GameSnapshot::need_operate>(10, "need_operate"),
      field<&GameSnapshot::bid_order>(11, "bid_order"),
      field<&GameSnapshot::bids>(12, "bids"),
      field<&GameSnapshot::play_sequence>(13, "play_sequence"),
      field<&GameSnapshot::self_dizhu_position>(14, "self_dizhu_position"),
      field<&GameSnapshot::current_hand_cards>(15, "current_hand_cards"),
      field<&GameSnapshot::status>(16, "status"),
      field<&GameSnapshot::reset_version>(17, "reset_version"),
  };
};

template <>
struct Schema<AiAdviceRef> {
  static constexpr std::string_view name = "AiAdviceRef";
  static constexpr std::array fields = {
      field<&AiAdviceRef::decision_key>(1, "decision_key"),
      field<&AiAdviceRef::source_revision>(2, "source_revision"),
      field<&AiAdviceRef::operation>(3, "operation"),
  };
};

// The two fields are read independently, so a frame that sets both keeps both.
template <>
struct Schema<AiCardAction> {
  static constexpr std::string_view name = "AiCardAction";
  static constexpr std::array fields = {
      field<&AiCardAction::cards>(1, "cards"),
      field<&AiCardAction::pass>(2, "pass"),
  };
};

// The `action` oneof: a bid replaces whatever member was set; a play merges into a play already
// set and replaces a bid.
bool read_bid(WireReader& r, WireType type, int, AiRecommendationCandidate& m) {
  // Read into a local first, so the action changes after a successful read and not before.
  std::int32_t bid = 0;
  if (!r.read_sint32(type, bid)) return false;
  m.action = bid;
  return true;
}
bool read_play(WireReader& r, WireType type, int depth, AiRecommendationCandidate& m) {
  // Replaced only when it isn't a play yet; resetting it each time would lose the cards of an
  // earlier occurrence.
  if (!std::holds_alternative<AiCardAction>(m.action)) m.action = AiCardAction{};
  return read_nested(r, type, depth, std::get<AiCardAction>(m.action));
}

// The oneof needs its own readers because read_value has no case for a variant. Both entries carry
// the oneof's name, so a failure in either reads "AiRecommendationCandidate.action".
template <>
struct Schema<AiRecommendationCandidate> {
  static constexpr std::string_view name = "AiRecommendationCandidate";
  static constexpr std::array fields = {
      FieldRule<AiRecommendationCandidate>{1, "action", &read_bid},
      FieldRule<AiRecommendationCandidate>{2, "action", &read_play},
      field<&AiRecommendationCandidate::win_probability_ppm>(3, "win_probability_ppm"),
  };
};

// Number 9 is not in the table, so a field 9 is skipped like any unknown one.
template <>
struct Schema<Ready> {
  static constexpr std::string_view name = "Ready";
  static constexpr std::array fields = {
      field<&Ready::server_id>(1, "server_id"),
      field<&Ready::server_instance_generation>(2, "server_instance_generation"),
      field<&Ready::session_generation>(3, "session_generation"),
      field<&Ready::connection_generation>(4, "connection_generation"),
      field<&Ready::token_expires_at_ms>(5, "token_expires_at_ms"),
      field<&Ready::ack_seq>(6, "ack_seq"),
      field<&Ready::revision>(7, "revision"),
      field<&Ready::snapshot>(8, "snapshot"),
      field<&Ready::capsule>(10, "capsule"),
      field<&Ready::checkpoint_seq>(11, "checkpoint_seq"),
      field<&Ready::capsule_generation>(12, "capsule_generation"),
      field<&Ready::ai_advice>(13, "ai_advice"),
  };
};

// Shares many members with Ready but under other numbers: capsule is 5 here and 10 there, so
// entries can't be copied across.
template <>
struct Schema<Ack> {
  static constexpr std::string_view name = "Ack";
  static constexpr std::array fields = {
      field<&Ack::session_generation>(1, "session_generation"),
      field<&Ack::ack_seq>(2, "ack_seq"),
      field<&Ack::revision>(3, "revision"),
      field<&Ack::snapshot>(4, "snapshot"),
      field<&Ack::capsule>(5, "capsule"),
      field<&Ack::checkpoint_seq>(6, "checkpoint_seq"),
      field<&Ack::capsule_generation>(7, "capsule_generation"),
      field<&Ack::ai_advice>(8, "ai_advice"),
  };
};

// Numbers 2 and 3 are absent and therefore skipped.
template <>
struct Schema<ReauthOk> {
  static constexpr std::string_view name = "ReauthOk";
  static constexpr std::array fields = {
      field<&ReauthOk::token_expires_at_ms>(1, "token_expires_at_ms"),
      field<&ReauthOk::ai_advice_enabled>(4, "ai_advice_enabled"),
      field<&ReauthOk::ai_advice>(5, "ai_advice"),
  };
};

template <>
struct Schema<ServerDrain> {
  static constexpr std::string_view name = "ServerDrain";
  static constexpr std::array fields = {
      field<&ServerDrain::region_hint>(1, "region_hint"),
      field<&ServerDrain::capsule>(2, "capsule"),
      field<&ServerDrain::checkpoint_seq>(3, "checkpoint_seq"),
      field<&ServerDrain::session_generation>(4, "session_generation"),
      field<&ServerDrain::capsule_generation>(5, "capsule_generation"),
      field<&ServerDrain::revision>(6, "revision"),
  };
};

// `code` is the one field declared with int32_field: a code of 5 travels as the varint 5, where a
// sint32 would send 10.
template <>
struct Schema<ErrorResponse> {
  static constexpr std::string_view name = "ErrorResponse";
  static constexpr std::array fields = {
      int32_field<&ErrorResponse::code>(1, "code"),
      field<&ErrorResponse::action>(2, "action"),
      field<&ErrorResponse::retry_after_ms>(3, "retry_after_ms"),
  };
};

// Candidates keep the order in which they appear in the frame.
template <>
struct Schema<AiRecommendationUpdate> {
  static constexpr std::string_view name = "AiRecommendationUpdate";
  static constexpr std::array fields = {
      field<&AiRecommendationUpdate::session_generation>(1, "session_generation"),
      field<&AiRecommendationUpdate::revision>(2, "revision"),
      field<&AiRecommendationUpdate::decision_key>(3, "decision_key"),
      field<&AiRecommendationUpdate::operation>(4, "operation"),
      field<&AiRecommendationUpdate::status>(5, "status"),
      field<&AiRecommendationUpdate::candidates>(6, "candidates"),
      field<&AiRecommendationUpdate::unavailable_reason>(7, "unavailable_reason"),
  };
};

// Both strings must be UTF-8: a region of ED A0 80, an encoded surrogate, fails the whole frame.
template <>
struct Schema<LatencyProbeAck> {
  static constexpr std::string_view name = "LatencyProbeAck";
  static constexpr std::array fields = {
      field<&LatencyProbeAck::nonce>(1, "nonce"),
      field<&LatencyProbeAck::server_id>(2, "server_id"),
      field<&LatencyProbeAck::region>(3, "region"),
  };
};

// The envelope's `message` oneof: the same member again merges into it, another replaces it.
template <class Member>
bool read_member(WireReader& r, WireType type, int depth, ServerEnvelope& envelope) {
  if (!envelope.message || !std::holds_alternative<Member>(*envelope.message)) {
    // Destroys the member held before, with everything decoded into it. It runs before the read,
    // so an empty member is still set.
    envelope.message.emplace(std::in_place_type<Member>);
  }
  return read_nested(r, type, depth, std::get<Member>(*envelope.message));
}

// Number 4 is absent, so such a field is skipped and leaves `message` as it was.
template <>
struct Schema<ServerEnvelope> {
  static constexpr std::string_view name = "ServerEnvelope";
  static constexpr std::array fields = {
      FieldRule<ServerEnvelope>{1, "message", &read_member<Ready>},
      FieldRule<ServerEnvelope>{2, "message", &read_member<Ack>},
      FieldRule<ServerEnvelope>{3, "message", &read_member<ReauthOk>},
      FieldRule<ServerEnvelope>{5, "message", &read_member<ServerDrain>},
      FieldRule<ServerEnvelope>{6, "message", &read_member<ErrorResponse>},
      FieldRule<ServerEnvelope>{7, "message", &read_member<AiRecommendationUpdate>},
      FieldRule<ServerEnvelope>{8, "message", &read_member<LatencyProbeAck>},
  };
};

}  // namespace

// An empty frame succeeds with no message set, because the loop has nothing to read. Callers must
// check `message` before using it.
Result<ServerEnvelope> ServerEnvelope::decode(std::span<const std::uint8_t> frame) {
  WireReader r(frame);
  ServerEnvelope envelope;
  // The envelope is level 0: its members are the first level of nesting.
  if (!decode_fields(r, 0, envelope)) {
    return fail("failed to decode Protobuf message: " + r.failure_text());
  }
  return envelope;
}

std::string_view error_code_name(std::int32_t code) {
  // The code is the index, so the empty entries for 7 to 9 keep 10 at its own name.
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
  // The range is checked before indexing. Code 7 passes it but finds an empty entry, and code 16
  // fails it; both give names[0].
  if (code < 0 || code >= static_cast<std::int32_t>(names.size()) || names[code].empty()) {
    return names[0];
  }
  return names[code];
}

std::optional<std::vector<std::uint8_t>> ai_card_kinds(std::span<const std::int32_t> cards) {
  std::vector<std::uint8_t> kinds;
  kinds.reserve(cards.size());
  for (std::int32_t code : cards) {
    // A negative code becomes a large unsigned value (-1 becomes 4294967295), so the one
    // comparison below rejects both ends of the range.
    const auto value = static_cast<std::uint32_t>(code);
    if (value >= 15) return std::nullopt;
    kinds.push_back(static_cast<std::uint8_t>(value));
  }
  // An empty input arrives here too and gives an empty list, which callers can tell apart from
  // nullopt.
  return kinds;
}

}  // namespace vantorel::tracking
