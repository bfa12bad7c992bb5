/*
 * Encodes a command by visiting its variant with one overload per alternative, so a new
 * alternative without an overload fails to compile instead of borrowing another's byte.
 */
#include "panel/panel_command.h"

namespace vantorel::panel {

std::uint8_t PanelCommand::byte() const {
  struct Byte {
    std::uint8_t operator()(const SetCollapsed& c) const { return c.collapsed ? 1 : 0; }
    std::uint8_t operator()(const Reset&) const { return 2; }
    std::uint8_t operator()(const OpenConsole&) const { return 3; }
    std::uint8_t operator()(const SwapCorner&) const { return 5; }
    std::uint8_t operator()(const ToggleRackOnly&) const { return 6; }
  };
  return std::visit(Byte{}, value);
}

}  // namespace vantorel::panel
