/*
 * Turns a chosen game, player count, rule and custom deck into the profile a round runs with, or
 * into a text saying why there is none. Selection is a plain value: each change returns a copy in
 * which the rule and the automatic hand are brought up to date where they depend on the change. A
 * profile comes from the registry, from a fixed table or from the user's own deck, depending on
 * the game. rule_error asks for the profile first and looks for a reason only when there is none.
 */
#include "protocol/selection.h"

#include <algorithm>

#include "protocol/catalogue.h"
#include "protocol/custom_profile.h"

namespace vantorel::protocol {

std::uint64_t card_total(const CardCounts& counts) {
  std::uint64_t total = 0;
  for (std::uint32_t count : counts) total += count;
  return total;
}

std::uint32_t automatic_hand(const CardCounts& counts, std::uint32_t bottom, std::uint32_t people) {
  const std::uint64_t total = card_total(counts);
  // Compared before subtracting, because the unsigned difference would wrap: 0 cards with a bottom
  // of 12 would become a huge number and end as 54 instead of 1.
  const std::uint64_t dealt = total > bottom ? total - bottom : 0;
  const std::uint64_t hand = dealt / std::max<std::uint64_t>(people, 1);
  // Limited while still 64 bits wide; a quotient of 2^32 cast first would become 0 and end as 1
  // instead of 54.
  return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(hand, 1, 54));
}

namespace {

// Empty when the game has no options at this player count, as for four players of 斗地主.
std::string first_rule(std::string_view game, std::uint32_t people) {
  const auto options = rule_options(game, people);
  return options.empty() ? std::string() : std::string(options.front());
}

std::uint32_t default_people(std::string_view game) {
  // The custom game also allows 3 players, so without this line it would start with 3.
  if (game == kCustomGame) return 4;
  const auto counts = allowed_player_counts(game);
  if (std::find(counts.begin(), counts.end(), 3u) != counts.end()) return 3;
  // Needs a list that is not empty; the catalogue gives {4} even for a name it does not know.
  return counts.front();
}

// The fixed rules of the catalogue's games that the service knows only as custom profiles.
struct FixedRules {
  std::string_view game;
  std::uint32_t players;
  std::uint32_t hand;
  std::uint32_t bottom;
  CardCounts counts;
};

constexpr CardCounts kOneDeckNoJokers = {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 0, 0};
constexpr CardCounts kOneFullDeck = {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 1, 1};
constexpr CardCounts kSanDai = {3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 0, 0};

// Hands and bottom never exceed the deck. For example, 三打一 deals 4 × 12 + 6 = 54 cards, 三代 3 × 17
// = 51 and 挖坑 3 × 16 + 4 = 52.
constexpr FixedRules kFixedRules[] = {
    {"510K", 4, 27, 0, kTwoFullDecks},      {"掼蛋", 4, 27, 0, kTwoFullDecks},
    {"双扣", 4, 27, 0, kTwoFullDecks},      {"刨幺", 4, 27, 0, kTwoFullDecks},
    {"A3纸牌", 4, 13, 0, kOneDeckNoJokers}, {"锄大地", 4, 13, 0, kOneDeckNoJokers},
    {"三打一", 4, 12, 6, kOneFullDeck},     {"三代", 3, 17, 0, kSanDai},
    {"挖坑", 3, 16, 4, kOneDeckNoJokers},
};

// The results must equal registry identities byte for byte, since find_profile compares them that
// way. A rule that does not belong to the player count falls back to the plain variant, so 临汾玩法
// with 2 players gives "dou_dizhu/two_player". An empty result means there is no variant for that
// count.
std::string_view registry_identity(std::string_view game, std::uint32_t people,
                                   std::string_view rule) {
  if (game == kDouDizhu) {
    if (people == 2) return rule == "无 34" ? "dou_dizhu/two_player_no_34" : "dou_dizhu/two_player";
    if (people == 3) {
      if (rule == "无 345") return "dou_dizhu/three_player_no_345";
      if (rule == "临汾玩法") return "dou_dizhu/three_player_linfen";
      return "dou_dizhu/three_player";
    }
    if (people == 4) return "dou_dizhu/four_player";
    return {};
  }
  if (game == kPaoDeKuai) {
    if (people == 2)
      return rule == "15张" ? "pao_de_kuai/two_player_15" : "pao_de_kuai/two_player_16";
    if (people == 3) {
      return rule == "15张" ? "pao_de_kuai/three_player_15" : "pao_de_kuai/three_player_16";
    }
  }
  return {};
}

}  // namespace

Selection Selection::for_game(std::string_view game) {
  Selection selection;
  selection.game = std::string(game);
  selection.people = default_people(game);
  selection.rule = first_rule(game, selection.people);
  selection.custom = Custom::defaults();
  // Replaces the default hand of 27, which fits only four players: with three it becomes 108 / 3 =
  // 36.
  selection.custom.hand = automatic_hand(kTwoFullDecks, 0, selection.people);
  return selection;
}

// The options depend on the player count, so the rule goes back to the first one even if the old
// rule would still be valid. The count itself is not checked; sanitized does that.
Selection Selection::with_people(std::uint32_t new_people) const {
  Selection next = *this;
  next.people = new_people;
  next.rule = first_rule(game, new_people);
  if (next.custom.auto_hand) {
    next.custom.hand = automatic_hand(next.custom.counts, next.custom.bottom, new_people);
  }
  return next;
}

Selection Selection::with_custom(const Custom& deck) const {
  Selection next = *this;
  next.custom = deck;
  // While the hand is automatic, the hand given in `deck` is ignored and worked out for this
  // selection's player count.
  if (deck.auto_hand) next.custom.hand = automatic_hand(deck.counts, deck.bottom, people);
  return next;
}

Selection Selection::with_rule(std::string_view new_rule) const {
  Selection next = *this;
  next.rule = std::string(new_rule);
  return next;
}

// The order matters: the deck is settled first because with_people may work out a hand from it,
// and the player count comes before the rule because the options depend on it.
Selection Selection::sanitized() const {
  if (!is_known_game(game)) return for_game(kDouDizhu);
  Selection next = *this;
  // Replaces the whole deck, not just the number of decks. The hand is then 27 unless the player
  // count below has to change too.
  if (next.custom.decks != 1 && next.custom.decks != 2) next.custom = Custom::defaults();
  const auto counts = allowed_player_counts(game);
  if (std::find(counts.begin(), counts.end(), next.people) == counts.end()) {
    next = next.with_people(default_people(game));
  }
  const auto options = rule_options(game, next.people);
  // A game without options keeps whatever rule text it has.
  if (!options.empty() && std::find(options.begin(), options.end(), next.rule) == options.end()) {
    next.rule = std::string(options.front());
  }
  return next;
}

std::string Selection::label() const {
  std::string text = game;
  if (people != 0) text += " · " + std::to_string(people) + " 人";
  if (!rule.empty() && rule != "默认") text += " · " + rule;
  return text;
}

std::optional<Profile> Selection::runtime_profile(const Registry& reg) const {
  if (game == kDouDizhu || game == kPaoDeKuai) {
    const std::string_view identity = registry_identity(game, people, rule);
    if (identity.empty()) return std::nullopt;
    const Profile* profile = reg.find_profile(identity);
    if (profile == nullptr) return std::nullopt;
    // The caller gets its own copy, so changing it leaves the registry as it was.
    return profile->clone();
  }
  // These games ignore the selection's player count, rule and custom deck.
  for (const FixedRules& fixed : kFixedRules) {
    if (fixed.game == game) {
      return custom_runtime_profile(reg, custom_profile_domain(), fixed.players, fixed.hand,
                                    fixed.bottom, fixed.counts);
    }
  }
  if (game == kCustomGame) {
    return custom_runtime_profile(reg, custom_profile_domain(), people, custom.hand, custom.bottom,
                                  custom.counts);
  }
  return std::nullopt;
}

std::optional<Profile> Selection::runtime_profile() const { return runtime_profile(registry()); }

std::optional<std::string> Selection::rule_error(const Registry& reg) const {
  if (runtime_profile(reg)) return std::nullopt;
  // Tested before the card sum, because a hand of 0 needs only the bottom cards and would usually
  // pass that test.
  if (custom.hand == 0) return std::string("手牌数量至少 1 张");
  const std::uint64_t total = card_total(custom.counts);
  // Widened before multiplying. Even the largest values give (2^32 - 1) × 2^32, which still fits
  // in 64 bits.
  const std::uint64_t needed = std::uint64_t{people} * custom.hand + custom.bottom;
  if (total < needed) {
    return std::to_string(people) + " 人 × " + std::to_string(custom.hand) + " 张 + 底牌 " +
           std::to_string(custom.bottom) + " 张需要 " + std::to_string(needed) +
           " 张牌，当前只有 " + std::to_string(total) + " 张";
  }
  // Reached when there are enough cards but still no profile, for example with five players and 20
  // cards each.
  return std::string("当前牌数配置无法记牌");
}

std::optional<std::string> Selection::rule_error() const { return rule_error(registry()); }

}  // namespace vantorel::protocol
