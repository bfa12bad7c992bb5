/*
 * Pins the wire format of the client's messages byte by byte. A parameterised test encodes a table
 * of envelopes and compares frame, length and capacity, so a changed field number, order or
 * default shows up as a difference. A second test checks the size functions for journal records
 * against a formula built from varint lengths, without encoding anything.
 */
#include "tracking/client_messages.h"

#include <gtest/gtest.h>

#include "tracking/testing/wire_test_bytes.h"

namespace vantorel::tracking {
namespace {

Hello minimal_hello() {
  Hello hello;
  hello.connect_token = "t";
  return hello;
}

struct EncodeCase {
  std::string name;
  ClientEnvelope envelope;
  Bytes bytes;
};

class ClientEncode : public testing::TestWithParam<EncodeCase> {};

TEST_P(ClientEncode, WritesTheExactBytes) {
  const Bytes encoded = GetParam().envelope.encode();
  EXPECT_EQ(encoded, GetParam().bytes);
  EXPECT_EQ(encoded.size(), GetParam().envelope.encoded_size());
  // Equal capacity shows that the buffer was sized exactly before writing; growing by appends
  // could leave spare room.
  EXPECT_EQ(encoded.capacity(), encoded.size());
}

ClientEnvelope with(ClientMessage message) { return ClientEnvelope{std::move(message), {}}; }

Hello hello_with_rules(AiRules rules) {
  Hello hello;
  hello.ai_rules = std::move(rules);
  return hello;
}

// A key is the field number times eight plus the wire type, so 0x2A is field 5 with a length.
// Sequence 300 is 2 * 128 + 44 and becomes 0xAC 0x02, which makes that observation's body 3 + 4 =
// 7 bytes.
INSTANTIATE_TEST_SUITE_P(
    Envelopes, ClientEncode,
    testing::Values(
        EncodeCase{"keepalive", with(Keepalive{}), {0x2A, 0x00}},
        EncodeCase{"new_round_seq_1", with(NewRound{1}), {0x1A, 0x02, 0x08, 0x01}},
        EncodeCase{"new_round_seq_0", with(NewRound{0}), {0x1A, 0x00}},
        EncodeCase{"empty_reauth", with(Reauth{}), {0x22, 0x00}},
        EncodeCase{"reauth_token", with(Reauth{"ab"}), {0x22, 0x04, 0x0A, 0x02, 'a', 'b'}},
        EncodeCase{"observation_empty_payload", with(Observation{3, {}}), {0x12, 0x02, 0x08, 0x03}},
        EncodeCase{"observation_payload",
                   with(Observation{300, {9, 8}}),
                   {0x12, 0x07, 0x08, 0xAC, 0x02, 0x12, 0x02, 9, 8}},
        EncodeCase{"no_member", ClientEnvelope{}, {}},
        EncodeCase{"observation_and_empty_report",
                   ClientEnvelope{Observation{1, {}}, LatencyReport{0, 0}},
                   {0x12, 0x02, 0x08, 0x01, 0x3A, 0x00}},
        EncodeCase{"report_fields",
                   ClientEnvelope{Keepalive{}, LatencyReport{2, 35000}},
                   {0x2A, 0x00, 0x3A, 0x06, 0x08, 0x02, 0x10, 0xB8, 0x91, 0x02}},
        // A hello always carries its runtime profile and AI rules, even when empty.
        EncodeCase{"hello_without_resume",
                   with(minimal_hello()),
                   {0x0A, 0x07, 0x0A, 0x01, 't', 0x2A, 0x00, 0x3A, 0x00}},
        EncodeCase{"hello_with_empty_resume",
                   with([] {
                     Hello hello = minimal_hello();
                     // Setting the optional is enough to add 0x32 0x00 between the profile and the
                     // AI rules, so the body grows from 7 to 9 bytes.
                     hello.resume = Resume{};
                     return hello;
                   }()),
                   {0x0A, 0x09, 0x0A, 0x01, 't', 0x2A, 0x00, 0x32, 0x00, 0x3A, 0x00}},
        EncodeCase{"dou_dizhu_rules",
                   with(hello_with_rules(AiRules{true, protocol::DouDizhuRules{true, false}})),
                   {0x0A, 0x0A, 0x2A, 0x00, 0x3A, 0x06, 0x08, 0x01, 0x12, 0x02, 0x08, 0x01}},
        EncodeCase{"pao_de_kuai_only_is_15",
                   with(hello_with_rules(AiRules{true,
                                                 [] {
                                                   protocol::PaoDeKuaiRules rules;
                                                   rules.is_15 = true;
                                                   return rules;
                                                 }()})),
                   {0x0A, 0x0A, 0x2A, 0x00, 0x3A, 0x06, 0x08, 0x01, 0x1A, 0x02, 0x60, 0x01}},
        EncodeCase{"card_counts_packed", with([] {
                     // The fifteen counts share one key and length, 0x32 0x0F. The profile is
                     // therefore 2 + 15 = 17 bytes (0x11) and the hello 2 + 17 + 2 = 21 (0x15).
                     Hello hello;
                     hello.runtime_profile.card_counts = {4, 4, 4, 4, 4, 4, 4, 4,
                                                          4, 4, 4, 4, 4, 1, 1};
                     return hello;
                   }()),
                   test_bytes::cat({{0x0A, 0x15, 0x2A, 0x11, 0x32, 0x0F},
                                    test_bytes::repeat(4, 13),
                                    {1, 1, 0x3A, 0x00}})}),
    [](const auto& info) { return info.param.name; });

TEST(ClientEncode, JournalRecordSizesFollowTheRecordFormulas) {
  auto vlen = [](std::uint64_t v) { return test_bytes::varint(v).size(); };
  // Starts at 1 because a zero sequence is left out and would not fit the formulas. Even the
  // largest value takes ten bytes, so a body without payload keeps a one-byte length.
  for (std::uint64_t seq : {1ull, 127ull, 128ull, 16'384ull, ~0ull}) {
    EXPECT_EQ(encoded_size(JournalRecord{NewRound{seq}}), 3 + vlen(seq));
    EXPECT_EQ(encoded_size(JournalRecord{Observation{seq, {}}}), 1 + 1 + (1 + vlen(seq)));
    // The sizes sit around the points where a varint grows. With sequence 1, a payload of 120
    // gives a body of 124 and a total of 126; 127 gives a body of 131, whose length needs two
    // bytes, and a total of 134.
    for (std::size_t payload : {1u, 120u, 127u, 128u, 16'383u, 16'384u}) {
      const std::size_t body = 1 + vlen(seq) + 1 + vlen(payload) + payload;
      EXPECT_EQ(encoded_size(JournalRecord{Observation{seq, Bytes(payload, 7)}}),
                1 + vlen(body) + body);
    }
  }
}

}  // namespace
}  // namespace vantorel::tracking
