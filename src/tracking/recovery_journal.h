#pragma once

// The round's journal of sequenced messages (observations and new-round requests) that the node
// has not yet taken into a checkpoint, with the newest checkpoint capsule. A new connection resumes
// from the capsule and replays the records after it. Memory only; one per round.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <variant>

#include "base/error.h"
#include "tracking/client_messages.h"

namespace vantorel::tracking {

// What the connection loop asks the journal to number and keep.
struct SequencedObservation {
  Bytes payload;
};
struct SequencedNewRound {};
using SequencedItem = std::variant<SequencedObservation, SequencedNewRound>;

class RecoveryJournal {
 public:
  static constexpr std::size_t kMaxRecords = 240;
  static constexpr std::uint64_t kMaxEncodedSize = 262'144;
  // The loop offers a new message only with at most this much held (and fewer than 240 records).
  static constexpr std::uint64_t kRoomEncodedSize = 253'952;
  static constexpr std::size_t kMaxCapsuleSize = 65'536;

  // Numbers and keeps the item; returns the message to send (an `Observation` or a `NewRound`).
  // On failure the journal is unchanged.
  Result<ClientMessage> append(SequencedItem item);

  // Takes a checkpoint from `Ready`, `Ack` or `ServerDrain`; drops the records it covers.
  Result<void> accept_checkpoint(std::uint64_t checkpoint_seq, std::uint64_t capsule_generation,
                                 std::uint64_t revision, Bytes capsule, std::uint64_t ack_seq);

  // The hello's resume block: none until a capsule is held.
  std::optional<Resume> resume_block() const;

  // An acknowledgement up to `ack_seq` at `revision` (written by the tracker state).
  void record_ack(std::uint64_t ack_seq, std::uint64_t revision) {
    acked_seq_ = ack_seq;
    revision_ = revision;
  }

  // Whether the loop may offer a new sequenced message.
  bool has_room() const {
    return encoded_size_ <= kRoomEncodedSize && records_.size() < kMaxRecords;
  }

  std::uint64_t sent_seq() const { return sent_seq_; }
  std::uint64_t acked_seq() const { return acked_seq_; }
  std::uint64_t revision() const { return revision_; }
  std::uint64_t checkpoint_seq() const { return checkpoint_seq_; }
  std::uint64_t capsule_generation() const { return capsule_generation_; }
  std::uint64_t checkpoint_revision() const { return checkpoint_revision_; }
  std::uint64_t encoded_size() const { return encoded_size_; }
  std::size_t record_count() const { return records_.size(); }
  bool has_capsule() const { return !capsule_.empty(); }
  const Bytes& capsule() const { return capsule_; }
  const std::deque<JournalRecord>& records() const { return records_; }

 private:
  Bytes capsule_;
  std::deque<JournalRecord> records_;
  std::uint64_t sent_seq_ = 0;
  std::uint64_t acked_seq_ = 0;
  std::uint64_t revision_ = 0;
  std::uint64_t checkpoint_seq_ = 0;
  std::uint64_t capsule_generation_ = 0;
  std::uint64_t checkpoint_revision_ = 0;
  std::uint64_t encoded_size_ = 0;
};

}  // namespace vantorel::tracking
