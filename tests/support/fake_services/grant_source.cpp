/*
 * Turns the JSON body of a session request into the grant defaults a fake tracker hands out.
 * grant_for_request first resolves a profile, from the registry or by parsing a "v1_" variant, and
 * stops with nullopt when there is none. It then reads the requested AI rules and gives both to
 * GrantDefaults::matching. Bad AI rules do not stop the grant, they only leave it without AI
 * advice.
 */
#include "support/fake_services/grant_source.h"

#include <charconv>
#include <string>
#include <string_view>

#include "protocol/ai_rules.h"
#include "protocol/custom_profile.h"
#include "protocol/registry.h"

namespace vantorel::fake_services {

namespace {

// A body that is not an object, a missing key and a value that is not a string all give "", so
// callers need no separate error path.
std::string text_member(const json::Value& body, std::string_view key) {
  const json::Value* value = body.is_object() ? body.find(key) : nullptr;
  return value != nullptr && value->is_string() ? value->as_string() : std::string();
}

std::optional<std::uint32_t> number(std::string_view text) {
  std::uint32_t n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // from_chars stops at the first character it cannot use, so the end check is what rejects "17x".
  // A value above 32 bits is reported through ec.
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return n;
}

// "v1_3_17_3_444444444444411" -> the custom profile of those rules.
std::optional<protocol::Profile> custom_profile(std::string_view variant) {
  if (!variant.starts_with("v1_")) return std::nullopt;
  std::string_view rest = variant.substr(3);
  std::uint32_t parts[3] = {};
  // Each pass takes the digits up to the next underscore and drops both, so
  // "3_17_3_444444444444411" yields 3, 17 and 3 and leaves the 15 digits in rest.
  for (auto& part : parts) {
    const auto underscore = rest.find('_');
    if (underscore == std::string_view::npos) return std::nullopt;
    const auto n = number(rest.substr(0, underscore));
    if (!n) return std::nullopt;
    part = *n;
    rest.remove_prefix(underscore + 1);
  }
  protocol::CardCounts counts{};
  // One digit stands for one card kind, so the length must match exactly and a count can only be 0
  // to 9.
  if (rest.size() != counts.size()) return std::nullopt;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    if (rest[i] < '0' || rest[i] > '9') return std::nullopt;
    counts[i] = static_cast<std::uint32_t>(rest[i] - '0');
  }
  return protocol::custom_runtime_profile(parts[0], parts[1], parts[2], counts);
}

std::optional<protocol::Profile> requested_profile(const json::Value& body) {
  const std::string game = text_member(body, "game_code");
  const std::string variant = text_member(body, "variant_code");
  if (game == "custom") return custom_profile(variant);
  for (const auto& profile : protocol::registry().profiles) {
    if (profile.game_code == game && profile.variant_code == variant) return profile;
  }
  return std::nullopt;
}

// {"requested": true, "<rules kind>": {"<field>": bool, ...}} -> the rule list, in the request's
// order (which is the registry's field order).
std::optional<protocol::AiRuleList> requested_rules(const json::Value& body) {
  const json::Value* advice = body.is_object() ? body.find("ai_advice") : nullptr;
  if (advice == nullptr || !advice->is_object()) return std::nullopt;
  const json::Value* requested = advice->find("requested");
  if (requested == nullptr || !requested->is_bool() || !requested->as_bool()) return std::nullopt;
  // The first object member other than "requested" becomes the list and later ones are ignored. A
  // flag that is not a bool is kept as false: {"a": true, "b": 1} gives a on, b off.
  for (const auto& [kind, flags] : advice->members()) {
    if (kind == "requested" || !flags.is_object()) continue;
    protocol::AiRuleList list{kind, {}};
    for (const auto& [field, on] : flags.members()) {
      list.rules.emplace_back(field, on.is_bool() && on.as_bool());
    }
    return list;
  }
  return std::nullopt;
}

}  // namespace

std::optional<testing::FakeTracker::GrantDefaults> grant_for_request(const json::Value& body,
                                                                     bool ai_allowed) {
  const auto profile = requested_profile(body);
  if (!profile) return std::nullopt;
  const auto rules = requested_rules(body);
  auto grant = testing::FakeTracker::GrantDefaults::matching(*profile, rules);
  // The rules go into matching() even when AI is not allowed; only this flag decides whether
  // advice is granted.
  grant.ai_advice_enabled = rules.has_value() && ai_allowed;
  return grant;
}

}  // namespace vantorel::fake_services
