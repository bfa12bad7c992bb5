/*
 * Builds the protobuf messages of the fake node from JSON settings and holds no state of its own.
 * The deck comes from the Hello, build_snapshot subtracts the cards seen from it or takes a fixed
 * histogram, and remaining_of reads the result back out of the message. For advice,
 * advice_operation checks the operation both when a decision is announced and when build_advice
 * makes the update. Unusable snapshot fields are mostly skipped without a word, while bad advice
 * settings mostly come back as errors.
 */
#include "support/fake_services/node_messages.h"

#include <algorithm>

#include "base/sha256.h"

namespace vantorel::fake_services {

namespace {

// A value of another kind gives 0, so callers test is_integer() first wherever 0 must differ from
// "not a number".
std::int64_t integer(const json::Value& v) {
  if (v.kind() == json::Value::Kind::signed_integer) return v.as_signed();
  if (v.kind() == json::Value::Kind::unsigned_integer)
    return static_cast<std::int64_t>(v.as_unsigned());
  return 0;
}

// Calls add for each integer in the array, in order. Elements of other kinds are skipped, and a
// value that is not an array adds nothing.
template <class Add>
void add_cards(const json::Value& cards, Add add) {
  if (!cards.is_array()) return;
  for (const auto& card : cards.elements()) {
    if (card.is_integer()) add(static_cast<std::int32_t>(integer(card)));
  }
}

// Records are numbered from 1 within each call, so every player's history has its own sequence. An
// empty play still gets a record and uses up a number: [[3], [], [4]] gives sequences 1, 2, 3 with
// the second holding no cards.
void add_history(const json::Value& plays,
                 google::protobuf::RepeatedPtrField<pb::PlayRecord>* out) {
  if (!plays.is_array()) return;
  std::uint64_t transition = 0;
  for (const auto& play : plays.elements()) {
    auto* record = out->Add();
    add_cards(play, [&](std::int32_t c) { record->add_cards(c); });
    record->set_transition_seq(++transition);
  }
}

}  // namespace

KindCounts deck_of(const pb::Hello& hello) {
  // The default is 13 kinds of four plus two single cards, 54 in all. It stays whole unless the
  // profile gives exactly 15 counts, so a partial list is never mixed in.
  KindCounts deck{4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 1, 1};
  const auto& counts = hello.runtime_profile().card_counts();
  if (counts.size() == static_cast<int>(deck.size())) {
    std::copy(counts.begin(), counts.end(), deck.begin());
  }
  return deck;
}

pb::GameSnapshot build_snapshot(const SnapshotConfig& config, const KindCounts& deck,
                                const std::optional<KindCounts>& seen) {
  pb::GameSnapshot s;
  // The full deck is the fallback: it is also what "fixed" without a histogram and
  // "deck_minus_seen" before any observation produce.
  KindCounts remaining = deck;
  if (config.mode == "fixed" && config.remaining) {
    remaining = *config.remaining;
  } else if (config.mode == "deck_minus_seen" && seen) {
    for (std::size_t k = 0; k < remaining.size(); ++k) {
      // The counts are unsigned, so the comparison must come before the subtraction: 4 in the deck
      // and 5 seen gives 0 instead of wrapping to a huge number.
      remaining[k] = (*seen)[k] > remaining[k] ? 0 : remaining[k] - (*seen)[k];
    }
  }
  for (std::size_t k = 0; k < remaining.size(); ++k) {
    auto* count = s.add_remaining_cards();
    count->set_card_type(static_cast<std::int32_t>(k));
    count->set_count(remaining[k]);
  }
  const json::Value& f = config.fields;
  auto field = [&](std::string_view key) -> const json::Value* { return f.find(key); };
  // The game count starts at 1 and a setting may replace it. The fields below have no such default
  // and stay unset when the setting is absent or of the wrong kind.
  s.set_game_count(1);
  if (const auto* v = field("game_count"); v && v->is_integer()) {
    s.set_game_count(static_cast<std::uint64_t>(integer(*v)));
  }
  if (const auto* v = field("landlord_position"); v && v->is_integer()) {
    s.set_landlord_position(static_cast<std::int32_t>(integer(*v)));
  }
  if (const auto* v = field("self_dizhu_position"); v && v->is_integer()) {
    s.set_self_dizhu_position(static_cast<std::int32_t>(integer(*v)));
  }
  if (const auto* v = field("status"); v && v->is_integer()) {
    s.set_status(static_cast<std::int32_t>(integer(*v)));
  }
  if (const auto* v = field("need_operate"); v && v->is_bool()) s.set_need_operate(v->as_bool());
  if (const auto* v = field("hand_cards"))
    add_cards(*v, [&](std::int32_t c) { s.add_hand_cards(c); });
  if (const auto* v = field("bottom_cards")) {
    add_cards(*v, [&](std::int32_t c) { s.add_bottom_cards(c); });
  }
  if (const auto* v = field("current_hand_cards")) {
    add_cards(*v, [&](std::int32_t c) { s.add_current_hand_cards(c); });
  }
  if (const auto* v = field("prev_player_history")) {
    add_history(*v, s.mutable_prev_player_history());
  }
  if (const auto* v = field("self_history")) add_history(*v, s.mutable_self_history());
  if (const auto* v = field("next_player_history")) {
    add_history(*v, s.mutable_next_player_history());
  }
  if (const auto* v = field("opposite_player_history")) {
    add_history(*v, s.mutable_opposite_player_history());
  }
  if (const auto* v = field("play_sequence"); v && v->is_array()) {
    for (const auto& item : v->elements()) {
      auto* play = s.add_play_sequence();
      if (const auto* position = item.find("position"); position && position->is_integer()) {
        play->set_position(static_cast<std::int32_t>(integer(*position)));
      }
      if (const auto* cards = item.find("cards")) {
        add_cards(*cards, [&](std::int32_t c) { play->add_cards(c); });
      }
    }
  }
  return s;
}

KindCounts remaining_of(const pb::GameSnapshot& snapshot) {
  KindCounts out{};
  for (const auto& count : snapshot.remaining_cards()) {
    // Card types outside 0 to 14 are dropped so that they cannot index past the array. Kinds the
    // snapshot does not list stay 0, and the last entry wins if a kind is repeated.
    if (count.card_type() >= 0 && count.card_type() < static_cast<int>(out.size())) {
      out[static_cast<std::size_t>(count.card_type())] = count.count();
    }
  }
  return out;
}

Result<std::uint32_t> advice_operation(const json::Value& advice) {
  if (!advice.is_object()) return fail("advice must be an object or null");
  const json::Value* operation = advice.find("operation");
  // A setting that names no operation is taken as play.
  if (operation == nullptr) return 2u;
  if (!operation->is_integer() || (integer(*operation) != 1 && integer(*operation) != 2)) {
    return fail("advice.operation must be 1 (bid) or 2 (play)");
  }
  return static_cast<std::uint32_t>(integer(*operation));
}

Result<pb::AiRecommendationUpdate> build_advice(const json::Value& advice,
                                                std::uint64_t session_generation,
                                                std::uint64_t revision,
                                                const std::string& decision_key) {
  auto operation = advice_operation(advice);
  if (!operation) return fail(operation.error());
  pb::AiRecommendationUpdate update;
  update.set_session_generation(session_generation);
  update.set_revision(revision);
  update.set_decision_key(decision_key);
  update.set_operation(*operation);
  // An unavailable reason wins over candidates: when both are given, the candidates are not read.
  if (const auto* reason = advice.find("unavailable_reason")) {
    if (!reason->is_integer()) return fail("advice.unavailable_reason must be a number");
    update.set_status(2);
    update.set_unavailable_reason(static_cast<std::uint32_t>(integer(*reason)));
    return update;
  }
  update.set_status(1);
  const json::Value* candidates = advice.find("candidates");
  // An empty array is accepted and gives status 1 with no candidates.
  if (candidates == nullptr || !candidates->is_array()) {
    return fail("advice needs `candidates` or `unavailable_reason`");
  }
  for (const auto& item : candidates->elements()) {
    if (!item.is_object()) return fail("an advice candidate must be an object");
    auto* candidate = update.add_candidates();
    if (const auto* win = item.find("win_ppm"); win && win->is_integer()) {
      candidate->set_win_probability_ppm(static_cast<std::uint32_t>(integer(*win)));
    }
    // A bid ends the candidate here, so "pass" and "cards" beside it are ignored. A bid that is
    // not an integer becomes 0.
    if (const auto* bid = item.find("bid")) {
      candidate->set_bid(static_cast<std::int32_t>(integer(*bid)));
      continue;
    }
    // mutable_play() creates the play message even when neither "pass" nor "cards" follows, so a
    // candidate without a bid always carries a play.
    auto* play = candidate->mutable_play();
    if (const auto* pass = item.find("pass"); pass && pass->is_bool()) {
      play->set_pass(pass->as_bool());
    }
    if (const auto* cards = item.find("cards")) {
      add_cards(*cards, [&](std::int32_t c) { play->add_cards(c); });
    }
  }
  return update;
}

std::string decision_key(const std::string& sid, std::uint64_t revision) {
  // The key is the raw digest, not hex, and depends only on its two inputs, so the same sid and
  // revision give the same key again.
  const auto hash = sha256("decision:" + sid + ":" + std::to_string(revision));
  return std::string(reinterpret_cast<const char*>(hash.data()), hash.size());
}

}  // namespace vantorel::fake_services
