#pragma once

// What the card panel asks of the console when the user clicks one of its buttons. The panel
// itself changes nothing: the console decides, and calls back into the panel where it should.

#include <cstdint>
#include <variant>

namespace vantorel::panel {

struct PanelCommand {
  // Fold or unfold the docked panel ("fold"; "expand-bar", "expand").
  struct SetCollapsed {
    bool collapsed = false;
    friend bool operator==(const SetCollapsed&, const SetCollapsed&) = default;
  };
  // Start counting the round again ("t-reset", "reset").
  struct Reset {
    friend bool operator==(const Reset&, const Reset&) = default;
  };
  // Bring the console window forward ("t-console", "more").
  struct OpenConsole {
    friend bool operator==(const OpenConsole&, const OpenConsole&) = default;
  };
  // Move the corner panel to the other corner ("t-swap").
  struct SwapCorner {
    friend bool operator==(const SwapCorner&, const SwapCorner&) = default;
  };
  // Switch the rack-only corner panel on or off ("t-mini").
  struct ToggleRackOnly {
    friend bool operator==(const ToggleRackOnly&, const ToggleRackOnly&) = default;
  };

  std::variant<SetCollapsed, Reset, OpenConsole, SwapCorner, ToggleRackOnly> value;

  // One byte per command: 0 unfold, 1 fold, 2 reset, 3 open the console, 5 swap the corner,
  // 6 rack-only. 4 is never used.
  std::uint8_t byte() const;

  friend bool operator==(const PanelCommand&, const PanelCommand&) = default;
};

}  // namespace vantorel::panel
