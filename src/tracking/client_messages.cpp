/*
 * Encodes client messages as numbered, length-prefixed fields. A nested message is preceded by its
 * length, so the work takes two passes: the body_size() overloads compute lengths, and the
 * write_body() overloads write the same fields into a WireWriter. ClientEnvelope::encode() joins
 * them by sizing the whole envelope, creating the writer with that size and then writing. A field
 * added, removed or made conditional in one overload has to change in its counterpart too, or the
 * length prefixes no longer match the bytes.
 */
#include "tracking/client_messages.h"

#include <cassert>
#include <type_traits>

#include "tracking/wire_writer.h"

namespace vantorel::tracking {
namespace {

// ---- body sizes ------------------------------------------------------------------------------

std::size_t body_size(const Observation& m) {
  // The size helpers take no field number, so the sums hold only while the headers of all numbers
  // in use are equally long. The highest number here is 12.
  return uint_field_size(m.seq) + bytes_field_size(m.payload.size());
}
std::size_t body_size(const NewRound& m) { return uint_field_size(m.seq); }
std::size_t body_size(const Reauth& m) { return bytes_field_size(m.token.size()); }
// An empty body still gets a header with length 0 from write_message(), and that header is what
// tells the node which message arrived.
std::size_t body_size(const Keepalive&) { return 0; }
std::size_t body_size(const LatencyProbe& m) { return bytes_field_size(m.nonce.size()); }
std::size_t body_size(const LatencyReport& m) {
  return uint_field_size(m.seq) + uint_field_size(m.rtt_ms);
}

// Length of the values alone, without the field's header. For example, 1 and 300 take 1 + 2 = 3
// bytes as varints.
std::size_t packed_size(const std::vector<std::uint32_t>& values) {
  std::size_t size = 0;
  for (std::uint32_t v : values) size += varint_size(v);
  return size;
}

std::size_t body_size(const RuntimeProfile& m) {
  std::size_t size = bytes_field_size(m.game_code.size()) +
                     bytes_field_size(m.variant_code.size()) + uint_field_size(m.player_count) +
                     uint_field_size(m.hand_count) + uint_field_size(m.bottom_count) +
                     bytes_field_size(m.detector_manifest_digest.size());
  // An empty list is left out altogether. write_body() has the same condition, and the two must
  // agree.
  if (!m.card_counts.empty()) size += delimited_size(packed_size(m.card_counts));
  return size;
}

std::size_t body_size(const protocol::DouDizhuRules& m) {
  return bool_field_size(m.enable_3_2) + bool_field_size(m.enable_4_2);
}

std::size_t body_size(const protocol::PaoDeKuaiRules& m) {
  std::size_t size = 0;
  for (bool flag : {m.enable_3, m.enable_3_1, m.enable_3_2, m.enable_3_pair, m.enable_aaa_bomb,
                    m.enable_serial_triple, m.enable_serial_3_2, m.enable_4_2, m.enable_4_3,
                    m.enable_4_3_is_bomb, m.enable_pass, m.is_15}) {
    size += bool_field_size(flag);
  }
  return size;
}

// If the variant holds neither rule set, the enabled flag is the whole body.
std::size_t body_size(const AiRules& m) {
  std::size_t size = bool_field_size(m.enabled);
  if (const auto* dou = std::get_if<protocol::DouDizhuRules>(&m.rules)) {
    size += delimited_size(body_size(*dou));
  } else if (const auto* pao = std::get_if<protocol::PaoDeKuaiRules>(&m.rules)) {
    size += delimited_size(body_size(*pao));
  }
  return size;
}

// A record wraps its observation or new round as a nested message, so this size already includes
// the inner header.
std::size_t body_size(const JournalRecord& m) {
  return std::visit([](const auto& member) { return delimited_size(body_size(member)); }, m.record);
}

// Adds a second header around each record, because every record is a separate entry of the
// repeated field in Resume.
std::size_t records_size(const std::vector<JournalRecord>& records) {
  std::size_t size = 0;
  for (const auto& record : records) size += delimited_size(body_size(record));
  return size;
}

std::size_t body_size(const Resume& m) {
  return bytes_field_size(m.capsule.size()) + records_size(m.records);
}

std::size_t body_size(const Hello& m) {
  std::size_t size =
      bytes_field_size(m.connect_token.size()) + uint_field_size(m.protocol_version) +
      uint_field_size(m.observation_encoding_version) +
      bytes_field_size(m.runtime_profile_digest.size()) +
      delimited_size(body_size(m.runtime_profile)) + delimited_size(body_size(m.ai_rules)) +
      bytes_field_size(m.client_profile_id.size());
  // The resume part is counted only when present. The profile and the AI rules are counted even if
  // their bodies are empty, since write_body() writes them unconditionally.
  if (m.resume) size += delimited_size(body_size(*m.resume));
  return size;
}

// ---- bodies ----------------------------------------------------------------------------------

void write_body(WireWriter& w, const AiRules& m);
void write_body(WireWriter& w, const JournalRecord& m);
void write_body(WireWriter& w, const Resume& m);
void write_body(WireWriter& w, const Hello& m);

void write_body(WireWriter& w, const Observation& m) {
  w.uint_field(1, m.seq);
  w.bytes_field(2, m.payload.data(), m.payload.size());
}
void write_body(WireWriter& w, const NewRound& m) { w.uint_field(1, m.seq); }
void write_body(WireWriter& w, const Reauth& m) { w.string_field(1, m.token); }
void write_body(WireWriter&, const Keepalive&) {}
void write_body(WireWriter& w, const LatencyProbe& m) {
  w.bytes_field(1, m.nonce.data(), m.nonce.size());
}
void write_body(WireWriter& w, const LatencyReport& m) {
  w.uint_field(1, m.seq);
  w.uint_field(2, m.rtt_ms);
}

void write_body(WireWriter& w, const RuntimeProfile& m) {
  w.string_field(1, m.game_code);
  w.string_field(2, m.variant_code);
  w.uint_field(3, m.player_count);
  w.uint_field(4, m.hand_count);
  w.uint_field(5, m.bottom_count);
  if (!m.card_counts.empty()) {
    // One header covers the whole list, and the bare varints follow without field numbers of their
    // own.
    w.header(6, packed_size(m.card_counts));
    for (std::uint32_t v : m.card_counts) w.varint(v);
  }
  w.string_field(7, m.detector_manifest_digest);
}

void write_body(WireWriter& w, const protocol::DouDizhuRules& m) {
  w.bool_field(1, m.enable_3_2);
  w.bool_field(2, m.enable_4_2);
}

void write_body(WireWriter& w, const protocol::PaoDeKuaiRules& m) {
  // Field numbers come from the position in the list: enable_3 is 1 and is_15 is 12. The number
  // advances for false flags too. Reordering the list would change the meaning of the bytes
  // without changing their size.
  std::uint32_t field = 1;
  for (bool flag : {m.enable_3, m.enable_3_1, m.enable_3_2, m.enable_3_pair, m.enable_aaa_bomb,
                    m.enable_serial_triple, m.enable_serial_3_2, m.enable_4_2, m.enable_4_3,
                    m.enable_4_3_is_bomb, m.enable_pass, m.is_15}) {
    w.bool_field(field++, flag);
  }
}

// The overloads for AiRules, JournalRecord, Resume and Hello must be declared above this template.
// They live in an unnamed namespace, where argument-dependent lookup at instantiation would not
// find later declarations.
template <class T>
void write_message(WireWriter& w, std::uint32_t field, const T& m) {
  w.header(field, body_size(m));
  write_body(w, m);
}

void write_body(WireWriter& w, const AiRules& m) {
  w.bool_field(1, m.enabled);
  if (const auto* dou = std::get_if<protocol::DouDizhuRules>(&m.rules)) {
    write_message(w, 2, *dou);
  } else if (const auto* pao = std::get_if<protocol::PaoDeKuaiRules>(&m.rules)) {
    write_message(w, 3, *pao);
  }
}

void write_body(WireWriter& w, const JournalRecord& m) {
  if (const auto* observation = std::get_if<Observation>(&m.record)) {
    write_message(w, 1, *observation);
  } else {
    // std::get throws if the record holds some other alternative, so a new kind of record needs a
    // branch of its own here.
    write_message(w, 2, std::get<NewRound>(m.record));
  }
}

void write_body(WireWriter& w, const Resume& m) {
  w.bytes_field(1, m.capsule.data(), m.capsule.size());
  // Repeats field 2 once per record and keeps the order of the vector.
  for (const auto& record : m.records) write_message(w, 2, record);
}

void write_body(WireWriter& w, const Hello& m) {
  w.string_field(1, m.connect_token);
  w.uint_field(2, m.protocol_version);
  w.uint_field(3, m.observation_encoding_version);
  w.string_field(4, m.runtime_profile_digest);
  write_message(w, 5, m.runtime_profile);
  if (m.resume) write_message(w, 6, *m.resume);
  write_message(w, 7, m.ai_rules);
  w.string_field(8, m.client_profile_id);
}

// The member's field number in the envelope: its position in the variant, plus one.
std::uint32_t member_field(const ClientMessage& message) {
  // Reordering the alternatives of ClientMessage would therefore change the wire format. A seventh
  // alternative, index 6, would get number 7, which encode() uses for the latency report.
  return static_cast<std::uint32_t>(message.index()) + 1;
}

}  // namespace

// These public overloads give the bare body length, without the header that surrounds the message
// once it is nested.
std::size_t encoded_size(const Hello& hello) { return body_size(hello); }
std::size_t encoded_size(const RuntimeProfile& profile) { return body_size(profile); }
std::size_t encoded_size(const AiRules& rules) { return body_size(rules); }
std::size_t encoded_size(const JournalRecord& record) { return body_size(record); }
std::size_t encoded_size(const std::vector<JournalRecord>& records) {
  return records_size(records);
}

// Unlike the overloads above, this counts the headers of the members too. An envelope with neither
// a message nor a report has size 0.
std::size_t ClientEnvelope::encoded_size() const {
  std::size_t size = 0;
  if (message) {
    size +=
        std::visit([](const auto& member) { return delimited_size(body_size(member)); }, *message);
  }
  if (latency_report) size += delimited_size(body_size(*latency_report));
  return size;
}

Bytes ClientEnvelope::encode() const {
  const std::size_t size = encoded_size();
  WireWriter w(size);
  if (message) {
    const std::uint32_t field = member_field(*message);
    std::visit([&](const auto& member) { write_message(w, field, member); }, *message);
  }
  // The report sits beside the message, so one envelope can carry both, either or neither.
  if (latency_report) write_message(w, 7, *latency_report);
  // Catches a body_size() and write_body() pair that disagree, in builds where assertions are
  // enabled.
  assert(w.size() == size);
  return w.take();
}

}  // namespace vantorel::tracking
