// Our codec against libprotobuf, in one table: every client envelope we encode must read back in
// libprotobuf with the same values (and be the bytes libprotobuf itself writes), and every server
// frame libprotobuf writes (also packed/unpacked mixes, unknown fields and groups, repeated
// members) must decode with ours to the values libprotobuf reads from it.

#include <google/protobuf/unknown_field_set.h>
#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <variant>

#include "tracking/client_messages.h"
#include "tracking/server_messages.h"
#include "tracking/testing/wire_test_bytes.h"
#include "vantorel/tracker/v1/client.pb.h"
#include "vantorel/tracker/v1/server.pb.h"
#include "vantorel/tracker/v1/unpacked_testing.pb.h"

namespace vantorel::tracking {
namespace {

namespace pb = vantorel::tracker::v1;
using namespace test_bytes;

// Copies by iterator rather than through a C string, so zero bytes inside capsules, keys and
// nonces survive in both directions.
Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }
std::string string_of(const Bytes& b) { return std::string(b.begin(), b.end()); }

// ---- libprotobuf's view of a server frame, in our types ----------------------------------------

template <class Repeated>
std::vector<std::int32_t> ints(const Repeated& list) {
  // Takes whichever container libprotobuf uses for a repeated number and gives the plain vector
  // that our types hold.
  return std::vector<std::int32_t>(list.begin(), list.end());
}

std::vector<PlayRecord> records(const google::protobuf::RepeatedPtrField<pb::PlayRecord>& list) {
  std::vector<PlayRecord> out;
  for (const auto& r : list) out.push_back({ints(r.cards()), r.transition_seq()});
  return out;
}

// Carries over the snapshot field by field. The result is compared with our decoder's output as a
// whole, so a field added to the struct has to be added here too, or frames that carry it will
// seem to disagree.
GameSnapshot from_pb(const pb::GameSnapshot& s) {
  GameSnapshot out;
  out.hand_cards = ints(s.hand_cards());
  out.bottom_cards = ints(s.bottom_cards());
  out.prev_player_history = records(s.prev_player_history());
  out.self_history = records(s.self_history());
  out.next_player_history = records(s.next_player_history());
  out.opposite_player_history = records(s.opposite_player_history());
  out.game_count = s.game_count();
  for (const auto& c : s.remaining_cards())
    out.remaining_cards.push_back({c.card_type(), c.count()});
  out.landlord_position = s.landlord_position();
  out.need_operate = s.need_operate();
  out.bid_order = s.bid_order();
  out.bids = ints(s.bids());
  for (const auto& p : s.play_sequence())
    out.play_sequence.push_back({p.position(), ints(p.cards())});
  out.self_dizhu_position = s.self_dizhu_position();
  out.current_hand_cards = ints(s.current_hand_cards());
  out.status = s.status();
  out.reset_version = s.reset_version();
  return out;
}

// Positional, so the order has to follow the members of AiAdviceRef.
AiAdviceRef from_pb(const pb::AiAdviceRef& r) {
  return {bytes_of(r.decision_key()), r.source_revision(), r.operation()};
}

// Turns presence into an optional, keeping an absent submessage apart from one that is present but
// empty. The from_pb overloads it relies on must be declared above this template:
// argument-dependent lookup searches the generated classes' namespace, not this one.
template <class Field>
auto optional_of(bool present, const Field& field) {
  using Out = decltype(from_pb(field));
  return present ? std::optional<Out>(from_pb(field)) : std::nullopt;
}

// Converts whichever member of the oneof libprotobuf kept after parsing. Where a frame held
// several, the merging and replacing has already been done by the library, which makes its result
// the reference for our decoder.
ServerEnvelope from_pb(const pb::ServerEnvelope& e) {
  ServerEnvelope out;
  switch (e.message_case()) {
    case pb::ServerEnvelope::kReady: {
      const auto& m = e.ready();
      // Filled by position: the order has to match the members of Ready, and two swapped counters
      // of the same type would compile without complaint.
      Ready r{m.server_id(),
              m.server_instance_generation(),
              m.session_generation(),
              m.connection_generation(),
              m.token_expires_at_ms(),
              m.ack_seq(),
              m.revision(),
              optional_of(m.has_snapshot(), m.snapshot()),
              bytes_of(m.capsule()),
              m.checkpoint_seq(),
              m.capsule_generation(),
              optional_of(m.has_ai_advice(), m.ai_advice())};
      out.message = std::move(r);
      break;
    }
    case pb::ServerEnvelope::kAck: {
      const auto& m = e.ack();
      out.message = Ack{m.session_generation(), m.ack_seq(),
                        m.revision(),           optional_of(m.has_snapshot(), m.snapshot()),
                        bytes_of(m.capsule()),  m.checkpoint_seq(),
                        m.capsule_generation(), optional_of(m.has_ai_advice(), m.ai_advice())};
      break;
    }
    case pb::ServerEnvelope::kReauthOk: {
      const auto& m = e.reauth_ok();
      out.message = ReauthOk{m.token_expires_at_ms(), m.ai_advice_enabled(),
                             optional_of(m.has_ai_advice(), m.ai_advice())};
      break;
    }
    case pb::ServerEnvelope::kServerDrain: {
      const auto& m = e.server_drain();
      out.message = ServerDrain{m.region_hint(),        bytes_of(m.capsule()),  m.checkpoint_seq(),
                                m.session_generation(), m.capsule_generation(), m.revision()};
      break;
    }
    case pb::ServerEnvelope::kErrorResponse: {
      // The code is passed on as a bare number, so values without a name, such as 99 and -3 in the
      // table, take part in the comparison.
      const auto& m = e.error_response();
      out.message =
          ErrorResponse{static_cast<std::int32_t>(m.code()), m.action(), m.retry_after_ms()};
      break;
    }
    case pb::ServerEnvelope::kAiRecommendationUpdate: {
      const auto& m = e.ai_recommendation_update();
      // The empty braces stand for the candidate list, which the loop below fills in order.
      AiRecommendationUpdate u{m.session_generation(), m.revision(), bytes_of(m.decision_key()),
                               m.operation(),          m.status(),   {},
                               m.unavailable_reason()};
      for (const auto& c : m.candidates()) {
        // `action` stays at its default when the candidate has neither bid nor play;
        // update_envelope contains such a candidate.
        AiRecommendationCandidate candidate;
        // At most one of the two conditions holds, since bid and play belong to the same oneof.
        if (c.action_case() == pb::AiRecommendationCandidate::kBid) candidate.action = c.bid();
        if (c.action_case() == pb::AiRecommendationCandidate::kPlay) {
          candidate.action = AiCardAction{ints(c.play().cards()), c.play().pass()};
        }
        candidate.win_probability_ppm = c.win_probability_ppm();
        u.candidates.push_back(std::move(candidate));
      }
      out.message = std::move(u);
      break;
    }
    case pb::ServerEnvelope::kLatencyProbeAck: {
      const auto& m = e.latency_probe_ack();
      out.message = LatencyProbeAck{bytes_of(m.nonce()), m.server_id(), m.region()};
      break;
    }
    // An empty frame is valid and leaves `message` at its default; the case "server_empty" relies
    // on it.
    case pb::ServerEnvelope::MESSAGE_NOT_SET:
      break;
  }
  return out;
}

// ---- our client envelope as libprotobuf would hold it ------------------------------------------

void to_pb(const Observation& m, pb::Observation* out) {
  out->set_seq(m.seq);
  out->set_payload(string_of(m.payload));
}

// Writes `enabled` in any case and a rule set only when the variant holds one. With neither
// alternative the oneof stays unset, as in the case without rules.
void to_pb(const AiRules& rules, pb::AiRules* out) {
  out->set_enabled(rules.enabled);
  if (const auto* dou = std::get_if<protocol::DouDizhuRules>(&rules.rules)) {
    // Asking for the mutable submessage marks it as present even if both flags are false. The byte
    // comparison sees that difference, because a present but empty message still takes a tag and a
    // length.
    auto* d = out->mutable_dou_dizhu();
    d->set_enable_3_2(dou->enable_3_2);
    d->set_enable_4_2(dou->enable_4_2);
  } else if (const auto* pao = std::get_if<protocol::PaoDeKuaiRules>(&rules.rules)) {
    auto* p = out->mutable_pao_de_kuai();
    p->set_enable_3(pao->enable_3);
    p->set_enable_3_1(pao->enable_3_1);
    p->set_enable_3_2(pao->enable_3_2);
    p->set_enable_3_pair(pao->enable_3_pair);
    p->set_enable_aaa_bomb(pao->enable_aaa_bomb);
    p->set_enable_serial_triple(pao->enable_serial_triple);
    p->set_enable_serial_3_2(pao->enable_serial_3_2);
    p->set_enable_4_2(pao->enable_4_2);
    p->set_enable_4_3(pao->enable_4_3);
    p->set_enable_4_3_is_bomb(pao->enable_4_3_is_bomb);
    p->set_enable_pass(pao->enable_pass);
    p->set_is_15(pao->is_15);
  }
}

void to_pb(const Hello& h, pb::Hello* out) {
  out->set_connect_token(h.connect_token);
  out->set_protocol_version(h.protocol_version);
  out->set_observation_encoding_version(h.observation_encoding_version);
  out->set_runtime_profile_digest(h.runtime_profile_digest);
  // Created unconditionally, so a default Hello is expected to carry an empty runtime profile
  // rather than none.
  auto* rp = out->mutable_runtime_profile();
  rp->set_game_code(h.runtime_profile.game_code);
  rp->set_variant_code(h.runtime_profile.variant_code);
  rp->set_player_count(h.runtime_profile.player_count);
  rp->set_hand_count(h.runtime_profile.hand_count);
  rp->set_bottom_count(h.runtime_profile.bottom_count);
  for (auto c : h.runtime_profile.card_counts) rp->add_card_counts(c);
  rp->set_detector_manifest_digest(h.runtime_profile.detector_manifest_digest);
  // Depends on the optional alone: a Resume with no capsule and no records must still appear on
  // the wire.
  if (h.resume) {
    auto* resume = out->mutable_resume();
    resume->set_capsule(string_of(h.resume->capsule));
    for (const auto& record : h.resume->records) {
      auto* r = resume->add_records();
      if (const auto* o = std::get_if<Observation>(&record.record)) {
        to_pb(*o, r->mutable_observation());
      } else {
        // A record that is no Observation is taken as a NewRound; std::get throws if a further
        // alternative is ever added, so the omission shows.
        r->mutable_new_round()->set_seq(std::get<NewRound>(record.record).seq);
      }
    }
  }
  // The rules submessage is likewise created in any case, even when they are disabled and empty.
  to_pb(h.ai_rules, out->mutable_ai_rules());
  out->set_client_profile_id(h.client_profile_id);
}

// Builds the reference for our encoder from the same values. A message type without a branch here
// would give an envelope with no message, and its comparison would fail.
pb::ClientEnvelope to_pb(const ClientEnvelope& e) {
  pb::ClientEnvelope out;
  if (e.message) {
    std::visit(
        [&](const auto& m) {
          using T = std::decay_t<decltype(m)>;
          if constexpr (std::is_same_v<T, Hello>) to_pb(m, out.mutable_hello());
          if constexpr (std::is_same_v<T, Observation>) to_pb(m, out.mutable_observation());
          if constexpr (std::is_same_v<T, NewRound>) out.mutable_new_round()->set_seq(m.seq);
          if constexpr (std::is_same_v<T, Reauth>) out.mutable_reauth()->set_token(m.token);
          // There is nothing to set, but the call selects this member of the oneof; without it a
          // keepalive could not be told from an empty envelope.
          if constexpr (std::is_same_v<T, Keepalive>) out.mutable_keepalive();
          if constexpr (std::is_same_v<T, LatencyProbe>) {
            out.mutable_latency_probe()->set_nonce(string_of(m.nonce));
          }
        },
        *e.message);
  }
  // Independent of the message above, so a report can travel with an observation, a probe or a
  // hello.
  if (e.latency_report) {
    out.mutable_latency_report()->set_seq(e.latency_report->seq);
    out.mutable_latency_report()->set_rtt_ms(e.latency_report->rtt_ms);
  }
  return out;
}

// ---- server frames written by libprotobuf
// --------------------------------------------------------

void fill(pb::GameSnapshot* s, int seed) {
  // Zero, -1 and both ends of the 32-bit range test sign handling and width. Zero matters in a
  // list, where it is an element and must not be dropped like an unset scalar. `seed` makes two
  // snapshots differ, so a merged result shows which elements came from which.
  s->add_hand_cards(0);
  s->add_hand_cards(-1);
  s->add_hand_cards(std::numeric_limits<std::int32_t>::min());
  s->add_hand_cards(std::numeric_limits<std::int32_t>::max());
  s->add_hand_cards(seed);
  for (int i = 0; i < 3; ++i) s->add_bottom_cards(i + seed);
  auto* r = s->add_prev_player_history();
  r->add_cards(3);
  r->add_cards(-3);
  // The largest 64-bit value, which a decoder working with signed or narrower numbers would
  // change.
  r->set_transition_seq(~0ull);
  s->add_self_history()->set_transition_seq(7);
  s->add_self_history();  // an empty record
  s->add_next_player_history()->add_cards(14);
  s->add_opposite_player_history()->add_cards(2);
  // Above 32 bits, so a counter narrowed on the way would come out as 0.
  s->set_game_count(1ull << 40);
  auto* count = s->add_remaining_cards();
  count->set_card_type(-5);
  count->set_count(std::numeric_limits<std::uint32_t>::max());
  s->set_landlord_position(-2);
  s->set_need_operate(true);
  s->set_bid_order(2);
  s->add_bids(3);
  s->add_bids(0);
  auto* play = s->add_play_sequence();
  play->set_position(1);
  play->add_cards(4);
  s->set_self_dizhu_position(-1);
  s->add_current_hand_cards(9);
  s->set_status(-7);
  s->set_reset_version(12345678901ull);
}

void fill(pb::AiAdviceRef* r) {
  // 34 bytes that are not valid text: the zero byte needs the explicit length 2, and 0xff never
  // occurs in UTF-8.
  r->set_decision_key(std::string(32, '\x01') + std::string("\x00\xff", 2));
  r->set_source_revision(9);
  r->set_operation(2);
}

std::string serialized(const google::protobuf::Message& m) { return m.SerializeAsString(); }

// A Ready with its fields set, both optional submessages included. The table also uses it as the
// base for frames with unknown fields and for frames in which members replace each other.
pb::ServerEnvelope full_ready() {
  pb::ServerEnvelope e;
  auto* m = e.mutable_ready();
  m->set_server_id("节点-7");
  m->set_server_instance_generation(1);
  m->set_session_generation(~0ull);
  m->set_connection_generation(3);
  m->set_token_expires_at_ms(1'700'000'000'000ull);
  m->set_ack_seq(4);
  m->set_revision(5);
  fill(m->mutable_snapshot(), 1);
  // The length is given because the literal begins with a zero byte and would otherwise count as
  // empty.
  m->set_capsule(std::string("\x00\x01\x02", 3));
  m->set_checkpoint_seq(4);
  m->set_capsule_generation(2);
  fill(m->mutable_ai_advice());
  return e;
}

// Uses seed 2, which keeps its snapshot distinguishable from those of the other frames.
pb::ServerEnvelope full_ack() {
  pb::ServerEnvelope e;
  auto* m = e.mutable_ack();
  m->set_session_generation(8);
  m->set_ack_seq(200);
  m->set_revision(300);
  fill(m->mutable_snapshot(), 2);
  // A length of 70,000 needs a three-byte varint, beyond the 16,383 that fit in two.
  m->set_capsule(std::string(70'000, 'c'));
  m->set_checkpoint_seq(199);
  m->set_capsule_generation(5);
  fill(m->mutable_ai_advice());
  return e;
}

// Its four candidates cover the states of the action: a negative bid, a play with cards and pass,
// no action, and a play that is present but empty. The last two must not be decoded alike.
pb::ServerEnvelope update_envelope() {
  pb::ServerEnvelope e;
  auto* u = e.mutable_ai_recommendation_update();
  u->set_session_generation(1);
  u->set_revision(2);
  u->set_decision_key(std::string(32, 'k'));
  u->set_operation(2);
  u->set_status(1);
  u->set_unavailable_reason(std::numeric_limits<std::uint32_t>::max());
  auto* bid = u->add_candidates();
  bid->set_bid(-3);
  bid->set_win_probability_ppm(1'000'000);
  auto* play = u->add_candidates();
  play->mutable_play()->add_cards(14);
  play->mutable_play()->add_cards(-1);
  play->mutable_play()->set_pass(true);
  u->add_candidates();                  // no action at all
  u->add_candidates()->mutable_play();  // an empty play
  return e;
}

// Unknown fields of every wire type, groups nested in groups among them.
void add_unknowns(google::protobuf::Message* m) {
  // Reflection allows fields that the schema does not define to be written into a regular message.
  // libprotobuf serializes them along with the known ones, and our decoder has to step over them
  // without losing its place.
  auto* unknown = m->GetReflection()->MutableUnknownFields(m);
  unknown->AddVarint(900, ~0ull);
  unknown->AddFixed32(901, 7);
  unknown->AddFixed64(902, 8);
  unknown->AddLengthDelimited(903, "opaque");
  // A group has no length; it ends at a matching end tag. The inner group catches a reader that
  // takes the first end tag it meets for the outer one.
  auto* group = unknown->AddGroup(904);
  group->AddVarint(1, 1);
  group->AddGroup(2)->AddLengthDelimited(3, "in a group");
}

Bytes frame_of(const google::protobuf::Message& m) { return bytes_of(serialized(m)); }

// Ack bytes whose snapshot arrives three times: unpacked, then packed, then unpacked again.
Bytes mixed_snapshot_ack() {
  // Sets only ack_seq, so that the snapshot comes entirely from the three pieces appended below.
  pb::Ack ack;
  ack.set_ack_seq(3);
  pb::testing::GameSnapshotUnpacked unpacked;
  for (int v : {0, 1, -1}) unpacked.add_hand_cards(v);
  unpacked.add_bids(2);
  unpacked.add_current_hand_cards(-9);
  pb::GameSnapshot packed;
  for (int v : {5, -6}) packed.add_hand_cards(v);
  packed.add_bids(-2);
  packed.add_bottom_cards(1);
  pb::testing::GameSnapshotUnpacked again;
  again.add_hand_cards(7);
  again.add_bottom_cards(-1);
  // Repeated occurrences of a submessage are merged, and their lists are appended in wire order.
  // The expected hand cards are 0, 1, -1, 5, -6, 7, the bids 2, -2 and the bottom cards 1, -1,
  // whichever way each piece was written.
  const Bytes ack_body = cat({frame_of(ack), delimited(4, frame_of(unpacked)),
                              delimited(4, frame_of(packed)), delimited(4, frame_of(again))});
  return delimited(2, ack_body);
}

// Puts together by hand a frame that the generated classes would not write, since they emit a
// submessage once and only one member of a oneof. The first candidate should end with cards 1, -2,
// 3, pass set and a probability of 17; the second with a bid of -4 and no play.
Bytes mixed_play_update() {
  pb::AiRecommendationUpdate update;
  update.set_operation(2);
  pb::testing::AiCardActionUnpacked unpacked;
  unpacked.add_cards(1);
  unpacked.add_cards(-2);
  pb::AiCardAction packed;
  packed.add_cards(3);
  packed.set_pass(true);
  // One candidate whose play arrives twice (merged), then a bid that replaces a play.
  const Bytes candidate =
      cat({delimited(2, frame_of(unpacked)), delimited(2, frame_of(packed)), varint_field(3, 17)});
  // The later member of a oneof wins, so the bid has to discard the play already read. Zigzag
  // coding turns -4 into 7 on the wire.
  const Bytes replaced = cat({delimited(2, frame_of(packed)), varint_field(1, zigzag(-4))});
  // The serialized update supplies only the operation; appending the candidates to its bytes
  // extends the same message, because fields may simply be concatenated.
  return delimited(7, cat({frame_of(update), delimited(6, candidate), delimited(6, replaced)}));
}

// ---- the table
// ------------------------------------------------------------------------------------

struct CrossCase {
  // Becomes part of the test's name, so it has to be unique and may hold only letters, digits and
  // underscores.
  std::string name;
  // A client envelope to encode, or a server frame to decode.
  std::function<std::variant<ClientEnvelope, Bytes>()> make;
};

// The fixture has no state: each case brings its input along through `make`.
class CrossCheck : public testing::TestWithParam<CrossCase> {};

// The type returned by `make` selects the direction. Client envelopes are encoded by us and read
// by libprotobuf; server frames are decoded by both, and the results are compared.
TEST_P(CrossCheck, AgreesWithLibprotobuf) {
  // Inputs are built here, inside the test, not when the table is registered, so the large ones
  // exist only while their own case runs.
  auto input = GetParam().make();
  if (auto* client = std::get_if<ClientEnvelope>(&input)) {
    const Bytes ours = client->encode();
    pb::ClientEnvelope parsed;
    ASSERT_TRUE(parsed.ParseFromArray(ours.data(), static_cast<int>(ours.size())));
    const pb::ClientEnvelope expected = to_pb(*client);
    EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(parsed, expected))
        << parsed.DebugString() << "\nexpected\n"
        << expected.DebugString();
    // Stricter than comparing parsed values, which would not notice a different field order or a
    // default value written out needlessly. The comparison above comes first because its output is
    // readable.
    EXPECT_EQ(string_of(ours), expected.SerializeAsString());
    return;
  }
  const Bytes& frame = std::get<Bytes>(input);
  pb::ServerEnvelope parsed;
  ASSERT_TRUE(parsed.ParseFromArray(frame.data(), static_cast<int>(frame.size())));
  // The frame goes to our decoder unchanged, so both sides work from the same bytes, and
  // libprotobuf's reading, not the values used to build the frame, sets the expectation.
  auto ours = ServerEnvelope::decode(frame);
  ASSERT_TRUE(ours.has_value()) << ours.error().full_text();
  EXPECT_EQ(*ours, from_pb(parsed)) << parsed.DebugString();
}

// A large Hello that puts lengths and sequence numbers on both sides of the points where their
// varints grow by a byte.
Hello big_hello() {
  Hello h;
  h.connect_token = "token-é";
  h.protocol_version = 3;
  h.observation_encoding_version = 1;
  h.runtime_profile_digest = std::string(64, 'd');
  // The fifteen counts add up to 54, which equals three hands of 17 and three bottom cards.
  h.runtime_profile = {"dou_dizhu", "classic", 3,
                       17,          3,         {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 1, 1},
                       "sha256:abc"};
  // 300 bytes of capsule already need a two-byte length.
  Resume resume{Bytes(300, 0xCA), {}};
  // Length varints grow at 128 and at 16,384. The sizes just below matter for the enclosing
  // message: a payload of 16,380 still has a two-byte length, while the observation around it
  // reaches at least 16,385 bytes and needs three. An encoder that computes nested sizes wrongly
  // fails here.
  const std::size_t sizes[] = {0, 1, 11, 125, 126, 127, 128, 1408, 16'380, 16'384};
  // Yields 294 observations and six new rounds, the latter at 50, 100 and so on up to 300.
  for (std::uint64_t seq = 1; seq <= 300; ++seq) {
    JournalRecord record;
    if (seq % 50 == 0) {
      record.record.emplace<NewRound>().seq = seq;
    } else {
      auto& observation = record.record.emplace<Observation>();
      observation.seq = seq;
      // The last digit of the sequence number selects the size: 1 gives one byte, 9 gives 16,384.
      // Size 0 still occurs, at 10 or 20 for instance, although the multiples of 50 are new
      // rounds.
      observation.payload.assign(sizes[seq % 10], 0x11);
    }
    resume.records.push_back(std::move(record));
  }
  h.resume = std::move(resume);
  protocol::PaoDeKuaiRules pao;
  // Only four of the flags are set, so a flag encoded under another one's field number shows up in
  // the comparison.
  pao.enable_3 = pao.enable_aaa_bomb = pao.enable_pass = pao.is_15 = true;
  h.ai_rules = AiRules{true, pao};
  h.client_profile_id = "profile-1";
  return h;
}

// The prefixes "client" and "server" serve the reader; the direction follows from what the lambda
// returns. Rows go from plain messages to frames with unknown fields and repeated members.
INSTANTIATE_TEST_SUITE_P(
    Codec, CrossCheck,
    testing::Values(
        CrossCase{"client_keepalive",
                  [] {
                    return ClientEnvelope{Keepalive{}, {}};
                  }},
        CrossCase{"client_new_round",
                  [] {
                    return ClientEnvelope{NewRound{~0ull}, {}};
                  }},
        CrossCase{"client_reauth",
                  [] {
                    // A token outside ASCII, whose length on the wire counts bytes, not
                    // characters.
                    return ClientEnvelope{Reauth{"令牌"}, {}};
                  }},
        CrossCase{"client_observation_with_report",
                  [] {
                    // A sequence number of 129 takes two varint bytes, and the round-trip time is
                    // the largest 32-bit value.
                    return ClientEnvelope{Observation{129, Bytes(1408, 0x7F)},
                                          LatencyReport{129, 4'294'967'295u}};
                  }},
        CrossCase{"client_latency_probe",
                  [] {
                    // The report holds only default values but is present, so it has to be written
                    // as an empty submessage rather than left out.
                    return ClientEnvelope{LatencyProbe{{1, 2, 3}}, LatencyReport{}};
                  }},
        CrossCase{"client_big_hello",
                  [] {
                    return ClientEnvelope{big_hello(), {}};
                  }},
        CrossCase{"client_hello_dou_dizhu",
                  [] {
                    Hello h;
                    h.ai_rules = AiRules{true, protocol::DouDizhuRules{false, true}};
                    // An empty Resume that is present: the encoder must not mistake it for a
                    // missing one.
                    h.resume = Resume{};
                    return ClientEnvelope{h, {}};
                  }},
        CrossCase{"client_hello_wide_card_counts",
                  [] {
                    Hello h;
                    // These values take one, one, two, three and five varint bytes. The leading
                    // zero is a list element and has to be kept.
                    h.runtime_profile.card_counts = {0, 127, 128, 16'384, 4'294'967'295u};
                    h.runtime_profile.player_count = 4'294'967'295u;
                    return ClientEnvelope{h, LatencyReport{~0ull, 1}};
                  }},
        CrossCase{"client_hello_without_rules",
                  [] {
                    return ClientEnvelope{Hello{}, {}};
                  }},
        CrossCase{"server_empty", [] { return Bytes{}; }},
        CrossCase{"server_ready", [] { return frame_of(full_ready()); }},
        CrossCase{"server_ack", [] { return frame_of(full_ack()); }},
        CrossCase{"server_ack_empty_snapshot_and_advice",
                  [] {
                    // Both submessages are present without content, so the decoder has to return
                    // filled optionals holding default values.
                    pb::ServerEnvelope e;
                    e.mutable_ack()->mutable_snapshot();
                    e.mutable_ack()->mutable_ai_advice();
                    return frame_of(e);
                  }},
        CrossCase{"server_empty_ack",
                  [] {
                    pb::ServerEnvelope e;
                    // An Ack without fields still selects the oneof, unlike the empty frame above.
                    e.mutable_ack();
                    return frame_of(e);
                  }},
        CrossCase{"server_reauth_ok",
                  [] {
                    pb::ServerEnvelope e;
                    e.mutable_reauth_ok()->set_token_expires_at_ms(600'000);
                    e.mutable_reauth_ok()->set_ai_advice_enabled(true);
                    fill(e.mutable_reauth_ok()->mutable_ai_advice());
                    return frame_of(e);
                  }},
        CrossCase{"server_drain",
                  [] {
                    pb::ServerEnvelope e;
                    auto* d = e.mutable_server_drain();
                    d->set_region_hint("cn-east");
                    d->set_capsule("cap");
                    d->set_checkpoint_seq(1);
                    d->set_session_generation(2);
                    d->set_capsule_generation(3);
                    d->set_revision(4);
                    return frame_of(e);
                  }},
        CrossCase{"server_error_unknown_code",
                  [] {
                    pb::ServerEnvelope e;
                    e.mutable_error_response()->set_code(static_cast<pb::ErrorCode>(99));
                    e.mutable_error_response()->set_action(9);
                    e.mutable_error_response()->set_retry_after_ms(1500);
                    return frame_of(e);
                  }},
        CrossCase{"server_error_negative_code",
                  [] {
                    pb::ServerEnvelope e;
                    // A negative enum value is sign-extended to 64 bits on the wire and fills ten
                    // varint bytes; the decoder has to bring it back to -3.
                    e.mutable_error_response()->set_code(static_cast<pb::ErrorCode>(-3));
                    return frame_of(e);
                  }},
        CrossCase{"server_ai_update", [] { return frame_of(update_envelope()); }},
        CrossCase{"server_latency_probe_ack",
                  [] {
                    pb::ServerEnvelope e;
                    e.mutable_latency_probe_ack()->set_nonce(std::string("\x00\x01", 2));
                    e.mutable_latency_probe_ack()->set_server_id("n1");
                    e.mutable_latency_probe_ack()->set_region("r");
                    return frame_of(e);
                  }},
        CrossCase{"server_packed_unpacked_mix", [] { return mixed_snapshot_ack(); }},
        CrossCase{"server_play_merge_and_replace", [] { return mixed_play_update(); }},
        CrossCase{"server_unknown_fields_and_groups",
                  [] {
                    pb::ServerEnvelope e = full_ready();
                    // Unknown fields are added at five depths, from the envelope down to a single
                    // history record, because each nested message has its own loop of fields to
                    // skip through.
                    add_unknowns(&e);
                    add_unknowns(e.mutable_ready());
                    add_unknowns(e.mutable_ready()->mutable_snapshot());
                    add_unknowns(e.mutable_ready()->mutable_snapshot()->mutable_self_history(0));
                    add_unknowns(e.mutable_ready()->mutable_ai_advice());
                    return frame_of(e);
                  }},
        CrossCase{"server_unknown_fields_in_update",
                  [] {
                    pb::ServerEnvelope e = update_envelope();
                    auto* u = e.mutable_ai_recommendation_update();
                    add_unknowns(u);
                    // Index 1 is the candidate that holds a play, so adding to its play on the
                    // next line leaves its action as it was.
                    add_unknowns(u->mutable_candidates(1));
                    add_unknowns(u->mutable_candidates(1)->mutable_play());
                    return frame_of(e);
                  }},
        CrossCase{"server_two_acks_merge",
                  [] {
                    // Parsing concatenated messages merges them. The revision becomes 301 while
                    // ack_seq stays at 200; the hand cards are the five of seed 2 followed by the
                    // five of seed 3; the advice takes operation 1 but keeps the earlier key.
                    pb::ServerEnvelope second;
                    second.mutable_ack()->set_revision(301);
                    fill(second.mutable_ack()->mutable_snapshot(), 3);
                    second.mutable_ack()->mutable_ai_advice()->set_operation(1);
                    return cat({frame_of(full_ack()), frame_of(second)});
                  }},
        CrossCase{"server_ack_then_ready",
                  [] {
                    // Two different members do not merge: the Ready replaces the Ack, and nothing
                    // of the earlier snapshot may remain.
                    return cat({frame_of(full_ack()), frame_of(full_ready())});
                  }},
        CrossCase{"server_ready_then_drain_then_ready",
                  [] {
                    // The drain in between discards the first Ready, so the last one starts
                    // afresh: its hand cards number five, not the ten that merging both would
                    // give.
                    pb::ServerEnvelope drain;
                    drain.mutable_server_drain()->set_revision(1);
                    return cat({frame_of(full_ready()), frame_of(drain), frame_of(full_ready())});
                  }}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace vantorel::tracking
