/*
 * Interns the atoms for a connection in one batch and copies them into named fields. A name's
 * position in kNames is its only link to a field, so inserting or moving a name means changing the
 * indexes below as well.
 */
#include "platform/linux/x11_atoms.h"

#include <array>

namespace vantorel::platform::linux_x11 {

Atoms Atoms::intern(Display* display) {
  static constexpr std::array<const char*, 27> kNames = {
      "_NET_CLIENT_LIST",
      "_NET_ACTIVE_WINDOW",
      "_NET_WM_NAME",
      "_NET_WM_PID",
      "_NET_WM_ICON",
      "_NET_WM_WINDOW_TYPE",
      "_NET_WM_STATE",
      "_NET_WM_STATE_SKIP_TASKBAR",
      "_NET_WM_STATE_HIDDEN",
      "UTF8_STRING",
      "WM_STATE",
      "COMPOUND_TEXT",
      "_NET_WM_WINDOW_TYPE_DESKTOP",
      "_NET_WM_WINDOW_TYPE_DOCK",
      "_NET_WM_WINDOW_TYPE_TOOLBAR",
      "_NET_WM_WINDOW_TYPE_MENU",
      "_NET_WM_WINDOW_TYPE_UTILITY",
      "_NET_WM_WINDOW_TYPE_SPLASH",
      "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU",
      "_NET_WM_WINDOW_TYPE_POPUP_MENU",
      "_NET_WM_WINDOW_TYPE_TOOLTIP",
      "_NET_WM_WINDOW_TYPE_NOTIFICATION",
      "_NET_WM_WINDOW_TYPE_COMBO",
      "_NET_WM_WINDOW_TYPE_DND",
      "_NET_SUPPORTING_WM_CHECK",
      "_NET_FRAME_EXTENTS",
      "_GTK_FRAME_EXTENTS",
  };
  std::array<Atom, kNames.size()> atoms{};
  // One call spares a server round trip per name. False creates atoms that do not exist yet
  // instead of returning None for them. The cast only fits Xlib's signature; the names are not
  // modified.
  XInternAtoms(display, const_cast<char**>(kNames.data()), static_cast<int>(kNames.size()), False,
               atoms.data());
  Atoms a;
  a.net_client_list = atoms[0];
  a.net_active_window = atoms[1];
  a.net_wm_name = atoms[2];
  a.net_wm_pid = atoms[3];
  a.net_wm_icon = atoms[4];
  a.net_wm_window_type = atoms[5];
  a.net_wm_state = atoms[6];
  a.net_wm_state_skip_taskbar = atoms[7];
  a.net_wm_state_hidden = atoms[8];
  a.utf8_string = atoms[9];
  a.wm_state = atoms[10];
  a.compound_text = atoms[11];
  // Names 12 to 23 are the window types, from DESKTOP in slot 0 to DND in slot 11.
  for (std::size_t i = 0; i < 12; ++i) a.tool_window_types[i] = atoms[12 + i];
  // The desktop type is also in the list above; its own field lets it be told apart.
  a.net_wm_window_type_desktop = atoms[12];
  a.net_supporting_wm_check = atoms[24];
  a.net_frame_extents = atoms[25];
  a.gtk_frame_extents = atoms[26];
  return a;
}

}  // namespace vantorel::platform::linux_x11
