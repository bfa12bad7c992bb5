/*
 * Numbers outgoing messages, holds them in order, and drops them from the front once a checkpoint
 * covers them. `append` needs an acknowledgement through `record_ack` between calls, and
 * `resume_block` copies out the capsule and what remains. `encoded_size_` is the running sum of
 * the held records' sizes, so it changes together with `records_`.
 */
#include "tracking/recovery_journal.h"

#include <limits>
#include <utility>

namespace vantorel::tracking {

Result<ClientMessage> RecoveryJournal::append(SequencedItem item) {
  // The next number comes from `acked_seq_`, so appending before the acknowledgement would reuse
  // one: sent 1, acked 0 would give 1 again.
  if (acked_seq_ != sent_seq_ || records_.size() >= kMaxRecords) return fail("恢复记录已满");
  if (acked_seq_ == std::numeric_limits<std::uint64_t>::max()) return fail("记牌序号已满");
  const std::uint64_t seq = acked_seq_ + 1;

  JournalRecord record;
  if (auto* observation = std::get_if<SequencedObservation>(&item)) {
    record.record = Observation{seq, std::move(observation->payload)};
  } else {
    record.record = NewRound{seq};
  }
  const std::uint64_t size = tracking::encoded_size(record);
  // Checked before any member changes, so a refusal leaves the journal as it was.
  if (encoded_size_ + size > kMaxEncodedSize) return fail("恢复记录超过上限");

  ClientMessage message =
      std::visit([](const auto& member) { return ClientMessage(member); }, record.record);
  encoded_size_ += size;
  records_.push_back(std::move(record));
  sent_seq_ = seq;
  return message;
}

Result<void> RecoveryJournal::accept_checkpoint(std::uint64_t checkpoint_seq,
                                                std::uint64_t capsule_generation,
                                                std::uint64_t revision, Bytes capsule,
                                                std::uint64_t ack_seq) {
  const bool valid = !capsule.empty() && checkpoint_seq <= ack_seq &&
                     capsule.size() <= kMaxCapsuleSize && capsule_generation != 0 &&
                     ack_seq <= sent_seq_ && revision >= revision_;
  if (!valid) return fail("节点检查点无效");

  if (capsule_generation < capsule_generation_) return {};
  if (capsule_generation == capsule_generation_) {
    if (checkpoint_seq == checkpoint_seq_ && revision == checkpoint_revision_ &&
        capsule == capsule_) {
      return {};
    }
    return fail("同代检查点发生变化");
  }

  // The order matters, as the unsigned difference would wrap for an older seq. Holding seq 2 and
  // records 3 to 5, a checkpoint at 4 drops two, and one at 6 is refused.
  if (checkpoint_seq < checkpoint_seq_ || checkpoint_seq - checkpoint_seq_ > records_.size()) {
    return fail("恢复记录不连续");
  }
  for (std::uint64_t n = checkpoint_seq - checkpoint_seq_; n > 0; --n) {
    encoded_size_ -= tracking::encoded_size(records_.front());
    records_.pop_front();
  }
  checkpoint_seq_ = checkpoint_seq;
  capsule_generation_ = capsule_generation;
  checkpoint_revision_ = revision;
  revision_ = revision;
  capsule_ = std::move(capsule);
  return {};
}

std::optional<Resume> RecoveryJournal::resume_block() const {
  if (capsule_.empty()) return std::nullopt;
  return Resume{capsule_, std::vector<JournalRecord>(records_.begin(), records_.end())};
}

}  // namespace vantorel::tracking
