#pragma once

// The messages the client sends to a tracking node, and their encoding into one binary frame.
// A scalar holding its default is left out; a present message field and the set oneof member are
// written even when empty; fields go in ascending number order.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "protocol/ai_rules.h"
#include "tracking/wire_reader.h"

namespace vantorel::tracking {

// The round's rules as the hello carries them, and the AI switches.
using RuntimeProfile = protocol::RuntimeRules;
using AiRules = protocol::AiRuleFlags;

struct Observation {
  std::uint64_t seq = 0;
  Bytes payload;  // the encoded observation of one recognised frame
  friend bool operator==(const Observation&, const Observation&) = default;
};

struct NewRound {
  std::uint64_t seq = 0;
  friend bool operator==(const NewRound&, const NewRound&) = default;
};

// One sequenced message kept for recovery; it always holds one of the two.
struct JournalRecord {
  std::variant<Observation, NewRound> record;
  friend bool operator==(const JournalRecord&, const JournalRecord&) = default;
};

struct Resume {
  Bytes capsule;
  std::vector<JournalRecord> records;  // oldest first
  friend bool operator==(const Resume&, const Resume&) = default;
};

struct Hello {
  std::string connect_token;
  std::uint32_t protocol_version = 0;
  std::uint32_t observation_encoding_version = 0;
  std::string runtime_profile_digest;
  RuntimeProfile runtime_profile;
  std::optional<Resume> resume;
  AiRules ai_rules;
  std::string client_profile_id;
  friend bool operator==(const Hello&, const Hello&) = default;
};

struct Reauth {
  std::string token;
  friend bool operator==(const Reauth&, const Reauth&) = default;
};

struct Keepalive {
  friend bool operator==(const Keepalive&, const Keepalive&) = default;
};

struct LatencyProbe {
  Bytes nonce;
  friend bool operator==(const LatencyProbe&, const LatencyProbe&) = default;
};

struct LatencyReport {
  std::uint64_t seq = 0;
  std::uint32_t rtt_ms = 0;
  friend bool operator==(const LatencyReport&, const LatencyReport&) = default;
};

// One member of the envelope's `message` oneof.
using ClientMessage = std::variant<Hello, Observation, NewRound, Reauth, Keepalive, LatencyProbe>;

struct ClientEnvelope {
  std::optional<ClientMessage> message;
  std::optional<LatencyReport> latency_report;

  // The bytes of one frame, in one allocation of exactly the encoded length.
  Bytes encode() const;
  std::size_t encoded_size() const;

  friend bool operator==(const ClientEnvelope&, const ClientEnvelope&) = default;
};

// Body lengths (without the key and length prefix that embed them).
std::size_t encoded_size(const Hello& hello);
std::size_t encoded_size(const RuntimeProfile& profile);
std::size_t encoded_size(const AiRules& rules);
// A journal record as its own message: the member's key, length prefix and body.
std::size_t encoded_size(const JournalRecord& record);
// The records as they appear inside `Resume`: each with its key and length prefix.
std::size_t encoded_size(const std::vector<JournalRecord>& records);

}  // namespace vantorel::tracking
