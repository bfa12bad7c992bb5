// Our tracking codec next to libprotobuf on the two hot paths of a round: every acknowledgement
// the node sends (with the whole game state) and every observation the client sends.
#include <benchmark/benchmark.h>

#include <string>

#include "tracking/client_messages.h"
#include "tracking/server_messages.h"
#include "vantorel/tracker/v1/client.pb.h"
#include "vantorel/tracker/v1/server.pb.h"

namespace {

namespace pb = vantorel::tracker::v1;
using namespace vantorel::tracking;

// A late-game state: full hands, long histories and play sequence, a checkpoint capsule.
std::string full_ack_frame() {
  // Filled and serialised by libprotobuf, so both decode benchmarks read the same bytes and
  // neither is measured on a frame written by our own encoder.
  pb::ServerEnvelope envelope;
  auto* ack = envelope.mutable_ack();
  ack->set_session_generation(3);
  ack->set_ack_seq(1234);
  ack->set_revision(1240);
  auto* s = ack->mutable_snapshot();
  // The modulo keeps card types within 0 to 14. With 20 cards the types 0 to 4 appear twice and
  // the rest once.
  for (int i = 0; i < 20; ++i) s->add_hand_cards(i % 15);
  for (int i = 0; i < 3; ++i) s->add_bottom_cards(i);
  for (auto* history : {s->mutable_prev_player_history(), s->mutable_self_history(),
                        s->mutable_next_player_history(), s->mutable_opposite_player_history()}) {
    // Four histories of 20 records with 4 cards each make 320 cards in 80 nested messages, so the
    // decoders pay for many small submessages here.
    for (int r = 0; r < 20; ++r) {
      auto* record = history->Add();
      for (int c = 0; c < 4; ++c) record->add_cards((r + c) % 15);
      record->set_transition_seq(1000 + r);
    }
  }
  s->set_game_count(42);
  for (int k = 0; k < 15; ++k) {
    auto* count = s->add_remaining_cards();
    count->set_card_type(k);
    count->set_count(4);
  }
  s->set_landlord_position(1);
  s->set_need_operate(true);
  s->set_bid_order(2);
  for (int b = 0; b < 3; ++b) s->add_bids(b);
  for (int p = 0; p < 60; ++p) {
    auto* item = s->add_play_sequence();
    // Positions cycle through -1, 0 and 1, so a third of the 60 items carry a negative value.
    item->set_position(p % 3 - 1);
    for (int c = 0; c < 3; ++c) item->add_cards((p + c) % 15);
  }
  s->set_self_dizhu_position(0);
  for (int i = 0; i < 17; ++i) s->add_current_hand_cards(i % 15);
  s->set_status(3);
  s->set_reset_version(7);
  // One long byte field, in contrast to the many short ones above: decoding it is mostly a matter
  // of length and copying.
  ack->set_capsule(std::string(4096, '\x5a'));
  ack->set_checkpoint_seq(1230);
  ack->set_capsule_generation(9);
  auto* advice = ack->mutable_ai_advice();
  advice->set_decision_key(std::string(32, 'k'));
  advice->set_source_revision(1240);
  advice->set_operation(2);
  return envelope.SerializeAsString();
}

void BM_DecodeAckOurs(benchmark::State& state) {
  const std::string frame = full_ack_frame();
  // The span made from this pointer only borrows the bytes, so the frame has to stay alive and
  // unchanged for the whole loop.
  const auto* data = reinterpret_cast<const std::uint8_t*>(frame.data());
  for (auto _ : state) {
    // The result is local to the iteration, so the time includes destroying it as well as building
    // it.
    auto decoded = ServerEnvelope::decode(std::span(data, frame.size()));
    benchmark::DoNotOptimize(decoded);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frame.size()));
}
BENCHMARK(BM_DecodeAckOurs);

void BM_DecodeAckLibprotobuf(benchmark::State& state) {
  const std::string frame = full_ack_frame();
  for (auto _ : state) {
    // A new message for each iteration: a reused one could keep its allocated memory between
    // parses, which would not compare with the other decoder's fresh result.
    pb::ServerEnvelope envelope;
    bool ok = envelope.ParseFromString(frame);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(envelope);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frame.size()));
}
BENCHMARK(BM_DecodeAckLibprotobuf);

// One list of the snapshot sent as many one-element packed runs (three bytes each), or as the
// same elements unpacked (two bytes each): a frame a node may send, which must cost about what
// its bytes do. The argument is the number of elements; 174,000 runs fill a frame of 522 KB.
std::string split_runs_frame(std::int64_t elements, bool packed) {
  // Written by hand, because a serialiser would merge the elements into one run. 0x0A is field 1
  // with a length, followed by the length 1 and the value 2; 0x08 is field 1 as a plain varint.
  // With 174,000 elements that makes 522,000 bytes packed and 348,000 unpacked.
  std::string snapshot;
  for (std::int64_t i = 0; i < elements; ++i) {
    if (packed) {
      snapshot.append({'\x0a', '\x01', '\x02'});
    } else {
      snapshot.append({'\x08', '\x02'});
    }
  }
  pb::ServerEnvelope envelope;
  auto* ack = envelope.mutable_ack();
  ack->set_ack_seq(1);
  // The snapshot's bytes go in as they are, so the runs keep their split form.
  std::string ack_bytes = ack->SerializeAsString();
  // Base-128 varint: seven bits at a time, lowest first, with the high bit set on all bytes but
  // the last. For 300 the loop writes 0xAC and leaves 2, giving AC 02. Zero skips the loop and
  // still yields its one byte.
  auto varint = [](std::uint64_t n) {
    std::string out;
    while (n >= 0x80) {
      out.push_back(static_cast<char>((n & 0x7F) | 0x80));
      n >>= 7;
    }
    out.push_back(static_cast<char>(n));
    return out;
  };
  // 0x22 is field 4 with a length, the snapshot's place in the acknowledgement. The outer length
  // below counts these bytes too, so the snapshot must be appended before the envelope's header,
  // 0x12 for field 2, is built.
  ack_bytes += '\x22' + varint(snapshot.size()) + snapshot;
  return '\x12' + varint(ack_bytes.size()) + ack_bytes;
}

void BM_DecodeSplitRunsOurs(benchmark::State& state) {
  // The second argument picks the form: 1 for packed runs, 0 for unpacked elements.
  const std::string frame = split_runs_frame(state.range(0), state.range(1) != 0);
  const auto* data = reinterpret_cast<const std::uint8_t*>(frame.data());
  for (auto _ : state) {
    auto decoded = ServerEnvelope::decode(std::span(data, frame.size()));
    benchmark::DoNotOptimize(decoded);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frame.size()));
  state.counters["frame_bytes"] = static_cast<double>(frame.size());
}
// Six cases, three sizes in both forms. If the cost follows the bytes, the throughput stays about
// level from 1,000 to 174,000 elements; a decoder that copies the list again for each run would
// fall off sharply.
BENCHMARK(BM_DecodeSplitRunsOurs)
    ->ArgNames({"elements", "packed"})
    ->ArgsProduct({{1'000, 10'000, 174'000}, {1, 0}})
    ->Unit(benchmark::kMicrosecond);

void BM_DecodeSplitRunsLibprotobuf(benchmark::State& state) {
  const std::string frame = split_runs_frame(state.range(0), state.range(1) != 0);
  for (auto _ : state) {
    pb::ServerEnvelope envelope;
    bool ok = envelope.ParseFromString(frame);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(envelope);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frame.size()));
}
// Only the largest size, as the reference for our decoder's costliest cases.
BENCHMARK(BM_DecodeSplitRunsLibprotobuf)
    ->ArgNames({"elements", "packed"})
    ->ArgsProduct({{174'000}, {1, 0}})
    ->Unit(benchmark::kMicrosecond);

constexpr std::size_t kRecordBytes = 11;
constexpr std::size_t kRecords = 128;

Bytes observation_payload() {
  Bytes payload(kRecordBytes * kRecords);
  // The cast keeps the product modulo 256, so index 7 gives 259 - 256 = 3. As 37 is odd, all 256
  // byte values occur before the pattern repeats.
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i * 37);
  return payload;
}

void BM_EncodeObservationOurs(benchmark::State& state) {
  // Built once outside the loop, so the payload's construction is not timed. Sequence number and
  // payload match those of the libprotobuf benchmark below.
  const ClientEnvelope envelope{Observation{123'456, observation_payload()}, std::nullopt};
  for (auto _ : state) {
    Bytes frame = envelope.encode();
    benchmark::DoNotOptimize(frame);
  }
}
BENCHMARK(BM_EncodeObservationOurs);

void BM_EncodeObservationLibprotobuf(benchmark::State& state) {
  const Bytes payload = observation_payload();
  pb::ClientEnvelope envelope;
  envelope.mutable_observation()->set_seq(123'456);
  envelope.mutable_observation()->set_payload(std::string(payload.begin(), payload.end()));
  for (auto _ : state) {
    // Returns a new string each time, so the output's allocation is timed here just as our
    // encoder's returned buffer is.
    std::string frame = envelope.SerializeAsString();
    benchmark::DoNotOptimize(frame);
  }
}
BENCHMARK(BM_EncodeObservationLibprotobuf);

}  // namespace

BENCHMARK_MAIN();
