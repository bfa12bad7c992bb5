#pragma once

// The sign-in form of src/login as the console's login view.

#include <memory>

#include "console/login_port.h"
#include "login/login_event.h"

namespace vantorel::startup {

// Each view it makes is a `login::Login` entity with the program's requests, desktop opener and
// document addresses; its one event reaches the console as the console's own kind.
std::shared_ptr<console::LoginFactory> make_login_factory();

console::LoginEvent to_console_event(const login::LoginEvent& event);

}  // namespace vantorel::startup
