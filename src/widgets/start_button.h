#pragma once

#include "ui/element.h"
#include "widgets/buttons.h"

#include <cstdint>
#include <string_view>

// The large button at the foot of the console's main page, whose label and kind follow the
// console's state.
namespace vantorel::widgets {

enum class StartButtonState : std::uint8_t {
  ChooseTable = 0,        // no table picture yet: "选择牌桌窗口"
  PickingOnScreen = 1,    // the user picks the table window on the screen
  WaitingFirstFrame = 2,  // a capture runs and waits for its first frame
  RestoringLogin = 3,     // a saved login is being restored
  LogInAndStart = 4,      // a frame is there but nobody is logged in
  Start = 5,              // ready to start a round
  StartHere = 6,          // ready, and the service asked for the round to move here
  NoProfile = 7,          // the selected game and rule have no runtime profile
  NoAccountService = 8,   // no account service is configured
};

// "正在选择牌桌窗口…" and the other labels (the waiting ones end in the ellipsis "…"). Any value
// beyond the table reads like `NoProfile`.
std::string_view start_button_label(StartButtonState state);
// `Primary` for the states a click acts on (0, 4, 5, 6), `Disabled` for every other.
ButtonKind start_button_kind(StartButtonState state);
// Whether the page gives the button its click handler and tab stop: the `Primary` states.
inline bool start_button_clickable(StartButtonState state) {
  return start_button_kind(state) == ButtonKind::Primary;
}

// What the main page knows when it picks the state.
struct StartButtonFacts {
  enum class Capture : std::uint8_t {
    none,                 // no capture running, the window closed or a capture error
    waiting_first_frame,  // started, no frame yet
    frames,               // picture or window frames arrive
  };
  bool picking_on_screen = false;
  Capture capture = Capture::none;
  bool frame_kept = false;           // a recognition frame is kept
  bool has_runtime_profile = false;  // the selected game and rule have one
  bool has_account_service = false;  // an API client exists
  bool restoring_login = false;
  bool logged_in = false;  // a login session id is held
  bool resume_next = false;
};

// The state, in the page's order of precedence: picking on the screen, then the capture (waiting,
// or none), a frame kept, the profile, the account service, a login being restored, the login,
// and the resume-next flag.
StartButtonState start_button_state(const StartButtonFacts& facts);

// The button with id "start", 220 x 40 whatever the label, 15 px semibold, the state's label and
// kind. No click handler or tab stop of its own.
ui::Element start_button(StartButtonState state);

}  // namespace vantorel::widgets
