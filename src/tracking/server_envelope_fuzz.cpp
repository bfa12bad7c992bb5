// Any frame from a node either decodes or gives the decoding error: never a crash, never a read
// past the frame, and never more memory than a small multiple of the frame's size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "tracking/server_messages.h"

namespace {

// Rough size of what a decoded envelope holds, to catch allocation out of proportion to the input.
std::size_t held_elements(const vantorel::tracking::ServerEnvelope& envelope) {
  using namespace vantorel::tracking;
  if (!envelope.message) return 0;
  auto snapshot_size = [](const std::optional<GameSnapshot>& s) -> std::size_t {
    if (!s) return 0;
    std::size_t n = s->hand_cards.size() + s->bottom_cards.size() + s->bids.size() +
                    s->current_hand_cards.size() + s->remaining_cards.size();
    for (const auto* list : {&s->prev_player_history, &s->self_history, &s->next_player_history,
                             &s->opposite_player_history}) {
      for (const auto& record : *list) n += 1 + record.cards.size();
    }
    for (const auto& item : s->play_sequence) n += 1 + item.cards.size();
    return n;
  };
  if (const auto* ready = std::get_if<Ready>(&*envelope.message)) {
    return snapshot_size(ready->snapshot) + ready->capsule.size() + ready->server_id.size();
  }
  if (const auto* ack = std::get_if<Ack>(&*envelope.message)) {
    return snapshot_size(ack->snapshot) + ack->capsule.size();
  }
  if (const auto* update = std::get_if<AiRecommendationUpdate>(&*envelope.message)) {
    std::size_t n = update->candidates.size() + update->decision_key.size();
    for (const auto& candidate : update->candidates) {
      if (const auto* play = std::get_if<AiCardAction>(&candidate.action)) n += play->cards.size();
    }
    return n;
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto decoded = vantorel::tracking::ServerEnvelope::decode(std::span(data, size));
  if (decoded) {
    // Every element held came from at least one byte of the frame.
    if (held_elements(*decoded) > size) std::abort();
  } else if (decoded.error().message().rfind("failed to decode Protobuf message: ", 0) != 0) {
    std::abort();
  }
  return 0;
}
