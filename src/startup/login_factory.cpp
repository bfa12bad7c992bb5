#include "startup/login_factory.h"

#include <typeindex>
#include <utility>

#include "login/login_view.h"
#include "ui/app.h"
#include "ui/window.h"

namespace vantorel::startup {

namespace {

class FormView final : public console::LoginView {
 public:
  FormView(ui::Entity<login::Login> form, ui::Subscription events)
      : form_(std::move(form)), events_(std::move(events)) {}
  ui::Element element() override { return ui::view(form_); }

 private:
  ui::Entity<login::Login> form_;
  // Declared last so that it ends first: a view being dropped hears nothing more of its form.
  ui::Subscription events_;
};

class FormFactory final : public console::LoginFactory {
 public:
  std::unique_ptr<console::LoginView> create(
      ui::App& app, ui::Window& window, control::ApiClient api, std::shared_ptr<bool> focus_visible,
      std::function<void(console::LoginEvent)> on_event) override {
    auto form = login::Login::create(std::move(api), std::move(focus_visible), window, app);
    // The app runs event subscribers outside every entity's update, with a copy of the callback:
    // the console may drop this view (and so the subscription) from inside it.
    auto events = app.subscribe_raw(
        form.id(), std::type_index(typeid(login::LoginEvent)),
        [on_event = std::move(on_event)](const void* event) {
          on_event(to_console_event(*static_cast<const login::LoginEvent*>(event)));
        });
    return std::make_unique<FormView>(std::move(form), std::move(events));
  }
};

}  // namespace

console::LoginEvent to_console_event(const login::LoginEvent& event) {
  if (const auto* in = std::get_if<login::LoginEvent::LoggedIn>(&event.value)) {
    return console::LoginEvent{console::LoginEvent::LoggedIn{console::LoginResult{
        in->outcome.session_id, in->outcome.account_label, in->outcome.notice}}};
  }
  return console::LoginEvent{console::LoginEvent::Cancelled{}};
}

std::shared_ptr<console::LoginFactory> make_login_factory() {
  return std::make_shared<FormFactory>();
}

}  // namespace vantorel::startup
