/*
 * Makes the editing commands known to the application, then ties one key to each of them.
 * Registration has to succeed first: if it fails, the function returns before a single key is
 * bound.
 */
#include "text_input/actions.h"

#include "ui/app.h"

#include <string>

namespace vantorel::text_input {

Result<void> bind_text_input_keys(ui::App& app) {
  // The braced list is evaluated in full, left to right, before the loop looks at the first
  // result. One failure therefore doesn't stop the later registrations, and the failure returned
  // is the first in list order.
  for (const Result<void>& registered :
       {app.register_action<Backspace>(), app.register_action<Delete>(),
        app.register_action<Left>(), app.register_action<Right>(),
        app.register_action<SelectLeft>(), app.register_action<SelectRight>(),
        app.register_action<SelectAll>(), app.register_action<Home>(), app.register_action<End>(),
        app.register_action<SelectHome>(), app.register_action<SelectEnd>(),
        app.register_action<Paste>(), app.register_action<Cut>(), app.register_action<Copy>(),
        app.register_action<Submit>()})
    if (!registered) return fail(registered.error().context("text field actions"));
  const std::string ctrl = "ctrl";
  const std::string context(kKeyContext);
  return app.bind_keys({
      {"backspace", Backspace{}, context},
      {"delete", Delete{}, context},
      {"left", Left{}, context},
      {"right", Right{}, context},
      {"shift-left", SelectLeft{}, context},
      {"shift-right", SelectRight{}, context},
      {ctrl + "-a", SelectAll{}, context},
      {"home", Home{}, context},
      {"end", End{}, context},
      {"shift-home", SelectHome{}, context},
      {"shift-end", SelectEnd{}, context},
      {ctrl + "-v", Paste{}, context},
      {ctrl + "-x", Cut{}, context},
      {ctrl + "-c", Copy{}, context},
      {"enter", Submit{}, context},
  });
}

}  // namespace vantorel::text_input
