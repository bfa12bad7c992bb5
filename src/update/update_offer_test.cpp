/*
 * Two table-driven tests pin down how a release channel becomes an update decision. The first
 * builds channel records in memory and passes each to `offer_from_channel` for build 18. The
 * second parses JSON text into the same record type and checks whether it reads, then takes one
 * parsed record through the decision as well. The rows share a helper whose defaults describe a
 * valid release, so a row states what it changes.
 */
#include "update/update_offer.h"

#include <gtest/gtest.h>

#include <string>

#include "base/json_reader.h"
#include "update/update_texts.h"

namespace vantorel::update {
namespace {

// No installer is hashed in these tests, so any 64 characters from the allowed set serve as the
// digest.
const std::string kDigest(64, 'a');

// Arguments are positional: a row that changes the size has to spell out every argument before it,
// even those it leaves at their defaults.
control::ReleaseChannel channel(std::int64_t version, bool available = true, bool required = false,
                                std::int64_t min_supported = 0, std::string digest = kDigest,
                                std::uint64_t size = 1000) {
  // Filled by position, not by name. The version name, notes and digest are all text, so swapping
  // two of them would still compile.
  control::ReleaseProduction release{
      version, "0.1." + std::to_string(version),
      "notes", digest,
      size,    "/web/app-releases/v1/channels/windows/production/download"};
  return control::ReleaseChannel{available, required, min_supported, release};
}

// One row per decision the running build 18 can meet; the first rule that applies decides.
TEST(UpdateOffer, DecisionsForBuild18) {
  enum class Want { none, offer, mandatory, invalid };
  struct Case {
    const char* name;
    control::ReleaseChannel channel;
    Want want;
  };
  // Only the release is removed and `available` stays true, so this row tests the missing release
  // alone.
  control::ReleaseChannel no_production = channel(19);
  no_production.production.reset();
  // Several rows break two rules at once to fix their order. With minimum 30 and release 18, build
  // 18 is below the minimum, yet 18 is not greater than 18, so the answer is none.
  const Case cases[] = {
      {"same build", channel(18), Want::none},
      {"older build", channel(17), Want::none},
      {"newer build", channel(19), Want::offer},
      {"no production", no_production, Want::none},
      {"unavailable", channel(19, false), Want::none},
      {"unavailable though required", channel(19, false, true, 30), Want::none},
      {"required", channel(19, true, true), Want::mandatory},
      {"minimum above the build", channel(20, true, false, 19), Want::mandatory},
      {"minimum equal to the build", channel(20, true, false, 18), Want::offer},
      {"minimum above, release not newer", channel(18, true, false, 30), Want::none},
      {"not newer is never validated", channel(18, true, false, 0, "bad", 0), Want::none},
      {"upper-case digest", channel(19, true, false, 0, std::string(64, 'A')), Want::invalid},
      {"63 digits", channel(19, true, false, 0, std::string(63, 'a')), Want::invalid},
      {"65 digits", channel(19, true, false, 0, std::string(65, 'a')), Want::invalid},
      {"letter g", channel(19, true, false, 0, std::string(63, 'a') + "g"), Want::invalid},
      {"size 0", channel(19, true, false, 0, kDigest, 0), Want::invalid},
      {"size 512 MiB", channel(19, true, false, 0, kDigest, 536'870'912), Want::offer},
      {"size 512 MiB + 1", channel(19, true, false, 0, kDigest, 536'870'913), Want::invalid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = offer_from_channel(c.channel, 18);
    // An invalid release is an error, not an empty offer, so these rows end before anything is
    // dereferenced.
    if (c.want == Want::invalid) {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error().full_text(), texts::kInvalidOffer);
      continue;
    }
    ASSERT_TRUE(got.has_value()) << got.error().full_text();
    if (c.want == Want::none) {
      EXPECT_FALSE(got->has_value());
      continue;
    }
    ASSERT_TRUE(got->has_value());
    // Compared for both kinds of offer, so a plain offer row also proves that the flag is false.
    EXPECT_EQ((*got)->mandatory, c.want == Want::mandatory);
    // Rows that want an offer all carry a release, so this dereference holds.
    const control::ReleaseProduction& release = *c.channel.production;
    EXPECT_EQ((*got)->offer,
              (UpdateOffer{release.version_code, release.version_name, release.release_notes,
                           release.asset_sha256, release.asset_byte_size, release.download_url}));
  }
}

// The channel record is read strictly: integers are integer tokens, and null stands for nothing
// only where "production" is.
TEST(UpdateOffer, ChannelRecordTypes) {
  // A fragment without its closing braces, so that a row can append another field before closing
  // the object.
  const std::string production = R"("version_code":19,"version_name":"0.1.19","asset_sha256":")" +
                                 kDigest + R"(","asset_byte_size":1000,"download_url":"/d")";
  struct Case {
    std::string json;
    bool reads;
  };
  // 9223372036854775807 is the largest signed 64-bit value and reads; one more must fail instead
  // of wrapping. 1.0 fails although it is a whole number, because it is not written as an integer.
  const Case cases[] = {
      {R"({"available":true})", true},
      {R"({"available":true,"production":null})", true},
      {R"({"available":true,"production":{)" + production + "}}", true},
      {R"({"available":true,"production":{)" + production + R"(,"release_notes":null}})", false},
      {R"({})", false},
      {R"({"available":null})", false},
      {R"({"available":true,"update_required":null})", false},
      {R"({"available":true,"min_supported_version_code":null})", false},
      {R"({"available":true,"min_supported_version_code":1.5})", false},
      {R"({"available":true,"min_supported_version_code":1.0})", false},
      {R"({"available":true,"min_supported_version_code":9223372036854775807})", true},
      {R"({"available":true,"min_supported_version_code":9223372036854775808})", false},
      {R"({"available":true,"min_supported_version_code":-3})", true},
      {R"({"available":true,"production":{"version_code":19,"version_name":"n","asset_sha256":"x","asset_byte_size":-1,"download_url":"/d"}})",
       false},
      {R"({"available":true,"production":{"version_code":19.5,"version_name":"n","asset_sha256":"x","asset_byte_size":1,"download_url":"/d"}})",
       false},
      {R"({"available":true,"production":{"version_name":"n","asset_sha256":"x","asset_byte_size":1,"download_url":"/d"}})",
       false},
  };
  for (const Case& c : cases) {
    auto read = json::read_text<control::ReleaseChannel>(c.json);
    EXPECT_EQ(read.has_value(), c.reads) << c.json;
  }
  // Absent notes read and become empty text, while the table above refuses notes that are null.
  auto notes_missing = json::read_text<control::ReleaseChannel>(
      R"({"available":true,"production":{)" + production + "}}");
  ASSERT_TRUE(notes_missing.has_value());
  auto offer = offer_from_channel(*notes_missing, 18);
  // Two layers are checked before the access below: the result must hold no error, and the
  // optional inside it must hold an offer.
  ASSERT_TRUE(offer.has_value() && offer->has_value());
  EXPECT_EQ((*offer)->offer.release_notes, "");
}

}  // namespace
}  // namespace vantorel::update
