/*
 * Feeds hand-built frames to ServerEnvelope::decode and checks the outcome to the byte. A table of
 * broken frames pins the exact error texts, and single tests cover the recursion limit, skipped
 * fields, merging and replacing, packed lists, raw integer values and the amount of memory the
 * decoder asks for. Frames are nested from the inside out: delimited(2, delimited(4, x)) is an
 * envelope whose Ack holds a snapshot with the body x. Expected messages are mostly compared
 * whole, so a stray value in a field the test doesn't mention fails it too. The last two tests
 * check error_code_name and ai_card_kinds directly.
 */
#include "tracking/server_messages.h"

#include <gtest/gtest.h>

#include <bit>
#include <functional>

#include "tracking/testing/allocation_counter.h"
#include "tracking/testing/wire_test_bytes.h"

namespace vantorel::tracking {
namespace {

using namespace test_bytes;
// Spelled out here and not shared with the decoder, so a change to the decoder's wording shows up
// as a failure.
constexpr std::string_view kPrefix = "failed to decode Protobuf message: ";

// n groups nested inside each other, all of field number 9.
Bytes nested_groups(int n) {
  // All the opening keys come first, then all the closing ones. Since the number is the same
  // throughout, the closing keys match in any order: n = 2 gives 4B 4B 4C 4C.
  Bytes out;
  for (int i = 0; i < n; ++i) {
    auto k = key(9, WireType::start_group);
    out.insert(out.end(), k.begin(), k.end());
  }
  for (int i = 0; i < n; ++i) {
    auto k = key(9, WireType::end_group);
    out.insert(out.end(), k.begin(), k.end());
  }
  return out;
}

struct DecodeFailureCase {
  // Becomes part of the test's name, so it must be unique in the table and hold only letters,
  // digits and underscores.
  std::string name;
  Bytes frame;
  std::string text;  // after the common prefix
};

// Has no state of its own; it exists to hand one table row to each run of the test below.
class DecodeFailure : public testing::TestWithParam<DecodeFailureCase> {};

TEST_P(DecodeFailure, GivesTheExactText) {
  auto decoded = ServerEnvelope::decode(GetParam().frame);
  // Stops here on an unexpected success, since there would be no error to read in the next step.
  ASSERT_FALSE(decoded.has_value());
  EXPECT_EQ(decoded.error().full_text(), std::string(kPrefix) + GetParam().text);
}

// Nine bytes, which carry 63 one-bits and leave the varint open. A tenth byte of 01 fills bit 63
// and ends it at 2^64 - 1; a tenth byte of 02 would need bit 64.
const Bytes kTenFf = repeat(0xFF, 9);

// Field 9 is missing from the envelope's table, so an error inside it shows no field name, while
// the same error inside a member shows "ServerEnvelope.message". Some rows traced: 0x0E is field 1
// with wire type 6. In packed_run_overruns, 0A 01 announces a run of one byte, but the varint 80
// 01 takes two. In field_runs_past_its_message, 0A 02 gives Ready two bytes, while the string
// inside it needs five with its key and length. The last two rows are one level too deep: 101
// groups at the top, or 100 inside a Ready, which uses up a level itself.
INSTANTIATE_TEST_SUITE_P(
    Frames, DecodeFailure,
    testing::Values(
        DecodeFailureCase{"ready_server_id_not_utf8", delimited(1, delimited(1, {0xFF})),
                          "Ready.server_id: ServerEnvelope.message: invalid string value: data is "
                          "not UTF-8 encoded"},
        DecodeFailureCase{"surrogate_in_string", delimited(8, delimited(3, {0xED, 0xA0, 0x80})),
                          "LatencyProbeAck.region: ServerEnvelope.message: invalid string value: "
                          "data is not UTF-8 encoded"},
        DecodeFailureCase{"snapshot_status_length_delimited",
                          delimited(2, delimited(4, delimited(16, {}))),
                          "GameSnapshot.status: Ack.snapshot: ServerEnvelope.message: invalid wire "
                          "type: LengthDelimited (expected Varint)"},
        DecodeFailureCase{"wire_type_6", {0x0E}, "invalid wire type value: 6"},
        DecodeFailureCase{"wire_type_7_inside_ready", delimited(1, {0x0F}),
                          "ServerEnvelope.message: invalid wire type value: 7"},
        DecodeFailureCase{"tag_0", {0x00, 0x01}, "invalid tag value: 0"},
        DecodeFailureCase{"key_above_32_bits", varint(1ull << 32), "invalid key value: 4294967296"},
        DecodeFailureCase{"tenth_byte_2", cat({key(9, WireType::varint), kTenFf, {0x02}}),
                          "invalid varint"},
        DecodeFailureCase{"eleven_byte_varint",
                          cat({key(9, WireType::varint), repeat(0xFF, 10), {0x01}}),
                          "invalid varint"},
        DecodeFailureCase{"varint_past_end", cat({key(9, WireType::varint), {0x80}}),
                          "invalid varint"},
        DecodeFailureCase{"key_without_value", key(9, WireType::varint), "invalid varint"},
        DecodeFailureCase{"member_length_past_end",
                          {0x0A, 0x05, 0x00},
                          "ServerEnvelope.message: buffer underflow"},
        DecodeFailureCase{"unknown_length_past_end", {0x4A, 0x05}, "buffer underflow"},
        DecodeFailureCase{"fixed64_past_end", cat({key(9, WireType::sixty_four_bit), {1, 2, 3}}),
                          "buffer underflow"},
        DecodeFailureCase{"fixed32_past_end", cat({key(9, WireType::thirty_two_bit), {1, 2, 3}}),
                          "buffer underflow"},
        DecodeFailureCase{"mismatched_end_group",
                          cat({key(9, WireType::start_group), key(10, WireType::end_group)}),
                          "unexpected end group tag"},
        DecodeFailureCase{"end_group_opens_field", key(9, WireType::end_group),
                          "unexpected end group tag"},
        DecodeFailureCase{"group_never_closed", key(9, WireType::start_group), "invalid varint"},
        DecodeFailureCase{"field_runs_past_its_message",
                          cat({{0x0A, 0x02}, delimited(1, text("abc"))}),
                          "ServerEnvelope.message: delimited length exceeded"},
        DecodeFailureCase{"packed_run_overruns",
                          delimited(2, delimited(4, {0x0A, 0x01, 0x80, 0x01})),
                          "GameSnapshot.hand_cards: Ack.snapshot: ServerEnvelope.message: "
                          "delimited length exceeded"},
        DecodeFailureCase{"known_field_fixed64",
                          delimited(1, cat({key(6, WireType::sixty_four_bit), repeat(0, 8)})),
                          "Ready.ack_seq: ServerEnvelope.message: invalid wire type: SixtyFourBit "
                          "(expected Varint)"},
        DecodeFailureCase{"member_as_varint", varint_field(2, 1),
                          "ServerEnvelope.message: invalid wire type: Varint (expected "
                          "LengthDelimited)"},
        DecodeFailureCase{"snapshot_as_group", delimited(2, key(4, WireType::start_group)),
                          "Ack.snapshot: ServerEnvelope.message: invalid wire type: StartGroup "
                          "(expected LengthDelimited)"},
        DecodeFailureCase{"capsule_as_fixed32",
                          delimited(2, cat({key(5, WireType::thirty_two_bit), repeat(0, 4)})),
                          "Ack.capsule: ServerEnvelope.message: invalid wire type: ThirtyTwoBit "
                          "(expected LengthDelimited)"},
        DecodeFailureCase{"bid_length_delimited", delimited(7, delimited(6, delimited(1, {}))),
                          "AiRecommendationCandidate.action: AiRecommendationUpdate.candidates: "
                          "ServerEnvelope.message: invalid wire type: LengthDelimited (expected "
                          "Varint)"},
        DecodeFailureCase{"play_cards_bad_varint",
                          delimited(7, delimited(6, delimited(2, {0x08, 0x80}))),
                          "AiCardAction.cards: AiRecommendationCandidate.action: "
                          "AiRecommendationUpdate.candidates: ServerEnvelope.message: invalid "
                          "varint"},
        DecodeFailureCase{"history_record_bad_seq",
                          delimited(2, delimited(4, delimited(3, {0x11, 0x00}))),
                          "PlayRecord.transition_seq: GameSnapshot.prev_player_history: "
                          "Ack.snapshot: ServerEnvelope.message: invalid wire type: SixtyFourBit "
                          "(expected Varint)"},
        DecodeFailureCase{"error_in_skipped_field_of_member",
                          delimited(6, cat({key(9, WireType::start_group)})),
                          "ServerEnvelope.message: invalid varint"},
        DecodeFailureCase{"groups_101_deep", nested_groups(101), "recursion limit reached"},
        DecodeFailureCase{"groups_100_deep_inside_ready", delimited(1, nested_groups(100)),
                          "ServerEnvelope.message: recursion limit reached"}),
    [](const auto& info) { return info.param.name; });

// The passing side of the two recursion rows in the table above: 100 groups at the top level, or
// 99 inside a Ready. Together they pin the limit exactly, so an off-by-one in either direction
// fails.
TEST(ServerEnvelopeDecode, RecursionLimitAllowsTheHundredthLevel) {
  EXPECT_TRUE(ServerEnvelope::decode(nested_groups(100)).has_value());
  EXPECT_TRUE(ServerEnvelope::decode(delimited(1, nested_groups(99))).has_value());
}

// An empty frame is a valid message with nothing set, not an error.
TEST(ServerEnvelopeDecode, EmptyFrameSetsNoMember) {
  auto decoded = ServerEnvelope::decode({});
  ASSERT_TRUE(decoded.has_value());
  EXPECT_FALSE(decoded->message.has_value());
}

TEST(ServerEnvelopeDecode, UnknownEnvelopeFieldsOfEveryWireTypeAreSkipped) {
  // 536870911 is 2^29 - 1, the largest field number Protobuf allows. The group holds a varint with
  // number 1, which is Ready's number in the envelope; it must be skipped as part of the group,
  // since reading it as a member would fail on its wire type.
  const Bytes frame =
      cat({varint_field(9, 5), key(4, WireType::sixty_four_bit), repeat(7, 8),
           delimited(100, text("xyz")), key(536870911, WireType::thirty_two_bit), repeat(1, 4),
           key(12, WireType::start_group), varint_field(1, 3), key(12, WireType::end_group)});
  auto decoded = ServerEnvelope::decode(frame);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_FALSE(decoded->message.has_value());
}

// Counterpart of the tenth_byte_2 row. The field is unknown, so this checks that the varint is
// accepted, not what value it has.
TEST(ServerEnvelopeDecode, TenByteVarintWithTenthByteOneIsAccepted) {
  auto decoded = ServerEnvelope::decode(cat({key(9, WireType::varint), kTenFf, {0x01}}));
  EXPECT_TRUE(decoded.has_value());
}

TEST(ServerEnvelopeDecode, AckThenReadyLeavesOnlyTheReady) {
  // The Ack carries ack_seq 7 under number 2, the Ready carries ack_seq 3 under number 6.
  const Bytes frame = cat({delimited(2, varint_field(2, 7)), delimited(1, varint_field(6, 3))});
  auto decoded = ServerEnvelope::decode(frame);
  ASSERT_TRUE(decoded.has_value());
  ASSERT_TRUE(decoded->message.has_value());
  // All other fields keep their defaults, so the comparison also fails if anything of the Ack were
  // left.
  Ready expected;
  expected.ack_seq = 3;
  EXPECT_EQ(*decoded->message, ServerMessage(expected));
}

TEST(ServerEnvelopeDecode, SecondAckMergesIntoTheFirst) {
  // Sets ack_seq 1, revision 2, a capsule and a snapshot with the card 1 (zigzag 02) and
  // game_count 3.
  const Bytes first =
      cat({varint_field(2, 1), varint_field(3, 2),
           delimited(4, cat({delimited(1, {0x02}), varint_field(7, 3)})), delimited(5, text("a"))});
  // Sends revision again and a second snapshot with the card 2 (zigzag 04), status 1 (zigzag 2)
  // and one history record. It leaves out ack_seq, capsule and game_count, which must survive from
  // the first.
  const Bytes second =
      cat({varint_field(3, 5), delimited(4, cat({delimited(1, {0x04}), varint_field(16, 2),
                                                 delimited(3, varint_field(2, 9))}))});
  auto decoded = ServerEnvelope::decode(cat({delimited(2, first), delimited(2, second)}));
  ASSERT_TRUE(decoded.has_value());
  // The merged result: revision is replaced by 5, the cards are appended to {1, 2}, and the nested
  // snapshot is merged field by field instead of being replaced.
  Ack expected;
  expected.ack_seq = 1;
  expected.revision = 5;
  expected.capsule = text("a");
  expected.snapshot.emplace();
  expected.snapshot->hand_cards = {1, 2};
  expected.snapshot->game_count = 3;
  expected.snapshot->status = 1;
  expected.snapshot->prev_player_history = {PlayRecord{{}, 9}};
  EXPECT_EQ(*decoded->message, ServerMessage(expected));
}

TEST(ServerEnvelopeDecode, PackedAndUnpackedCardsGiveTheSameList) {
  // 0A opens a packed run of field 1 and 08 a single element of it. The varints 00, 02 and 01 are
  // the zigzag forms of 0, 1 and -1.
  const Bytes packed = delimited(2, delimited(4, {0x0A, 0x03, 0x00, 0x02, 0x01}));
  const Bytes unpacked = delimited(2, delimited(4, {0x08, 0x00, 0x08, 0x02, 0x08, 0x01}));
  // A packed run between two single elements: order must hold across the change of form.
  const Bytes mixed = delimited(2, delimited(4, {0x08, 0x00, 0x0A, 0x01, 0x02, 0x08, 0x01}));
  for (const Bytes& frame : {packed, unpacked, mixed}) {
    auto decoded = ServerEnvelope::decode(frame);
    ASSERT_TRUE(decoded.has_value());
    const auto& ack = std::get<Ack>(*decoded->message);
    ASSERT_TRUE(ack.snapshot.has_value());
    EXPECT_EQ(ack.snapshot->hand_cards, (std::vector<std::int32_t>{0, 1, -1}));
  }
}

// Many short packed runs of one list: the list grows by doubling, so the work (allocations and
// bytes asked for) stays linear in the frame however the node splits its runs.
TEST(ServerEnvelopeDecode, ShortPackedRunsKeepTheWorkLinear) {
  // Large enough to tell the growth patterns apart: if the list were resized to an exact fit for
  // each run, this would take some 20,000 allocations, where doubling takes about 15.
  constexpr std::size_t kRuns = 20'000;
  const auto ack_with_snapshot = [](const Bytes& snapshot) {
    return delimited(2, delimited(4, snapshot));
  };
  // `elements` is the list length the frame must produce, and `size_of` picks that list out of the
  // decoded snapshot.
  struct Case {
    const char* name;
    Bytes frame;
    std::size_t elements;
    std::function<std::size_t(const GameSnapshot&)> size_of;
  };
  Bytes one_element_runs, mixed_runs, record_runs;
  for (std::size_t i = 0; i < kRuns; ++i) {
    // One run of one byte: the card 1.
    one_element_runs.insert(one_element_runs.end(), {0x0A, 0x01, 0x02});
    // 62 03 is a packed run of field 12 with the elements 0, 1 and 2; 60 06 is a single element 3
    // of the same field. That makes four elements per turn, hence 4 * kRuns below.
    mixed_runs.insert(mixed_runs.end(), {0x62, 0x03, 0x00, 0x02, 0x04, 0x60, 0x06});
    // The same shape as the first, but placed inside one play record, so the list that grows sits
    // a level deeper.
    record_runs.insert(record_runs.end(), {0x0A, 0x01, 0x08});
  }
  // The frames are complete before any counter exists, so building them does not count towards the
  // decoder's work.
  const Case cases[] = {
      {"one-element runs of hand_cards", ack_with_snapshot(one_element_runs), kRuns,
       [](const GameSnapshot& s) { return s.hand_cards.size(); }},
      {"three-element runs of bids between unpacked elements", ack_with_snapshot(mixed_runs),
       4 * kRuns, [](const GameSnapshot& s) { return s.bids.size(); }},
      {"one-element runs of a play record's cards", ack_with_snapshot(delimited(3, record_runs)),
       kRuns, [](const GameSnapshot& s) { return s.prev_player_history.at(0).cards.size(); }},
  };
  for (const auto& c : cases) {
    // Declared outside the inner block so that the numbers outlive the counter and can be checked
    // after it is gone.
    testing_support::AllocationTally tally;
    std::size_t elements = 0;
    {
      testing_support::AllocationCounter counter;
      auto decoded = ServerEnvelope::decode(c.frame);
      // Taken straight after decoding, so nothing that the assertion or size_of may allocate gets
      // into the numbers.
      tally = counter.tally();
      ASSERT_TRUE(decoded.has_value()) << c.name;
      elements = c.size_of(*std::get<Ack>(*decoded->message).snapshot);
    }
    EXPECT_EQ(elements, c.elements) << c.name;
    // Doubling: about log2(n) allocations of the list, at most four times its final bytes in all.
    EXPECT_LE(tally.calls, 2 * std::bit_width(c.elements) + 8) << c.name;
    // For 20,000 elements the limits are 38 calls (bit_width is 15) and 324,096 bytes. Doubling
    // from 1 to 32,768 elements asks for 65,535 in total, or 262,140 bytes, which fits. The
    // constants added leave room for allocations other than the list's.
    EXPECT_LE(tally.bytes, 4 * c.elements * sizeof(std::int32_t) + 4096) << c.name;
  }
}

// A snapshot of length zero must differ from no snapshot at all.
TEST(ServerEnvelopeDecode, EmptySnapshotIsPresent) {
  auto decoded = ServerEnvelope::decode(delimited(2, delimited(4, {})));
  ASSERT_TRUE(decoded.has_value());
  const auto& ack = std::get<Ack>(*decoded->message);
  // Compares an optional with a plain value, which is equal only if the optional is set.
  EXPECT_EQ(ack.snapshot, GameSnapshot{});
  EXPECT_FALSE(ack.ai_advice.has_value());
}

TEST(ServerEnvelopeDecode, IntegerFieldsKeepTheirRawValues) {
  // action as the ten-byte varint of -1; code 99 has no name; code -1 as its sign-extended form.
  const Bytes minus_one = cat({kTenFf, {0x01}});
  auto decoded = ServerEnvelope::decode(delimited(
      6, cat({varint_field(1, 99), key(2, WireType::varint), minus_one, varint_field(3, 5)})));
  ASSERT_TRUE(decoded.has_value());
  // The action is unsigned and keeps the low 32 bits of 2^64 - 1, which are 4294967295.
  EXPECT_EQ(*decoded->message, ServerMessage(ErrorResponse{99, 4'294'967'295u, 5}));
  EXPECT_EQ(error_code_name(99), "ERROR_CODE_UNSPECIFIED");

  decoded = ServerEnvelope::decode(delimited(6, cat({key(1, WireType::varint), minus_one})));
  ASSERT_TRUE(decoded.has_value());
  // Shows that `code` is read as a plain int32: with the zigzag undone, the same bits would give
  // -2147483648.
  EXPECT_EQ(std::get<ErrorResponse>(*decoded->message).code, -1);

  // sint32 keeps the low 32 bits of its varint before undoing the zigzag; bool is any non-zero.
  decoded = ServerEnvelope::decode(
      delimited(2, delimited(4, cat({varint_field(9, (1ull << 32) | 3), varint_field(10, 256)}))));
  ASSERT_TRUE(decoded.has_value());
  const auto& snapshot = *std::get<Ack>(*decoded->message).snapshot;
  // The low 32 bits of the varint are 3, and undoing the zigzag of 3 gives -2.
  EXPECT_EQ(snapshot.landlord_position, -2);
  // The low byte of 256 is zero, so a decoder that looked at that byte alone would give false.
  EXPECT_TRUE(snapshot.need_operate);
}

TEST(ServerEnvelopeDecode, CandidateActionMembersMergeOrReplace) {
  // The card 1, with `pass` sent explicitly as false.
  const Bytes play_a = delimited(2, cat({delimited(1, {0x02}), varint_field(2, 0)}));
  const Bytes play_b = delimited(2, delimited(1, {0x04}));
  const Bytes bid = varint_field(1, zigzag(3));
  // Returns a copy of the action, so it outlives the decoded envelope. EXPECT_TRUE is used because
  // ASSERT_TRUE returns without a value and can't stand in a lambda that returns one.
  auto decode_candidate = [](const Bytes& body) {
    auto decoded = ServerEnvelope::decode(delimited(7, delimited(6, body)));
    EXPECT_TRUE(decoded.has_value());
    return std::get<AiRecommendationUpdate>(*decoded->message).candidates.at(0).action;
  };
  using Action = decltype(AiRecommendationCandidate::action);
  // Two plays merge, so the cards are appended in the order of the frame.
  EXPECT_EQ(decode_candidate(cat({play_a, play_b})), Action(AiCardAction{{1, 2}, false}));
  // The later bid drops the play and its card.
  EXPECT_EQ(decode_candidate(cat({play_a, bid})), Action(std::int32_t{3}));
  // The play that replaces a bid starts empty, so it holds just the card it brought.
  EXPECT_EQ(decode_candidate(cat({bid, play_b})), Action(AiCardAction{{2}, false}));
}

// Covers both sides of the edges in the table: 6 is the last name before the gap, 7 lies in it and
// 10 is the first after it; 15 is the last entry and 16 the first code beyond.
TEST(ErrorCodeName, NamesTheTableAndNothingElse) {
  EXPECT_EQ(error_code_name(0), "ERROR_CODE_UNSPECIFIED");
  EXPECT_EQ(error_code_name(5), "ERROR_CODE_OVERLOADED");
  EXPECT_EQ(error_code_name(6), "ERROR_CODE_IDLE_TIMEOUT");
  EXPECT_EQ(error_code_name(7), "ERROR_CODE_UNSPECIFIED");
  EXPECT_EQ(error_code_name(10), "ERROR_CODE_RECOVERY_INVALID");
  EXPECT_EQ(error_code_name(15), "ERROR_CODE_RATE_LIMITED");
  EXPECT_EQ(error_code_name(16), "ERROR_CODE_UNSPECIFIED");
  // A negative code must be caught before it is used as an index.
  EXPECT_EQ(error_code_name(-4), "ERROR_CODE_UNSPECIFIED");
}

TEST(AiCardKinds, OneBadCodeRejectsTheWholeList) {
  using Kinds = std::optional<std::vector<std::uint8_t>>;
  // Takes a vector so that the cases can be written as brace lists; it lives until the call
  // returns, as long as the span over it is needed.
  auto kinds = [](std::vector<std::int32_t> codes) { return ai_card_kinds(codes); };
  // 0 and 14 are the two ends of the accepted range.
  EXPECT_EQ(kinds({0, 14}), Kinds(std::vector<std::uint8_t>{0, 14}));
  // The 3 is valid and already converted when 15 is met; the result must still be nothing rather
  // than a partial list.
  EXPECT_EQ(kinds({3, 15}), std::nullopt);
  EXPECT_EQ(kinds({-1}), std::nullopt);
  // No cards is a valid play and gives an empty list, not nullopt.
  EXPECT_EQ(kinds({}), Kinds(std::vector<std::uint8_t>{}));
}

}  // namespace
}  // namespace vantorel::tracking
