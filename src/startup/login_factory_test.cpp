// The console's login view over the real sign-in form: the form's one event reaches the console
// in the console's own terms, and a console that drops the view at that event is safe.

#include "startup/login_factory.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "assets/assets.h"
#include "control/api_client.h"
#include "ui/testing/test_app.h"
#include "ui/window.h"
#include "widgets/focus_navigation.h"

namespace vantorel::startup {
namespace {

// The two sign-in cases differ in the notice: a missing one must stay nullopt, and a text must
// arrive unchanged.
TEST(LoginFactory, TheFormsEventInTheConsolesTerms) {
  struct Case {
    const char* name;
    login::LoginEvent event;
    console::LoginEvent expected;
  };
  using console::LoginEvent;
  const Case cases[] = {
      {"cancelled", login::LoginEvent::cancelled(), LoginEvent{LoginEvent::Cancelled{}}},
      {"signed in", login::LoginEvent::logged_in({"s-1", "138****8000", std::nullopt}),
       LoginEvent{LoginEvent::LoggedIn{{"s-1", "138****8000", std::nullopt}}}},
      {"signed in, not remembered",
       login::LoginEvent::logged_in({"s-2", "139****0001", "已登录，但没能记住登录状态"}),
       LoginEvent{LoginEvent::LoggedIn{{"s-2", "139****0001", "已登录，但没能记住登录状态"}}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(to_console_event(k.event), k.expected);
  }
}

// Holds the view the way the console does: drawn while held, dropped at its first event.
struct Host {
  std::unique_ptr<console::LoginView> view;
  std::vector<console::LoginEvent> events;

  // `view` is null before the factory runs and again after the first event, so the form is missing
  // from the tree at both times.
  ui::Element render(ui::Window&, ui::Context<Host>&) {
    auto root = ui::div().id("host").size_full();
    if (view) root.child(view->element());
    return root;
  }
};

// Aimed at the loopback address, so a request from the form would not leave the machine.
control::ApiClient offline_client() {
  control::ApiSettings settings{
      "http://127.0.0.1:9/", control::PayloadKeys({}, {}), "test.vantorel", {}, {}, {}, {}};
  auto made = control::ApiClient::create(std::move(settings));
  EXPECT_TRUE(made) << made.error().full_text();
  return std::move(*made);
}

TEST(LoginFactory, TheFormIsDrawnUntilItsCancelAndTheViewGoesAtItsEvent) {
  ui::testing::TestApp t;
  ui::App& app = t.app();
  app.set_asset_source(std::make_shared<assets::Assets>());
  // Assigned inside the window's builder but kept out here, so that the test can hand the host its
  // view and later read its events.
  ui::Entity<Host> host;
  ui::Window& window = t.open_window({420, 560}, [&](ui::Window&, ui::App& a) {
    host = a.new_entity<Host>([](ui::Context<Host>&) { return Host{}; });
    return host;
  });
  t.activate(window);
  auto factory = make_login_factory();
  host.update(app, [&](Host& h, ui::Context<Host>& cx) {
    h.view = factory->create(app, window, offline_client(), widgets::make_focus_ring_flag(),
                             [weak = cx.weak_entity(), &app](console::LoginEvent event) {
                               // The handle is weak because the host owns the view, the view its
                               // subscription, and the subscription this callback: a strong one
                               // would close the circle and keep the host alive.
                               weak.update(app, [&](Host& h, ui::Context<Host>& cx) {
                                 h.events.push_back(std::move(event));
                                 // Destroys the view, and with it the subscription, while that
                                 // subscription's callback is still running.
                                 h.view.reset();
                                 cx.notify();
                               });
                             });
    cx.notify();
  });
  t.run_until_idle();
  // The form must be found here first, or its absence at the end would prove nothing.
  ASSERT_NE(window.find("login-form"), nullptr);

  ASSERT_TRUE(t.click(window, "cancel-login"));
  t.run_until_idle();
  const auto& events = host.read(app).events;
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], console::LoginEvent{console::LoginEvent::Cancelled{}});
  EXPECT_EQ(window.find("login-form"), nullptr);
}

}  // namespace
}  // namespace vantorel::startup
