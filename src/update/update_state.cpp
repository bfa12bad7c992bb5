/*
 * Reaches the fields shared by the active states by visiting the variant; Idle is split off at
 * compile time because it has no such fields to name.
 */
#include "update/update_state.h"

namespace vantorel::update {

const UpdateOffer* UpdateState::offer() const {
  return std::visit(
      [](const auto& s) -> const UpdateOffer* {
        if constexpr (std::is_same_v<std::decay_t<decltype(s)>, Idle>) {
          return nullptr;
        } else {
          // Points into the variant, so it dangles once `value` takes another state.
          return &s.offer;
        }
      },
      value);
}

bool UpdateState::mandatory() const {
  return std::visit(
      [](const auto& s) {
        if constexpr (std::is_same_v<std::decay_t<decltype(s)>, Idle>) {
          return false;
        } else {
          return s.mandatory;
        }
      },
      value);
}

void UpdateState::set_mandatory(bool mandatory) {
  std::visit(
      [mandatory](auto& s) {
        if constexpr (!std::is_same_v<std::decay_t<decltype(s)>, Idle>) s.mandatory = mandatory;
      },
      value);
}

}  // namespace vantorel::update
