#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/registry.h"

namespace vantorel::protocol {

inline constexpr std::size_t kCardKinds = 15;
using CardCounts = std::array<std::uint32_t, kCardKinds>;

// Two full 54-card decks: 8 of each of the 13 ranks and 2 of each joker.
inline constexpr CardCounts kTwoFullDecks = {8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 2, 2};

// The user's own deck, edited in the custom deck editor.
struct Custom {
  std::uint32_t decks = 2;
  std::uint32_t hand = 27;
  std::uint32_t bottom = 0;
  CardCounts counts = kTwoFullDecks;
  // While true, `hand` follows the deck whenever the player count or the deck changes.
  bool auto_hand = true;

  // `Custom::default`: two full decks, hand 27, bottom 0, automatic hand.
  static Custom defaults() { return Custom{}; }

  friend bool operator==(const Custom&, const Custom&) = default;
};

// The sum of the 15 counts, without overflow whatever values a stored deck holds.
std::uint64_t card_total(const CardCounts& counts);

// (sum of counts − bottom, 0 when the bottom exceeds the sum) / people (0 divides as 1), rounded
// down, then kept within 1..54.
std::uint32_t automatic_hand(const CardCounts& counts, std::uint32_t bottom, std::uint32_t people);

// The chosen game, player count, rule option and custom deck. Every change makes a new value.
struct Selection {
  std::string game;
  std::uint32_t people = 0;
  std::string rule;
  Custom custom;

  static Selection for_game(std::string_view game);

  [[nodiscard]] Selection with_people(std::uint32_t people) const;
  [[nodiscard]] Selection with_custom(const Custom& custom) const;
  [[nodiscard]] Selection with_rule(std::string_view rule) const;
  [[nodiscard]] Selection sanitized() const;

  // "斗地主 · 3 人 · 临汾玩法": the player count unless 0, the rule unless empty or "默认".
  [[nodiscard]] std::string label() const;

  // Why the selection cannot be tracked, or nothing when it has a profile.
  [[nodiscard]] std::optional<std::string> rule_error() const;
  [[nodiscard]] std::optional<std::string> rule_error(const Registry& registry) const;

  // The profile a round with this selection runs with, or nothing.
  [[nodiscard]] std::optional<Profile> runtime_profile() const;
  [[nodiscard]] std::optional<Profile> runtime_profile(const Registry& registry) const;

  friend bool operator==(const Selection&, const Selection&) = default;
};

}  // namespace vantorel::protocol
