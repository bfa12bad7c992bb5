/*
 * Turns a profile's rule kind and the user's switches into what the AI side needs: an ordered list
 * of named flags, a typed flag record and a digest. ai_rule_list comes first, taking the field
 * order from the registry and asking the lookup for each switch; its optional result then feeds
 * AiRuleFlags::from_list and ai_profile_digest, where an empty one means that the AI is off for
 * the profile. Overloads without a registry argument use the global registry().
 */
#include "protocol/ai_rules.h"

#include <string_view>

#include "protocol/catalogue.h"
#include "protocol/custom_profile.h"

namespace vantorel::protocol {

namespace {

constexpr std::string_view kDouKind = "dou_dizhu";
constexpr std::string_view kPaoKind = "pao_de_kuai";

std::optional<std::string_view> rule_prefix(std::string_view rules_kind) {
  if (rules_kind == kDouKind) return "dou";
  if (rules_kind == kPaoKind) return "pao";
  return std::nullopt;
}

// A name missing from the list reads as off, so a field that the registry leaves out simply stays
// disabled.
bool switch_of(const AiRuleList& list, std::string_view name) {
  for (const auto& [field, on] : list.rules) {
    if (field == name) return on;
  }
  return false;
}

}  // namespace

// Builds the key under which a switch is stored: "dou_dizhu" with "enable_3_2" gives "dou_3_2".
// is_15 has no key because it follows from the hand size and is not a user's choice. The loop
// strips repeated "enable_" prefixes, not just the first.
std::optional<std::string> rule_key(std::string_view rules_kind, std::string_view field_name) {
  const auto prefix = rule_prefix(rules_kind);
  if (!prefix || field_name == "is_15") return std::nullopt;
  constexpr std::string_view kEnable = "enable_";
  while (field_name.starts_with(kEnable)) field_name.remove_prefix(kEnable.size());
  return std::string(*prefix) + "_" + std::string(field_name);
}

bool ai_supported(const Registry& registry, const Profile& profile) {
  return registry.ai_digest.rule_field_order.contains(profile.ai.rules_kind);
}

bool Profile::ai_supported() const { return protocol::ai_supported(registry(), *this); }

std::optional<AiRuleList> ai_rule_list(const Registry& registry, const Profile& profile,
                                       const AiRuleLookup& enabled) {
  const auto& order = registry.ai_digest.rule_field_order;
  const auto entry = order.find(profile.ai.rules_kind);
  if (entry == order.end()) return std::nullopt;
  // A kind may be in the registry and still have no key prefix. Returning here, together with the
  // is_15 branch below, guarantees that rule_key holds a value where it is dereferenced.
  if (!rule_prefix(profile.ai.rules_kind)) return std::nullopt;
  AiRuleList list;
  list.rules_kind = profile.ai.rules_kind;
  // The registry's order must be kept, since the digest identifies each switch by position alone.
  for (const std::string& field : entry->second) {
    bool on = false;
    if (field == "is_15") {
      on = profile.rules.hand_count == 15;
    } else {
      on = enabled(*rule_key(profile.ai.rules_kind, field));
    }
    list.rules.emplace_back(field, on);
  }
  return list;
}

std::optional<AiRuleList> ai_rule_list(const Profile& profile, const AiRuleLookup& enabled) {
  return ai_rule_list(registry(), profile, enabled);
}

AiRuleFlags AiRuleFlags::from_list(const std::optional<AiRuleList>& list) {
  AiRuleFlags flags;
  flags.enabled = list.has_value();
  if (!list) return flags;
  // ai_rule_list lets through only the two kinds with a prefix, so what is not kDouKind is treated
  // as kPaoKind.
  if (list->rules_kind == kDouKind) {
    flags.rules = DouDizhuRules{
        .enable_3_2 = switch_of(*list, "enable_3_2"),
        .enable_4_2 = switch_of(*list, "enable_4_2"),
    };
    return flags;
  }
  flags.rules = PaoDeKuaiRules{
      .enable_3 = switch_of(*list, "enable_3"),
      .enable_3_1 = switch_of(*list, "enable_3_1"),
      .enable_3_2 = switch_of(*list, "enable_3_2"),
      .enable_3_pair = switch_of(*list, "enable_3_pair"),
      .enable_aaa_bomb = switch_of(*list, "enable_aaa_bomb"),
      .enable_serial_triple = switch_of(*list, "enable_serial_triple"),
      .enable_serial_3_2 = switch_of(*list, "enable_serial_3_2"),
      .enable_4_2 = switch_of(*list, "enable_4_2"),
      .enable_4_3 = switch_of(*list, "enable_4_3"),
      .enable_4_3_is_bomb = switch_of(*list, "enable_4_3_is_bomb"),
      .enable_pass = switch_of(*list, "enable_pass"),
      .is_15 = switch_of(*list, "is_15"),
  };
  return flags;
}

// The order of the texts is part of the result, so reordering them changes the digest. The leading
// "0" or "1" keeps a disabled AI distinct from a list whose switches are all off. The views point
// into the arguments and string literals, which outlive the call.
std::string ai_profile_digest(const Registry& registry, const std::optional<AiRuleList>& list,
                              const Profile& profile) {
  std::vector<std::string_view> texts = {registry.ai_digest.domain, profile.game_code,
                                         profile.variant_code};
  if (!list) {
    texts.push_back("0");
    texts.push_back(registry.ai_digest.disabled_marker);
  } else {
    texts.push_back("1");
    texts.push_back(list->rules_kind);
    for (const auto& rule : list->rules) texts.push_back(rule.second ? "1" : "0");
  }
  return field_digest(texts);
}

std::string ai_profile_digest(const std::optional<AiRuleList>& list, const Profile& profile) {
  return ai_profile_digest(registry(), list, profile);
}

// The detector digest comes from the registry and the rest from the profile, so the two should
// belong together.
RuntimeRules runtime_rules(const Registry& registry, const Profile& profile) {
  return RuntimeRules{
      .game_code = profile.game_code,
      .variant_code = profile.variant_code,
      .player_count = profile.rules.player_count,
      .hand_count = profile.rules.hand_count,
      .bottom_count = profile.rules.bottom_count,
      .card_counts = profile.rules.card_counts,
      .detector_manifest_digest = registry.detector_release.manifest_digest,
  };
}

RuntimeRules Profile::runtime_rules() const { return protocol::runtime_rules(registry(), *this); }

// Keys must be spelled as rule_key builds them, or a switch shown to the user would not reach the
// list. is_15 is left out as it cannot be switched. A game other than kPaoDeKuai gets the two dou
// switches, including games without AI support.
std::vector<AiRuleGroup> ai_rule_groups(std::string_view game) {
  if (game == kPaoDeKuai) {
    return {
        {"3 张牌型",
         {{"pao_3", "三不带"},
          {"pao_3_1", "三带一"},
          {"pao_3_2", "三带二"},
          {"pao_3_pair", "三带一对"},
          {"pao_serial_triple", "飞机不带翅膀"},
          {"pao_serial_3_2", "飞机带翅膀"}}},
        {"4 张牌型",
         {{"pao_4_2", "四带二"}, {"pao_4_3", "四带三"}, {"pao_4_3_is_bomb", "四带三算炸弹"}}},
        {"特殊规则", {{"pao_pass", "允许不出"}, {"pao_aaa_bomb", "AAA算炸弹"}}},
    };
  }
  return {{"牌型规则", {{"dou_3_2", "允许三带一对"}, {"dou_4_2", "允许四带二"}}}};
}

}  // namespace vantorel::protocol
