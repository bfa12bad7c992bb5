// A hostile node's stream of messages applied to one round: whatever arrives, the round's state
// stays consistent (the journal's invariants hold) and nothing crashes.
//
// Input: a sequence of steps. Each step is one step byte, then for step % 4 == 3 a two-byte
// length and that many bytes of one frame.
//   0: the loop appends an observation (when the journal allows it)
//   1: the loop sends a new round and marks the reset as pending
//   2: a reauthorisation goes out (pending renewal with a grant derived from the next bytes)
//   3: a frame from the node, decoded and applied; a connection end starts a new connection
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "tracking/apply_server_message.h"
#include "tracking/testing/tracker_state_fixture.h"

namespace {

using namespace vantorel::tracking;

void check_invariants(const RecoveryJournal& journal) {
  const bool ok = journal.acked_seq() <= journal.sent_seq() &&
                  journal.record_count() <= RecoveryJournal::kMaxRecords &&
                  journal.encoded_size() <= RecoveryJournal::kMaxEncodedSize &&
                  journal.has_capsule() == (journal.capsule_generation() != 0) &&
                  journal.record_count() == journal.sent_seq() - journal.checkpoint_seq();
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  testing_support::RoundFixture round;
  TrackerState& state = *round.state;
  vantorel::control::Grant grant;
  grant.session_generation = 1;
  grant.ai_advice_enabled = true;
  state.set_ai_availability(true);
  GrantDeadlines deadlines;

  std::size_t pos = 0;
  while (pos < size) {
    const std::uint8_t step = data[pos++];
    switch (step % 4) {
      case 0:
        if (state.journal.acked_seq() == state.journal.sent_seq() && state.journal.has_room()) {
          (void)state.journal.append(SequencedObservation{Bytes(step, 1)});
        }
        break;
      case 1:
        if (state.journal.acked_seq() == state.journal.sent_seq() && state.journal.has_room()) {
          if (state.journal.append(SequencedNewRound{})) {
            state.reset_pending = state.journal.sent_seq();
            state.set_advice_ref(std::nullopt);
          }
        }
        break;
      case 2: {
        PendingReauth pending{grant, {}, {}};
        pending.grant.expires_at = static_cast<std::int64_t>(step) << 56;
        pending.grant.ai_advice_enabled = (step & 0x80) != 0;
        deadlines.pending_reauth = pending;
        break;
      }
      default: {
        if (size - pos < 2) return 0;
        const std::size_t length = data[pos] | (std::size_t{data[pos + 1]} << 8);
        pos += 2;
        const std::size_t take = length < size - pos ? length : size - pos;
        auto envelope = ServerEnvelope::decode(std::span(data + pos, take));
        pos += take;
        if (!envelope || !envelope->message) break;
        auto applied = apply_server_message(state, std::move(*envelope->message), grant, deadlines);
        if (!applied) {
          // The connection (or the round) ends here; keep going as the next connection.
          deadlines = GrantDeadlines{};
          state.reset_pending.reset();
          if (state.outcome_phase == OutcomePhase::reported) {
            state.outcome_phase = OutcomePhase::recovery;
          }
        }
      }
    }
    check_invariants(state.journal);
    round.take_events();
  }
  return 0;
}
