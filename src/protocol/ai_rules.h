#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "protocol/registry.h"

namespace vantorel::protocol {

// The round's AI rule switches, in the registry's field order for the rules kind.
struct AiRuleList {
  std::string rules_kind;
  std::vector<std::pair<std::string, bool>> rules;

  friend bool operator==(const AiRuleList&, const AiRuleList&) = default;
};

struct DouDizhuRules {
  bool enable_3_2 = false;
  bool enable_4_2 = false;

  friend bool operator==(const DouDizhuRules&, const DouDizhuRules&) = default;
};

struct PaoDeKuaiRules {
  bool enable_3 = false;
  bool enable_3_1 = false;
  bool enable_3_2 = false;
  bool enable_3_pair = false;
  bool enable_aaa_bomb = false;
  bool enable_serial_triple = false;
  bool enable_serial_3_2 = false;
  bool enable_4_2 = false;
  bool enable_4_3 = false;
  bool enable_4_3_is_bomb = false;
  bool enable_pass = false;
  bool is_15 = false;

  friend bool operator==(const PaoDeKuaiRules&, const PaoDeKuaiRules&) = default;
};

// The switches as the tracking hello carries them.
struct AiRuleFlags {
  bool enabled = false;
  std::variant<std::monostate, DouDizhuRules, PaoDeKuaiRules> rules;

  static AiRuleFlags from_list(const std::optional<AiRuleList>& list);

  friend bool operator==(const AiRuleFlags&, const AiRuleFlags&) = default;
};

// A profile's rules as the service receives them.
struct RuntimeRules {
  std::string game_code;
  std::string variant_code;
  std::uint32_t player_count = 0;
  std::uint32_t hand_count = 0;
  std::uint32_t bottom_count = 0;
  std::vector<std::uint32_t> card_counts;
  std::string detector_manifest_digest;

  friend bool operator==(const RuntimeRules&, const RuntimeRules&) = default;
};

// The preferences' answer for one rule key (`Prefs::ai_rule_enabled`).
using AiRuleLookup = std::function<bool(std::string_view rule_key)>;

// The key under which the preferences keep a switch: "dou"/"pao", "_", and the field name with
// every leading "enable_" removed; nothing for "is_15" (it follows the hand count) and for kinds
// other than "dou_dizhu" and "pao_de_kuai".
std::optional<std::string> rule_key(std::string_view rules_kind, std::string_view field_name);

bool ai_supported(const Registry& registry, const Profile& profile);

std::optional<AiRuleList> ai_rule_list(const Profile& profile, const AiRuleLookup& enabled);
std::optional<AiRuleList> ai_rule_list(const Registry& registry, const Profile& profile,
                                       const AiRuleLookup& enabled);

// The AI-profile digest that the grant check compares with the service's.
std::string ai_profile_digest(const std::optional<AiRuleList>& list, const Profile& profile);
std::string ai_profile_digest(const Registry& registry, const std::optional<AiRuleList>& list,
                              const Profile& profile);

RuntimeRules runtime_rules(const Registry& registry, const Profile& profile);

struct AiRuleOption {
  std::string_view key;
  std::string_view label;

  friend bool operator==(const AiRuleOption&, const AiRuleOption&) = default;
};

struct AiRuleGroup {
  std::string_view title;
  std::vector<AiRuleOption> rules;

  friend bool operator==(const AiRuleGroup&, const AiRuleGroup&) = default;
};

// The rules dialog's catalogue of switches for a game.
std::vector<AiRuleGroup> ai_rule_groups(std::string_view game);

}  // namespace vantorel::protocol
