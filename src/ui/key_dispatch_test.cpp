/*
 * Checks how a keystroke becomes an action, a key event, a click or typed text, depending on the
 * bindings and the focused element. Page nests a field in a login form in a root, each with its
 * own key context, and logs what its handlers see; its flags change how far an event travels.
 * Fixture binds one key at several context depths, with a number in Jump that tells which binding
 * fired. The tests set the focus, send a key or an action, and compare the log or the field's
 * content. Two of them use a TestApp without Page, where the bindings of Fixture would interfere
 * or are not needed.
 */
#include "ui/testing/test_app.h"
#include "ui/testing/test_field.h"

#include <gtest/gtest.h>

namespace vantorel::ui {
namespace {

// The number marks the binding an action came from: a log entry "field 3" means that the binding
// with Jump(3) reached the field.
struct Jump : ActionBase<Jump> {
  static constexpr std::string_view action_name = "test::Jump";
  explicit Jump(int t = 0) : to(t) {}
  int to;
  friend bool operator==(const Jump& a, const Jump& b) { return a.to == b.to; }
};
// No element in Page listens for this action, so a binding to it is tried and found without a
// handler.
VANTOREL_UNIT_ACTION(Unhandled, "test::Unhandled");

// root [Console] > login [Login] > field [TextInput], and a button outside the login form.
// Every element logs the actions and keys it sees.
struct Page {
  std::vector<std::string> log;
  // The focus handles live in the entity and not in render(), so the same handles are tracked on
  // each render and a test can focus through them.
  FocusHandle field = FocusHandle();
  FocusHandle button = FocusHandle();
  // The flags are read when a handler runs, so a test can set them after the window is open
  // without a new render.
  bool field_lets_actions_pass = false;
  bool root_capture_stops = false;
  bool field_stops_keys = false;
  Element render(Window&, Context<Page>& cx) {
    // Logs the action under the given name. A bubbling action ends at the first handler unless
    // that handler calls propagate(), so by default the log holds "field 3" but not "login 3".
    auto on_jump = [&](std::string who) {
      return cx.listener([who](Page& p, const Jump& j, EventContext& e, Context<Page>&) {
        p.log.push_back(who + " " + std::to_string(j.to));
        // Passes the action to the next handler outward. With "tab" in the field the log becomes
        // "field 3", "login 3" and ends there, because the login handler does not propagate.
        if (who == "field" && p.field_lets_actions_pass) e.propagate();
      });
    };
    // Key handlers work the other way round from action handlers: the event travels on by default,
    // and a handler has to stop it.
    auto on_key = [&](std::string who) {
      return cx.listener([who](Page& p, const KeyDownEvent& k, EventContext& e, Context<Page>&) {
        p.log.push_back(who + " key " + k.keystroke.to_string());
        if (who == "field" && p.field_stops_keys) e.stop_propagation();
      });
    };
    return div()
        .id("root")
        .key_context("Console")
        .size_full()
        .on_action<Jump>(on_jump("root"))
        .capture_action<Jump>(
            cx.listener([](Page& p, const Jump& j, EventContext& e, Context<Page>&) {
              p.log.push_back("root capture " + std::to_string(j.to));
              // Stopping in the capture phase keeps the action from the handlers below, so the log
              // ends with the root's capture entry.
              if (p.root_capture_stops) e.stop_propagation();
            }))
        .capture_key_down(on_key("root capture"))
        .on_key_down(on_key("root"))
        .child(div()
                   .id("login")
                   .key_context("Login")
                   .on_action<Jump>(on_jump("login"))
                   .child(div()
                              .id("field")
                              .h(20)
                              .key_context("TextInput")
                              .track_focus(field)
                              .on_action<Jump>(on_jump("field"))
                              .on_key_down(on_key("field"))))
        .child(div().id("button").h(20).track_focus(button).on_click(
            cx.listener([](Page& p, const ClickEvent& c, EventContext&, Context<Page>&) {
              // Records the source and the count, such as "keyboard click 1", which the activation
              // test searches for.
              p.log.push_back(std::string(c.keyboard ? "keyboard" : "mouse") + " click " +
                              std::to_string(c.click_count()));
            })));
  }
};

struct Fixture {
  testing::TestApp t;
  Entity<Page> page;
  Window* w;
  Fixture() {
    // EXPECT and not ASSERT, because a fatal assertion returns from its function with a value and
    // cannot be used in a constructor. "tab" is bound globally, for the form and for the field, so
    // the number in the log shows which context won.
    EXPECT_TRUE(t.app().bind_keys({
        {"tab", Jump(1)},
        {"tab", Jump(2), "Login"},
        {"tab", Jump(3), "TextInput"},
        {"enter", Unhandled{}, "TextInput"},
        {"enter", Jump(5)},
        {"ctrl-a", Jump(6), "Console"},
    }));
    w = &t.open_window({200, 100}, [&](Window&, App& app) {
      page = app.new_entity_value(Page{});
      return page;
    });
  }
  // Direct access to the page's value, for setting flags and reading the log without a notify.
  Page& p() { return *page.slot()->value; }
};

// A context decides whether a binding applies, not where its action starts: "ctrl-a" is bound in
// the root's context "Console", yet the field handles Jump(6) first because it has the focus. For
// "enter" the binding in "TextInput" is tried first, finds no handler, and Jump(5) from the global
// binding runs instead.
TEST(KeyDispatch, BindingsAlongTheFocusPath) {
  struct Case {
    const char* name;
    const char* focus;  // "field", "button" or "" (nothing)
    const char* keystroke;
    bool field_lets_actions_pass = false;
    bool root_capture_stops = false;
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {"deepest context wins", "field", "tab", false, false, {"root capture 3", "field 3"}},
      {"outside the login form only the global binding",
       "button",
       "tab",
       false,
       false,
       {"root capture 1", "root 1"}},
      {"nothing focused: the root", "", "tab", false, false, {"root capture 1", "root 1"}},
      {"a handler that lets the action pass",
       "field",
       "tab",
       true,
       false,
       {"root capture 3", "field 3", "login 3"}},
      {"a capture handler that stops it", "field", "tab", false, true, {"root capture 3"}},
      {"an unhandled action falls to the next binding",
       "field",
       "enter",
       false,
       false,
       {"root capture 5", "field 5"}},
      {"context bindings apply inside their element",
       "field",
       "ctrl-a",
       false,
       false,
       {"root capture 6", "field 6"}},
      {"no binding: key handlers, capture then bubble",
       "field",
       "escape",
       false,
       false,
       {"root capture key escape", "field key escape", "root key escape"}},
  };
  for (const Case& c : cases) {
    // A new window for each case, so no log entries, flags or focus carry over from the one
    // before.
    Fixture f;
    f.p().field_lets_actions_pass = c.field_lets_actions_pass;
    f.p().root_capture_stops = c.root_capture_stops;
    // An empty focus name matches neither comparison and leaves the window without a focused
    // element.
    if (std::string(c.focus) == "field") f.w->focus(f.p().field);
    if (std::string(c.focus) == "button") f.w->focus(f.p().button);
    f.t.run_until_idle();
    // The key counts as handled in each case, also for "escape", which has no binding and reaches
    // only key handlers.
    ASSERT_TRUE(f.t.key(*f.w, c.keystroke));
    EXPECT_EQ(f.p().log, c.log) << c.name;
  }
}

TEST(KeyDispatch, StopPropagationEndsKeyHandlers) {
  Fixture f;
  f.p().field_stops_keys = true;
  f.w->focus(f.p().field);
  f.t.key(*f.w, "escape");
  EXPECT_EQ(f.p().log, (std::vector<std::string>{"root capture key escape", "field key escape"}));
}

TEST(KeyDispatch, KeyboardActivationOfTheFocusedElementIsOneClick) {
  struct Case {
    const char* keystroke;
    bool clicks;
  };
  // "enter" does not click here because its global binding runs Jump(5) at the root. The other two
  // refused forms carry a modifier.
  const Case cases[] = {
      {"space", true}, {"enter", false}, {"ctrl-space", false}, {"shift-space", false}};
  for (const Case& c : cases) {
    Fixture f;
    f.w->focus(f.p().button);
    f.t.key(*f.w, c.keystroke);
    // Searches the log instead of comparing it, since the root's key and action handlers add
    // entries of their own.
    bool clicked =
        std::find(f.p().log.begin(), f.p().log.end(), "keyboard click 1") != f.p().log.end();
    EXPECT_EQ(clicked, c.clicks) << c.keystroke;
  }
  // "enter" is bound globally above; with no binding it activates too.
  testing::TestApp t;
  struct Button {
    FocusHandle focus;
    int clicks = 0;
    Element render(Window&, Context<Button>& cx) {
      return div().id("b").h(10).track_focus(focus).on_click(
          cx.listener([](Button& b, const ClickEvent& e, EventContext&, Context<Button>&) {
            // Adds 1 only for a keyboard click with a count of 1, so a click of another kind would
            // leave the total short.
            b.clicks += e.keyboard && e.click_count() == 1;
          }));
    }
  };
  Entity<Button> b;
  Window& w = t.open_window({50, 50}, [&](Window&, App& app) {
    b = app.new_entity_value(Button{});
    return b;
  });
  w.focus(b.read(t.app()).focus);
  t.key(w, "enter");
  // A held key repeats: only its first press clicks.
  w.dispatch_key_down({*Keystroke::parse("enter"), "\r", true});
  EXPECT_EQ(b.read(t.app()).clicks, 1);
  t.key(w, "escape");
  EXPECT_EQ(b.read(t.app()).clicks, 1);
}

TEST(KeyDispatch, TypedTextGoesToTheFocusedFieldAfterBindings) {
  testing::TestApp t;
  // The binding is active in the field's context, so typing "x" below first goes through an action
  // that finds no handler.
  ASSERT_TRUE(t.app().bind_keys({{"x", Jump(9), "TestField"}}));
  Entity<testing::TestField> field;
  Window& w = t.open_window({300, 40}, [&](Window&, App& app) {
    field = app.new_entity_value(testing::TestField{});
    return field;
  });
  // A reference into the entity, so the checks below read the current content without fetching it
  // again.
  auto& f = *field.slot()->value;
  // Nothing focused: typing goes nowhere.
  t.type_text(w, "a");
  EXPECT_EQ(f.content, "");
  w.focus(f.focus);
  t.type_text(w, "aB 中😀x");
  // "x" is bound to an action nobody handles: it still types.
  EXPECT_EQ(f.content, "aB 中😀x");
  // Command modifiers and control characters type nothing.
  w.dispatch_key_down({*Keystroke::parse("ctrl-b"), "b", false});
  w.dispatch_key_down({*Keystroke::parse("alt-b"), "b", false});
  w.dispatch_key_down({*Keystroke::parse("tab"), "\t", false});
  w.dispatch_key_down({*Keystroke::parse("backspace"), "\b", false});
  t.run_until_idle();
  EXPECT_EQ(f.content, "aB 中😀x");
}

TEST(KeyDispatch, ActionsDispatchedFromCodeFollowTheFocus) {
  Fixture f;
  f.w->focus(f.p().field);
  f.t.run_until_idle();
  // No keystroke or binding is involved: the action takes the same route from the root's capture
  // handler to the focused field. The result tells whether a handler took it, hence false for
  // Unhandled, which adds nothing to the log.
  EXPECT_TRUE(f.w->dispatch_action(Jump(7)));
  EXPECT_FALSE(f.w->dispatch_action(Unhandled{}));
  EXPECT_EQ(f.p().log, (std::vector<std::string>{"root capture 7", "field 7"}));
}

TEST(KeyDispatch, BindingsFromConfigurationData) {
  testing::TestApp t;
  App& app = t.app();
  // Needed before bind_key(), which finds the action by its registered name.
  ASSERT_TRUE(app.register_action<Unhandled>());
  ASSERT_TRUE(app.bind_key("cmd-s", "test::Unhandled", json::Value::object({{"ignored", 1}})));
  EXPECT_FALSE(app.bind_key("cmd-s", "test::Missing"));
  // "+" does not separate modifiers. The text has no dash, so "cmd+s" as a whole is taken as the
  // key, and that is neither a named key nor one character.
  EXPECT_FALSE(app.bind_key("cmd+s", "test::Unhandled"));
  auto bound = app.keymap().keystrokes_for(Unhandled{});
  // The two refused calls have left no binding behind. The one that remains is shown as "ctrl-s",
  // since "cmd" is parsed as control.
  ASSERT_EQ(bound.size(), 1u);
  EXPECT_EQ(bound[0].to_string(), "ctrl-s");
}

}  // namespace
}  // namespace vantorel::ui
