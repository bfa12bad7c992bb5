/*
 * Applies one message from the node to the tracker state and decides whether the connection goes
 * on. apply_server_message picks a handler by message type, and the handlers check the message
 * against the recovery journal, the grant or the pending renewal before they change the state. An
 * empty result means carry on; otherwise the ConnectionEnd holds either an Error with text or a
 * Lost with a reason. Acks and renewals set the advice reference, and that reference later decides
 * which recommendation updates are accepted.
 */
#include "tracking/apply_server_message.h"

#include <iostream>
#include <utility>

namespace vantorel::tracking {
namespace {

std::unexpected<ConnectionEnd> end_round(std::string text) {
  return std::unexpected<ConnectionEnd>(Error(std::move(text)));
}
std::unexpected<ConnectionEnd> end_round(Error error) {
  return std::unexpected<ConnectionEnd>(std::move(error));
}
// Ends with Lost instead of Error, so the caller can tell a dropped connection from a failed
// round.
std::unexpected<ConnectionEnd> end_connection(std::string reason) {
  return std::unexpected<ConnectionEnd>(Lost{std::move(reason)});
}

ApplyResult apply(TrackerState& state, Ack ack, const control::Grant& grant) {
  RecoveryJournal& journal = state.journal;
  // The ack must name exactly the last sequence sent: with 5 sent, an ack for 4 ends the round.
  // Neither the acked sequence nor the revision may go backwards.
  if (ack.session_generation != grant.session_generation || ack.ack_seq != journal.sent_seq() ||
      ack.ack_seq < journal.acked_seq() || ack.revision < journal.revision()) {
    return end_round("节点确认序号不匹配");
  }
  bool carries_state = false;
  // A newer revision is accepted only with both a capsule and a snapshot, so the journal and the
  // visible state advance together.
  if (ack.revision > journal.revision()) {
    if (ack.capsule.empty() || !ack.snapshot) return end_round("节点缺少状态快照");
    carries_state = true;
  } else {
    // At an unchanged revision a bare ack is normal, and it leaves the current advice reference
    // alone.
    carries_state = ack.snapshot.has_value() || ack.ai_advice.has_value();
  }
  // The journal takes the checkpoint before on_ack runs, so a refused one ends the round with the
  // tracker state still as it was.
  if (!ack.capsule.empty()) {
    auto accepted = journal.accept_checkpoint(ack.checkpoint_seq, ack.capsule_generation,
                                              ack.revision, std::move(ack.capsule), ack.ack_seq);
    if (!accepted) return end_round(std::move(accepted.error()));
  }
  state.on_ack(ack.ack_seq, ack.revision, std::move(ack.snapshot));
  if (carries_state) {
    state.set_advice_ref(accept_advice_ref(state, std::move(ack.ai_advice), ack.revision));
  }
  // This runs after the advice reference is set above, so advice that arrives with the ack
  // covering the reset is dropped too. With a reset pending at 7, an ack for 7 or later clears it.
  if (state.reset_pending && ack.ack_seq >= *state.reset_pending) {
    state.set_advice_ref(std::nullopt);
    state.reset_pending.reset();
  }
  return {};
}

ApplyResult apply(TrackerState& state, ReauthOk reply, GrantDeadlines& deadlines) {
  // The pending renewal is taken out before any check, so each one is answered at most once and a
  // second reply ends the round.
  std::optional<PendingReauth> pending = std::exchange(deadlines.pending_reauth, std::nullopt);
  if (!pending) return end_round("收到未知的续期结果");
  // Widened to 64 bits before multiplying, because an expiry such as 1,700,000,000 seconds no
  // longer fits 32 bits in milliseconds.
  const std::uint64_t expected_ms = static_cast<std::uint64_t>(pending->grant.expires_at) * 1000u;
  // The expiry must match the renewed grant exactly. The reply may switch advice off where the
  // grant allows it, but not on where it doesn't, and it may not carry advice while saying it is
  // off.
  if (reply.token_expires_at_ms != expected_ms ||
      (reply.ai_advice_enabled && !pending->grant.ai_advice_enabled) ||
      (reply.ai_advice && !reply.ai_advice_enabled)) {
    return end_round("记牌续期结果不匹配");
  }
  state.set_ai_availability(reply.ai_advice_enabled);
  state.set_advice_ref(
      accept_advice_ref(state, std::move(reply.ai_advice), state.journal.revision()));
  // The deadlines are derived from the grant's issue time, not from the moment the reply arrived.
  // Only the two times are copied, so pending_reauth stays empty.
  const GrantDeadlines renewed = grant_deadlines(pending->grant, pending->issued_at);
  deadlines.refresh_at = renewed.refresh_at;
  deadlines.expiry_at = renewed.expiry_at;
  state.send(SessionEvent{SessionEvent::Renewed{}});
  return {};
}

// Every path ends the connection. On success the final checkpoint is in the journal first, and the
// end is a Lost.
ApplyResult apply(TrackerState& state, ServerDrain drain, const control::Grant& grant) {
  RecoveryJournal& journal = state.journal;
  if (drain.session_generation != grant.session_generation || drain.revision < journal.revision()) {
    return end_round("节点迁移代次不符");
  }
  // A drain acknowledges nothing new, so the journal's own acked sequence is passed back to it.
  auto accepted =
      journal.accept_checkpoint(drain.checkpoint_seq, drain.capsule_generation, drain.revision,
                                std::move(drain.capsule), journal.acked_seq());
  if (!accepted) return end_round(std::move(accepted.error()));
  return end_connection("server_drain");
}

ApplyResult apply(TrackerState& state, const AiRecommendationUpdate& update,
                  const control::Grant& grant) {
  // An update must match the session, the journal's revision and the decision the reference names.
  // One that doesn't is merely late, so it is ignored without ending the connection.
  const auto& ref = state.advice_ref;
  const bool current =
      ref && state.ai_enabled && update.session_generation == grant.session_generation &&
      update.revision == state.journal.revision() && update.revision == ref->source_revision &&
      update.decision_key == ref->decision_key && update.operation == ref->operation;
  if (!current) return {};
  // Malformed advice is logged and dropped; the advice shown before stays and the round continues.
  auto advice = advice_from_update(update);
  if (!advice) {
    std::cerr << "忽略 AI 建议：" << advice.error() << '\n';
    return {};
  }
  state.set_advice(std::move(*advice));
  return {};
}

// advice_from_update lets only reasons 1 to 4 through, so the default text serves 3 and 4.
std::string_view unavailable_text(std::uint32_t reason) {
  switch (reason) {
    case 1:
      return "服务繁忙，请稍后重试";
    case 2:
      return "计算超时，请稍后重试";
    default:
      return "服务异常，请稍后重试";
  }
}

std::expected<AiAdviceItem, std::string> advice_item(const AiRecommendationCandidate& candidate,
                                                     std::uint32_t operation) {
  // Parts per million, so 1,000,000 is certainty and still valid.
  if (candidate.win_probability_ppm > 1'000'000) return std::unexpected("AI 胜率无效");
  if (operation == 1) {
    const auto* bid = std::get_if<std::int32_t>(&candidate.action);
    // The cast lets one comparison reject both ends: -1 becomes 4294967295, which is above 3.
    if (!bid || static_cast<std::uint32_t>(*bid) > 3) {
      return std::unexpected("AI 建议与决策类型不符");
    }
    return AiAdviceItem{AiAdviceItem::Bid{static_cast<std::uint32_t>(*bid)}};
  }
  const auto* play = std::get_if<AiCardAction>(&candidate.action);
  if (!play) return std::unexpected("AI 建议与决策类型不符");
  // A play is either cards or a pass, so both together and neither are refused.
  if (play->cards.size() > 20 || (play->cards.empty() && !play->pass) ||
      (!play->cards.empty() && play->pass)) {
    return std::unexpected("AI 出牌无效");
  }
  auto kinds = ai_card_kinds(play->cards);
  if (!kinds) return std::unexpected("AI 出牌无效");
  return AiAdviceItem{AiAdviceItem::Play{std::move(*kinds), candidate.win_probability_ppm}};
}

}  // namespace

// Accepts two shapes only: status 2 with a known reason and no candidates becomes a message, and
// status 1 with one to eight candidates and no known reason becomes a list.
std::expected<AiAdviceState, std::string> advice_from_update(const AiRecommendationUpdate& update) {
  const bool known_reason = update.unavailable_reason >= 1 && update.unavailable_reason <= 4;
  if (update.status == 2 && update.candidates.empty() && known_reason) {
    return AiAdviceState{
        AiAdviceState::Message{std::string(unavailable_text(update.unavailable_reason))}};
  }
  if (update.status == 1 && !known_reason && !update.candidates.empty() &&
      update.candidates.size() <= 8) {
    AiAdviceState::Items items;
    items.items.reserve(update.candidates.size());
    for (const auto& candidate : update.candidates) {
      auto item = advice_item(candidate, update.operation);
      // One bad candidate rejects the whole update, so a shortened list is never shown.
      if (!item) return std::unexpected(std::move(item.error()));
      items.items.push_back(std::move(*item));
    }
    return AiAdviceState{std::move(items)};
  }
  return std::unexpected("AI 建议格式无效");
}

// The code is tested before the action, so code 13 gives its own Error even when action 1 would
// otherwise make it a Lost.
ConnectionEnd error_response_outcome(std::int32_t code, std::uint32_t action) {
  if (action > 7) action = 0;
  if (code == 4) return Lost{"server_drain"};
  if (code == 6) return Lost{"idle_timeout"};
  if (code == 13) return Error("节点暂不支持所选玩法");
  if (action == 1 || action == 3 || action == 4) return Lost{"connect_failed"};
  return Error("记牌服务已结束本次连接（" + std::string(error_code_name(code)) + "）");
}

// The message is taken by value so that handlers can move capsules and snapshots out of it.
ApplyResult apply_server_message(TrackerState& state, ServerMessage message,
                                 const control::Grant& grant, GrantDeadlines& deadlines) {
  if (std::holds_alternative<Ready>(message)) return end_round("节点返回了意外事件");
  if (auto* ack = std::get_if<Ack>(&message)) return apply(state, std::move(*ack), grant);
  if (auto* reply = std::get_if<ReauthOk>(&message)) {
    return apply(state, std::move(*reply), deadlines);
  }
  if (auto* drain = std::get_if<ServerDrain>(&message)) {
    return apply(state, std::move(*drain), grant);
  }
  if (const auto* response = std::get_if<ErrorResponse>(&message)) {
    return std::unexpected(error_response_outcome(response->code, response->action));
  }
  if (const auto* update = std::get_if<AiRecommendationUpdate>(&message)) {
    return apply(state, *update, grant);
  }
  return {};  // LatencyProbeAck: nothing to do
}

}  // namespace vantorel::tracking
