/*
 * Checks the journal's numbering, its two append limits, the checkpoint rules and the resume
 * block, first with fixed cases and then with a long random run. The fixed cases build their state
 * through `send_and_ack`, because an append is refused until the previous message is acknowledged.
 * `journal_with_checkpoint` gives the checkpoint tests a common starting point, and the random run
 * compares the journal's own size count with libprotobuf's after each step.
 */
#include "tracking/recovery_journal.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

#include "vantorel/tracker/v1/client.pb.h"

namespace vantorel::tracking {
namespace {

namespace pb = vantorel::tracker::v1;

// Appends and acknowledges one message, as a node answering at once would.
void send_and_ack(RecoveryJournal& journal, SequencedItem item) {
  // A failed `ASSERT_TRUE` returns from this helper alone: the acknowledgement is skipped, but the
  // calling test goes on.
  ASSERT_TRUE(journal.append(std::move(item)).has_value());
  journal.record_ack(journal.sent_seq(), journal.revision());
}

// The journal looks at a capsule's size and equality, not at its contents, so filler bytes are
// enough. A different `fill` gives a capsule of the same length that compares unequal.
Bytes capsule(std::size_t size, std::uint8_t fill = 0xC0) { return Bytes(size, fill); }

TEST(RecoveryJournalAppend, NumbersFromOneAndReturnsTheMessage) {
  RecoveryJournal journal;
  EXPECT_FALSE(journal.resume_block().has_value());
  auto sent = journal.append(SequencedObservation{{1, 2, 3}});
  ASSERT_TRUE(sent.has_value());
  EXPECT_EQ(*sent, ClientMessage(Observation{1, {1, 2, 3}}));
  EXPECT_EQ(journal.sent_seq(), 1u);
  EXPECT_EQ(journal.record_count(), 1u);
  // One tag byte and one length byte, then a body of 7: two bytes for the seq field, two for the
  // payload's tag and length, and three of payload.
  EXPECT_EQ(journal.encoded_size(), 1 + 1 + (2 + 2 + 3));

  journal.record_ack(1, 0);
  sent = journal.append(SequencedNewRound{});
  ASSERT_TRUE(sent.has_value());
  EXPECT_EQ(*sent, ClientMessage(NewRound{2}));
  // The new-round record adds 4 bytes: tag, length and a two-byte seq field.
  EXPECT_EQ(journal.encoded_size(), 9u + 4u);
}

TEST(RecoveryJournalAppend, RefusesWhileAMessageIsUnacknowledged) {
  RecoveryJournal journal;
  ASSERT_TRUE(journal.append(SequencedNewRound{}).has_value());
  // Here acked is 0 and sent is 1, so the refusal comes from the pending message, though its text
  // is the one a full journal gives.
  auto refused = journal.append(SequencedNewRound{});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().full_text(), "恢复记录已满");
  EXPECT_EQ(journal.sent_seq(), 1u);
  EXPECT_EQ(journal.record_count(), 1u);
}

TEST(RecoveryJournalAppend, RefusesThe241stRecord) {
  RecoveryJournal journal;
  // Each message is acknowledged, and the records are tiny, so the record count alone can cause
  // the refusal below.
  for (int i = 0; i < 240; ++i) send_and_ack(journal, SequencedNewRound{});
  EXPECT_FALSE(journal.has_room());
  auto refused = journal.append(SequencedNewRound{});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().full_text(), "恢复记录已满");
  EXPECT_EQ(journal.record_count(), 240u);
}

TEST(RecoveryJournalAppend, EncodedSizeLimitIsInclusive) {
  // Two observations fill the journal to exactly 262,144 bytes; one byte more is refused.
  RecoveryJournal journal;
  const std::size_t first_payload = 200'000;
  send_and_ack(journal, SequencedObservation{Bytes(first_payload, 1)});
  const std::uint64_t used = journal.encoded_size();
  // A record for seq 2 with payload p costs 1 + vlen(body) + body, body = 2 + 1 + vlen(p) + p.
  const std::uint64_t room = RecoveryJournal::kMaxEncodedSize - used;
  // A varint takes three bytes from 16,384 up to 2,097,151. The first record costs 200,010 bytes,
  // which leaves 62,134, and taking off the 10 bytes of overhead gives a payload of 62,124.
  std::size_t payload = room - 1 - 3 - 3 - 3;  // lengths of three bytes each
  ASSERT_EQ(encoded_size(JournalRecord{Observation{2, Bytes(payload, 0)}}), room);

  // The refusal is tried on a copy, so that the original can still be filled to exactly the limit.
  RecoveryJournal over = journal;
  auto refused = over.append(SequencedObservation{Bytes(payload + 1, 2)});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().full_text(), "恢复记录超过上限");
  EXPECT_EQ(over.encoded_size(), used);
  EXPECT_EQ(over.sent_seq(), 1u);

  ASSERT_TRUE(journal.append(SequencedObservation{Bytes(payload, 2)}).has_value());
  EXPECT_EQ(journal.encoded_size(), RecoveryJournal::kMaxEncodedSize);
  EXPECT_FALSE(journal.has_room());
}

TEST(RecoveryJournalAppend, RoomForANewMessageEndsBelowTheHardLimit) {
  // One observation of exactly 253,952 encoded bytes still leaves room; one byte more does not.
  const std::size_t payload = RecoveryJournal::kRoomEncodedSize - 10;
  // The overhead is again 10 bytes: record tag 1, body length 3, seq field 2, payload tag 1 and
  // payload length 3. The payload is therefore 253,942 bytes.
  ASSERT_EQ(encoded_size(JournalRecord{Observation{1, Bytes(payload, 0)}}),
            RecoveryJournal::kRoomEncodedSize);
  RecoveryJournal at_limit;
  send_and_ack(at_limit, SequencedObservation{Bytes(payload, 1)});
  EXPECT_TRUE(at_limit.has_room());
  RecoveryJournal above;
  send_and_ack(above, SequencedObservation{Bytes(payload + 1, 1)});
  EXPECT_EQ(above.encoded_size(), RecoveryJournal::kRoomEncodedSize + 1);
  EXPECT_FALSE(above.has_room());
}

// A journal holding a checkpoint of generation 2 at seq 2 (revision 10) and records 3..5,
// with 5 acknowledged.
RecoveryJournal journal_with_checkpoint() {
  RecoveryJournal journal;
  // The record with seq n carries the single byte n - 1, which lets later checks tell the records
  // apart.
  for (int i = 0; i < 5; ++i) send_and_ack(journal, SequencedObservation{{std::uint8_t(i)}});
  // `accept_checkpoint` checks its last argument against the sent seq but does not store it, so
  // the acknowledged seq stays at 5 although 2 is passed here. `EXPECT_TRUE` is used because the
  // `ASSERT` macros cannot return from a function that has a result.
  EXPECT_TRUE(journal.accept_checkpoint(2, 2, 10, capsule(4), 2).has_value());
  journal.record_ack(5, 10);
  return journal;
}

// The arguments of one `accept_checkpoint` call on the journal from `journal_with_checkpoint`, and
// the error text it should give.
struct CheckpointCase {
  std::string name;
  std::uint64_t checkpoint_seq;
  std::uint64_t generation;
  std::uint64_t revision;
  Bytes capsule;
  std::uint64_t ack_seq;
  std::string error;  // empty: accepted
};

class Checkpoint : public testing::TestWithParam<CheckpointCase> {};

TEST_P(Checkpoint, ValidatesAndLeavesTheJournalUnchangedOnRefusal) {
  const auto& c = GetParam();
  RecoveryJournal journal = journal_with_checkpoint();
  // A full copy taken before the call, against which a refused checkpoint is compared.
  const RecoveryJournal before = journal;
  auto result =
      journal.accept_checkpoint(c.checkpoint_seq, c.generation, c.revision, c.capsule, c.ack_seq);
  if (!c.error.empty()) {
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().full_text(), c.error);
    EXPECT_EQ(journal.records(), before.records());
    EXPECT_EQ(journal.capsule(), before.capsule());
    EXPECT_EQ(journal.capsule_generation(), before.capsule_generation());
    EXPECT_EQ(journal.encoded_size(), before.encoded_size());
    return;
  }
  // The streamed text is evaluated only when the check fails, so `error()` is not called on a
  // successful result.
  EXPECT_TRUE(result.has_value()) << result.error().full_text();
}

// The journal starts at generation 2, seq 2, revision 10, with 5 sent. Refused cases mostly change
// one argument of a call that would pass: seq 3, generation 3, revision 11, four bytes, ack 5. The
// same-generation cases instead start from an exact repeat of the held checkpoint, which is
// accepted. The names become part of the test names, so they must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, Checkpoint,
    testing::Values(
        CheckpointCase{"largest_capsule", 3, 3, 11, capsule(65'536), 5, ""},
        CheckpointCase{"capsule_too_large", 3, 3, 11, capsule(65'537), 5, "节点检查点无效"},
        CheckpointCase{"empty_capsule", 3, 3, 11, {}, 5, "节点检查点无效"},
        CheckpointCase{"generation_0", 3, 0, 11, capsule(4), 5, "节点检查点无效"},
        CheckpointCase{"checkpoint_beyond_ack", 5, 3, 11, capsule(4), 4, "节点检查点无效"},
        CheckpointCase{"ack_beyond_sent", 3, 3, 11, capsule(4), 6, "节点检查点无效"},
        CheckpointCase{"revision_below_journal", 3, 3, 9, capsule(4), 5, "节点检查点无效"},
        CheckpointCase{"same_generation_repeated", 2, 2, 10, capsule(4), 5, ""},
        CheckpointCase{"same_generation_other_seq", 3, 2, 10, capsule(4), 5, "同代检查点发生变化"},
        CheckpointCase{"same_generation_other_revision", 2, 2, 11, capsule(4), 5,
                       "同代检查点发生变化"},
        CheckpointCase{"same_generation_other_bytes", 2, 2, 10, capsule(4, 0xC1), 5,
                       "同代检查点发生变化"},
        CheckpointCase{"same_generation_other_length", 2, 2, 10, capsule(5), 5,
                       "同代检查点发生变化"},
        CheckpointCase{"older_generation_ignored", 1, 1, 12, capsule(9), 5, ""},
        CheckpointCase{"newer_generation_below_held", 1, 3, 11, capsule(4), 5, "恢复记录不连续"},
        CheckpointCase{"newer_generation_covers_all", 5, 3, 11, capsule(4), 5, ""}),
    [](const auto& info) { return info.param.name; });

TEST(RecoveryJournalCheckpoint, TrimsCoveredRecordsAndResumesFromTheCapsule) {
  RecoveryJournal journal = journal_with_checkpoint();
  EXPECT_EQ(journal.record_count(), 3u);
  auto resume = journal.resume_block();
  ASSERT_TRUE(resume.has_value());
  EXPECT_EQ(resume->capsule, capsule(4));
  ASSERT_EQ(resume->records.size(), 3u);
  EXPECT_EQ(resume->records.front(), (JournalRecord{Observation{3, {2}}}));
  EXPECT_EQ(resume->records.back(), (JournalRecord{Observation{5, {4}}}));

  // A newer generation at the same seq replaces the capsule and removes nothing.
  ASSERT_TRUE(journal.accept_checkpoint(2, 3, 10, capsule(6, 1), 5).has_value());
  EXPECT_EQ(journal.record_count(), 3u);
  EXPECT_EQ(journal.capsule(), capsule(6, 1));

  // Covering every record leaves an empty journal whose resume block holds only the capsule.
  ASSERT_TRUE(journal.accept_checkpoint(5, 4, 12, capsule(2, 2), 5).has_value());
  EXPECT_EQ(journal.record_count(), 0u);
  // Reaching zero shows that trimming subtracts the same sizes that `append` added.
  EXPECT_EQ(journal.encoded_size(), 0u);
  EXPECT_EQ(journal.revision(), 12u);
  EXPECT_EQ(journal.checkpoint_revision(), 12u);
  EXPECT_EQ(journal.resume_block(), (Resume{capsule(2, 2), {}}));
}

// Random appends, acknowledgements and checkpoints against the journal's invariants, with
// libprotobuf's size of every held record as the reference for `encoded_size`.
TEST(RecoveryJournalModel, InvariantsHoldThroughRandomUse) {
  // The fixed seed gives the same steps on each run, so a failure can be repeated.
  std::mt19937_64 random(20261221);
  RecoveryJournal journal;
  std::uint64_t generation = 0;
  for (int step = 0; step < 5000; ++step) {
    const int action = static_cast<int>(random() % 4);
    // With these conditions the append must succeed. The largest record here takes 2,008 bytes
    // (payload 1,999, seq below 16,384), so even from 253,952 the total is 255,960, under the hard
    // limit.
    if (action == 0 && journal.acked_seq() == journal.sent_seq() && journal.has_room()) {
      if (random() % 5 == 0) {
        ASSERT_TRUE(journal.append(SequencedNewRound{}).has_value());
      } else {
        // Empty payloads are forced for about a third of the observations, so their encoding is
        // compared with libprotobuf too.
        const std::size_t size = random() % 3 == 0 ? 0 : random() % 2000;
        ASSERT_TRUE(journal.append(SequencedObservation{Bytes(size, 3)}).has_value());
      }
    } else if (action == 1) {
      // The revision stays or rises by one, since a later checkpoint below the journal's revision
      // would be refused.
      journal.record_ack(journal.sent_seq(), journal.revision() + random() % 2);
    } else if (action == 2 && journal.acked_seq() > journal.checkpoint_seq()) {
      // The `+ 1` makes the acknowledged seq itself reachable: with checkpoint 2 and acked 5, the
      // remainder is 0 to 3 and the seq 2 to 5. A repeated seq is accepted because the generation
      // is new on each call.
      const std::uint64_t seq = journal.checkpoint_seq() +
                                random() % (journal.acked_seq() - journal.checkpoint_seq() + 1);
      ASSERT_TRUE(journal
                      .accept_checkpoint(seq, ++generation, journal.revision(),
                                         capsule(1 + random() % 64), journal.acked_seq())
                      .has_value());
    }

    ASSERT_LE(journal.acked_seq(), journal.sent_seq());
    ASSERT_LE(journal.record_count(), RecoveryJournal::kMaxRecords);
    ASSERT_LE(journal.encoded_size(), RecoveryJournal::kMaxEncodedSize);
    // Both sides change together, because a checkpoint with an empty capsule or generation 0 is
    // refused.
    ASSERT_EQ(journal.has_capsule(), journal.capsule_generation() != 0);
    // The held records are the unbroken run after the checkpoint, up to the last one sent. The
    // loop below checks their numbers one by one.
    ASSERT_EQ(journal.record_count(), journal.sent_seq() - journal.checkpoint_seq());
    std::uint64_t expected_seq = journal.checkpoint_seq() + 1;
    std::uint64_t reference_size = 0;
    for (const auto& record : journal.records()) {
      pb::JournalRecord message;
      if (const auto* o = std::get_if<Observation>(&record.record)) {
        ASSERT_EQ(o->seq, expected_seq);
        message.mutable_observation()->set_seq(o->seq);
        message.mutable_observation()->set_payload(
            std::string(o->payload.begin(), o->payload.end()));
      } else {
        ASSERT_EQ(std::get<NewRound>(record.record).seq, expected_seq);
        message.mutable_new_round()->set_seq(expected_seq);
      }
      reference_size += message.ByteSizeLong();
      ++expected_seq;
    }
    ASSERT_EQ(journal.encoded_size(), reference_size);
  }
}

}  // namespace
}  // namespace vantorel::tracking
