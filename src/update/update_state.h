#pragma once

// The update flow's state as the console keeps and draws it.

#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>

#include "update/update_offer.h"

namespace vantorel::update {

struct UpdateState {
  // No update activity.
  struct Idle {
    friend bool operator==(const Idle&, const Idle&) = default;
  };
  // The offer's installer is being downloaded; `downloaded` is the byte count last shown.
  struct Downloading {
    UpdateOffer offer;
    std::uint64_t downloaded = 0;
    bool mandatory = false;
    // Which download this is: results and progress of any other are dropped.
    std::uint64_t generation = 0;
    friend bool operator==(const Downloading&, const Downloading&) = default;
  };
  // The proved installer is in the updates folder and can be started.
  struct Ready {
    UpdateOffer offer;
    std::filesystem::path path;
    bool mandatory = false;
    friend bool operator==(const Ready&, const Ready&) = default;
  };
  // The download or the start of the installer failed; `message` is the error with its causes.
  struct Failed {
    UpdateOffer offer;
    std::string message;
    bool mandatory = false;
    friend bool operator==(const Failed&, const Failed&) = default;
  };

  std::variant<Idle, Downloading, Ready, Failed> value;

  bool is_idle() const { return std::holds_alternative<Idle>(value); }
  template <class S>
  bool is() const {
    return std::holds_alternative<S>(value);
  }
  template <class S>
  S* get() {
    return std::get_if<S>(&value);
  }
  template <class S>
  const S* get() const {
    return std::get_if<S>(&value);
  }
  // The offer of every state but Idle.
  const UpdateOffer* offer() const;
  // False for Idle.
  bool mandatory() const;
  // Sets the flag of every state but Idle.
  void set_mandatory(bool mandatory);

  friend bool operator==(const UpdateState&, const UpdateState&) = default;
};

}  // namespace vantorel::update
