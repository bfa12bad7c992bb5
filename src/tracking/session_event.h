#pragma once

// What a tracking round tells the console: the events of the round's event queue and the AI advice
// the console passes on to the AI strip.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tracking/server_messages.h"

namespace vantorel::tracking {

struct AiAdviceItem {
  struct Bid {
    std::uint32_t points = 0;  // 0..3, 0: do not bid
    friend bool operator==(const Bid&, const Bid&) = default;
  };
  struct Play {
    std::vector<std::uint8_t> cards;  // card kinds 0..14; empty: pass
    std::uint32_t win_ppm = 0;        // chance of winning in millionths
    friend bool operator==(const Play&, const Play&) = default;
  };
  std::variant<Bid, Play> value;
  friend bool operator==(const AiAdviceItem&, const AiAdviceItem&) = default;
};

struct AiAdviceState {
  struct Idle {
    friend bool operator==(const Idle&, const Idle&) = default;
  };
  struct Computing {
    friend bool operator==(const Computing&, const Computing&) = default;
  };
  struct Items {
    std::vector<AiAdviceItem> items;  // 1..8, in the node's order
    friend bool operator==(const Items&, const Items&) = default;
  };
  struct Message {
    std::string text;
    friend bool operator==(const Message&, const Message&) = default;
  };
  std::variant<Idle, Computing, Items, Message> value;
  friend bool operator==(const AiAdviceState&, const AiAdviceState&) = default;
};

struct SessionEvent {
  // The round is over; `code` is the account API's code when the ending error was a refusal.
  struct Ended {
    std::optional<std::int64_t> code;
    std::string message;
    friend bool operator==(const Ended&, const Ended&) = default;
  };
  // The node accepted a renewed grant token.
  struct Renewed {
    friend bool operator==(const Renewed&, const Renewed&) = default;
  };
  struct Status {
    std::string text;
    friend bool operator==(const Status&, const Status&) = default;
  };
  // The node acknowledged up to `ack_seq`; its game state at `revision`.
  struct Snapshot {
    std::uint64_t ack_seq = 0;
    std::uint64_t revision = 0;
    std::optional<GameSnapshot> snapshot;
    friend bool operator==(const Snapshot&, const Snapshot&) = default;
  };
  struct Advice {
    AiAdviceState state;
    friend bool operator==(const Advice&, const Advice&) = default;
  };
  struct AiAvailability {
    bool enabled = false;
    friend bool operator==(const AiAvailability&, const AiAvailability&) = default;
  };

  std::variant<Ended, Renewed, Status, Snapshot, Advice, AiAvailability> value;
  friend bool operator==(const SessionEvent&, const SessionEvent&) = default;
};

}  // namespace vantorel::tracking
