// Any frame from a node either decodes or gives the decoding error: never a crash, never a read
// past the frame, and never work out of proportion to the frame: the allocations and the bytes
// asked for stay within fixed multiples of its size, however the node shapes its fields.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "tracking/server_messages.h"
#include "tracking/testing/allocation_counter.h"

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

// The decoder's work, bounded by the frame: every allocation is paid for by at least one byte of
// it (a few hundred more for the error text of a deeply nested failure), and lists that grow by
// doubling ask for at most a small multiple of what they end up holding. The largest decoded
// element (an AI candidate, 48 bytes) comes from two bytes.
constexpr std::size_t kCallsPerByte = 1;
constexpr std::size_t kExtraCalls = 256;
constexpr std::size_t kBytesPerByte = 128;
constexpr std::size_t kExtraBytes = 64 * 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using vantorel::tracking::testing_support::AllocationCounter;
  AllocationCounter counter;
  auto decoded = vantorel::tracking::ServerEnvelope::decode(std::span(data, size));
  const auto tally = counter.tally();
  if (tally.calls > kCallsPerByte * size + kExtraCalls) std::abort();
  if (tally.bytes > kBytesPerByte * size + kExtraBytes) std::abort();
  if (decoded) {
    // Every element held came from at least one byte of the frame.
    if (held_elements(*decoded) > size) std::abort();
  } else if (decoded.error().message().rfind("failed to decode Protobuf message: ", 0) != 0) {
    std::abort();
  }
  return 0;
}
