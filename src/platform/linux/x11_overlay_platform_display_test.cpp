// gtest first: Xlib defines None as a macro, which gtest uses as a name.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/x11_init.h"
#include "platform/overlay_platform.h"
#include "support/x_probe/x_probe.h"
#include "support/x_test_client/x_test_client_process.h"

namespace vantorel::platform {
// Drives the overlay platform against a running X server and window manager. Separate client
// processes play the game and the other windows, while a probe creates the overlays, injects input
// and reads the stacking order, shapes and window properties back. Most tests change something
// through one side and check it through the other. The window manager acts in its own time, so
// expectations that depend on it are polled with wait_until. No test pauses through sleep_for, so
// the platform stays out of its ticking mode and its window queries read the pending events first.
inline void PrintTo(const ScreenRect& r, std::ostream* os) {
  *os << "(" << r.left << ", " << r.top << ")-(" << r.right << ", " << r.bottom << ")";
}

namespace {

using test_support::OverlayWindowOptions;
using test_support::ProbeRect;
using test_support::wait_until;
using test_support::XProbe;
using test_support::XTestClientProcess;

// The probe reports position and size, the platform reports edges: 150,150 with 200x100 becomes
// (150, 150)-(350, 250).
ScreenRect rect_of(const ProbeRect& r) {
  return ScreenRect::from_size(r.x, r.y, r.width, r.height);
}
// The way back from edges to sizes: (500, 400)-(820, 580) gives 500,400 with 320x180.
ProbeRect probe_rect(const ScreenRect& r) { return {r.left, r.top, r.width(), r.height()}; }

class OverlayPlatformTest : public ::testing::Test {
 protected:
  // gtest runs this before it constructs the first fixture, and so before probe_ exists; threading
  // has to be set up ahead of the connections the tests open.
  static void SetUpTestSuite() { linux_x11::init_threads(); }
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so the bodies can use platform_
    // without checking it.
    ASSERT_TRUE(probe_.connected());
    auto opened = open_overlay_platform(scale_);
    ASSERT_TRUE(opened) << opened.error().full_text();
    platform_ = std::move(*opened);
  }

  // Index of `window` in the probe's bottom-to-top stacking order, -1 when absent.
  long stack_index(std::uint64_t window) {
    // The order is read anew on each call, so the index can be polled. A caller that compares with
    // "index + 1" has to rule out -1 first, since -1 + 1 is the valid index 0.
    const auto order = probe_.stacking();
    const auto at = std::find(order.begin(), order.end(), window);
    return at == order.end() ? -1 : at - order.begin();
  }

  XProbe probe_;
  // Shared with the platform, which reads it on each scale_factor call, so a test can publish a
  // value after the platform was opened.
  std::shared_ptr<OverlayScale> scale_ = std::make_shared<OverlayScale>();
  // Declared last and so destroyed first: the platform closes before the probe does.
  std::unique_ptr<OverlayPlatform> platform_;
};

TEST_F(OverlayPlatformTest, ClientAreaAndFrameFollowTheWindowManagersFrame) {
  XTestClientProcess game({"--size", "400x300", "--position", "200,150"});
  ASSERT_TRUE(game.started()) << game.failure();
  const WindowId g = game.window();
  // The frame is added by the window manager after the window opens; the extents are dereferenced
  // below, so they must be there first.
  ASSERT_TRUE(wait_until([&] { return probe_.frame_extents(g).has_value(); }));
  const auto extents = *probe_.frame_extents(g);
  EXPECT_GT(extents[2], 0) << "the window manager gives the game a title bar";

  // Takes both readings fresh at each step. The extents come as left, right, top, bottom: with {1,
  // 1, 20, 1}, a client area of (201, 170)-(601, 470) must give a frame of (200, 150)-(602, 471).
  const auto check = [&](const char* step) {
    SCOPED_TRACE(step);
    const auto client = platform_->client_rect(g);
    ASSERT_TRUE(client);
    EXPECT_EQ(*client, rect_of(*probe_.client_rect(g)));
    EXPECT_EQ(platform_->frame_bounds(g),
              (ScreenRect{client->left - extents[0], client->top - extents[2],
                          client->right + extents[1], client->bottom + extents[3]}));
  };
  check("opened");
  // The answers follow at once, not a tick later.
  ASSERT_TRUE(game.command("move 600,420"));
  check("moved");
  // A move places the outer corner of the frame, so 600 is the frame's left edge, while the client
  // area starts extents[0] further right.
  EXPECT_EQ(platform_->frame_bounds(g)->left, 600);
  ASSERT_TRUE(game.command("resize 500x350"));
  check("resized");
  // A resize, unlike a move, counts the client area alone, so the borders are not part of the 500.
  EXPECT_EQ(platform_->client_rect(g)->width(), 500);
}

TEST_F(OverlayPlatformTest, ClientSideShadowsAreNotPartOfTheFrame) {
  XTestClientProcess game(
      {"--undecorated", "--gtk-frame-extents", "10,10,8,12", "--size", "400x300"});
  ASSERT_TRUE(game.started()) << game.failure();
  const auto client = platform_->client_rect(game.window());
  ASSERT_TRUE(client);
  // These shadows lie inside the client window, so the extents are taken off rather than added:
  // 400x300 shrinks to 380x280.
  EXPECT_EQ(
      platform_->frame_bounds(game.window()),
      (ScreenRect{client->left + 10, client->top + 8, client->right - 10, client->bottom - 12}));
}

TEST_F(OverlayPlatformTest, WorkAreaLeavesOutThePanelsOfTheDesktop) {
  XTestClientProcess game({"--size", "400x300", "--position", "300,300"});
  ASSERT_TRUE(game.started()) << game.failure();
  const WindowId g = game.window();
  const auto desktop = probe_.work_area();
  ASSERT_TRUE(desktop);
  EXPECT_EQ(platform_->work_area(g), rect_of(*desktop));
  {
    // The strut reserves 40 pixels at the top edge. The panel lives only as long as this block;
    // its end closes the panel and gives the space back, which the last expectation waits for.
    XTestClientProcess panel(
        {"--type", "dock", "--strut", "0,0,40,0", "--size", "1920x40", "--position", "0,0"});
    ASSERT_TRUE(panel.started()) << panel.failure();
    EXPECT_TRUE(wait_until([&] { return platform_->work_area(g)->top == 40; }))
        << "the work area did not shrink under a top panel";
    // Only the top edge may move: a panel at the top must leave the bottom where it was.
    EXPECT_EQ(platform_->work_area(g)->bottom, desktop->y + desktop->height);
  }
  EXPECT_TRUE(wait_until([&] { return platform_->work_area(g)->top == desktop->y; }))
      << "the work area did not grow back when the panel closed";
}

TEST_F(OverlayPlatformTest, ShownMinimisedHiddenAndGoneStates) {
  // Not visible and minimised are separate answers. is_minimized wants an iconic or hidden state,
  // so a window that is merely unmapped, or whose frame is hidden, still exists and is neither
  // minimised nor visible.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* command;
    bool exists, minimized, visible;
  } cases[] = {
      {"shown", {}, nullptr, true, false, true},
      {"minimised", {}, "iconify", true, true, false},
      {"unmapped by its program", {}, "unmap", true, false, false},
      {"on another workspace", {"--hidden-frame"}, nullptr, true, false, false},
      {"destroyed", {}, "destroy", false, false, false},
      {"its program killed", {}, "kill", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The server hands the id of a closed window to the next one, and a connection that saw a
    // window destroyed keeps it gone: one connection per case.
    auto opened = open_overlay_platform(nullptr);
    ASSERT_TRUE(opened);
    platform_ = std::move(*opened);
    XTestClientProcess game(c.args);
    ASSERT_TRUE(game.started()) << game.failure();
    const WindowId g = game.window();
    // The process is ended from outside instead of being told to close its window: the window goes
    // because the server drops the dead client's connection.
    if (c.command != nullptr && std::string(c.command) == "kill") {
      game.kill();
    } else if (c.command != nullptr) {
      ASSERT_TRUE(game.command(c.command));
    }
    // All three answers have to hold in the same poll, since a state change reaches them through
    // separate events and properties.
    EXPECT_TRUE(wait_until([&] {
      return platform_->window_exists(g) == c.exists && platform_->is_minimized(g) == c.minimized &&
             platform_->is_visible(g) == c.visible;
    })) << "exists "
        << platform_->window_exists(g) << ", minimised " << platform_->is_minimized(g)
        << ", visible " << platform_->is_visible(g);
  }
}

TEST_F(OverlayPlatformTest, AttachedOverlayStaysDirectlyAboveTheGameAsTheUserRestacks) {
  XTestClientProcess game({"--size", "600x400", "--position", "100,100"});
  XTestClientProcess other({"--size", "300x200", "--position", "900,100"});
  ASSERT_TRUE(game.started() && other.started());
  const WindowId g = game.window();
  // Opened last, on top of everything, as the program's panel is.
  const auto overlay = probe_.create_overlay({150, 150, 200, 100});

  // The frames come back as the clients they hold.
  auto above = platform_->windows_above(g, 256);
  // Looks into `above` by reference, so it searches the newest list each time the polls below
  // assign one.
  const auto entry = [&](WindowId w) {
    return std::find_if(above.begin(), above.end(),
                        [&](const StackedWindow& s) { return s.window == w; });
  };
  ASSERT_NE(entry(other.window()), above.end());
  ASSERT_NE(entry(overlay), above.end());
  // The list runs upwards from the game, so the window opened earlier comes before the overlay
  // opened on top of it.
  EXPECT_LT(entry(other.window()), entry(overlay));
  EXPECT_TRUE(entry(other.window())->visible);
  EXPECT_EQ(entry(overlay)->owner, std::nullopt);

  // The overlay is already on the screen and has no owner yet, so attaching also withdraws it and
  // maps it again; a hint alone would not move it.
  platform_->attach_overlay(overlay, g);
  // The first test matters: with the game missing from the order, its index of -1 would make an
  // overlay at the very bottom look right.
  const auto directly_above_game = [&] {
    return stack_index(g) >= 0 && stack_index(overlay) == stack_index(g) + 1;
  };
  EXPECT_TRUE(wait_until(directly_above_game)) << "not taken in above the game";
  // The overlay was on top of both windows, so being below `other` shows that it really moved down
  // to its game.
  EXPECT_LT(stack_index(overlay), stack_index(other.window()));
  EXPECT_TRUE(wait_until([&] {
    above = platform_->windows_above(g, 256);
    return entry(overlay) != above.end() && entry(overlay)->owner == g;
  })) << "the overlay is not owned by the game";
  // Attaching remembers the rectangle before withdrawing and asks for it again in the size hints,
  // so the round trip must leave position and size unchanged.
  EXPECT_EQ(probe_.client_rect(overlay), (ProbeRect{150, 150, 200, 100})) << "moved";

  // The user brings the game forward, then the other window.
  ASSERT_TRUE(game.command("raise"));
  EXPECT_TRUE(wait_until([&] {
    return directly_above_game() && stack_index(g) > stack_index(other.window());
  })) << "the overlay did not come forward with the game";
  ASSERT_TRUE(other.command("raise"));
  EXPECT_TRUE(wait_until([&] {
    return directly_above_game() && stack_index(other.window()) > stack_index(overlay);
  })) << "the overlay is not below the window brought forward";

  // A minimised window is passed over as not shown (once the window manager's animation of it
  // going away has ended).
  ASSERT_TRUE(other.command("iconify"));
  EXPECT_TRUE(wait_until([&] {
    above = platform_->windows_above(g, 256);
    return entry(other.window()) == above.end() || !entry(other.window())->visible;
  }));
}

TEST_F(OverlayPlatformTest, OverlayThatCameApartIsTakenInAgainAboveItsGame) {
  XTestClientProcess game({"--size", "600x400", "--position", "100,100"});
  XTestClientProcess other({"--size", "300x200", "--position", "900,100"});
  ASSERT_TRUE(game.started() && other.started());
  const WindowId g = game.window();
  const auto overlay = probe_.create_overlay({150, 150, 200, 100});
  platform_->attach_overlay(overlay, g);
  ASSERT_TRUE(wait_until([&] { return stack_index(overlay) == stack_index(g) + 1; }));

  // Raised on its own (the window manager raises a window the user clicks), it comes apart.
  probe_.raise(overlay);
  // Waits for the raise to show. Otherwise the check after restack_below could pass on the old
  // order, before the overlay had come apart.
  ASSERT_TRUE(wait_until([&] { return stack_index(overlay) > stack_index(other.window()); }));
  // For a managed overlay the sibling is not used as a stacking position; its presence makes the
  // platform withdraw the overlay and map it again. This first retake is not held back by the
  // minimum interval between retakes.
  platform_->restack_below(overlay, other.window());
  // Viewable is part of the condition because the overlay is off the screen for a moment between
  // being withdrawn and mapped.
  EXPECT_TRUE(wait_until([&] {
    return probe_.viewable(overlay) && stack_index(overlay) == stack_index(g) + 1;
  })) << "not back above the game";
  // The game keeps its place below the window the user brought forward.
  EXPECT_LT(stack_index(g), stack_index(other.window()));
  EXPECT_EQ(probe_.client_rect(overlay), (ProbeRect{150, 150, 200, 100})) << "moved";
  EXPECT_NE(probe_.focus(), overlay);
  EXPECT_TRUE(wait_until([&] { return probe_.has_state(overlay, "_NET_WM_STATE_SKIP_TASKBAR"); }));
}

// The window manager does not manage an override-redirect window, so here the platform configures
// the stacking itself and the sibling is honoured exactly: one place below `other`, or the top of
// the whole order without a sibling.
TEST_F(OverlayPlatformTest, OverrideRedirectOverlayIsRestackedDirectly) {
  XTestClientProcess game({"--size", "600x400", "--position", "100,100"});
  XTestClientProcess other({"--size", "300x200", "--position", "900,100"});
  ASSERT_TRUE(game.started() && other.started());
  OverlayWindowOptions options;
  options.override_redirect = true;
  const auto overlay = probe_.create_overlay({150, 150, 200, 100}, options);
  ASSERT_GT(stack_index(overlay), stack_index(other.window()));
  platform_->restack_below(overlay, other.window());
  EXPECT_TRUE(wait_until([&] { return stack_index(overlay) == stack_index(other.window()) - 1; }));
  platform_->restack_below(overlay, std::nullopt);
  EXPECT_TRUE(wait_until(
      [&] { return stack_index(overlay) == static_cast<long>(probe_.stacking().size()) - 1; }));
}

TEST_F(OverlayPlatformTest, ClickThroughEmptiesTheInputShapeAndClicksReachTheGame) {
  XTestClientProcess game({"--size", "600x400", "--position", "100,100"});
  ASSERT_TRUE(game.started()) << game.failure();
  probe_.watch_clicks(game.window());
  const ScreenRect client = *platform_->client_rect(game.window());
  const auto overlay = probe_.create_overlay({client.left + 50, client.top + 50, 200, 100});
  // Without a shape of its own a window takes input over its whole area, which counts as one
  // rectangle.
  ASSERT_EQ(probe_.input_rectangles(overlay), 1);

  platform_->set_click_through(overlay, true);
  // The window manager's frame has to follow the overlay's empty shape, or the frame would catch
  // the click in its place.
  EXPECT_TRUE(wait_until([&] {
    return probe_.input_rectangles(overlay) == 0 && probe_.frame_input_rectangles(overlay) == 0;
  }));
  probe_.pointer_to(client.left + 150, client.top + 100);  // over the overlay
  probe_.left_button(true);
  probe_.left_button(false);
  EXPECT_TRUE(wait_until([&] { return probe_.clicks(game.window()) == 1; }))
      << "the click did not pass through the overlay";

  // The click raised the game over the overlay: bring the overlay back up.
  platform_->restack_below(overlay, std::nullopt);
  ASSERT_TRUE(wait_until([&] { return stack_index(overlay) > stack_index(game.window()); }));
  // Removes the shape instead of setting a full one, so the input area is again the window's
  // default and follows its size.
  platform_->set_click_through(overlay, false);
  EXPECT_TRUE(wait_until([&] {
    return probe_.input_rectangles(overlay) == 1 && probe_.frame_input_rectangles(overlay) == 1;
  })) << "the window manager's frame still lets the pointer through";
  probe_.watch_clicks(overlay);
  // The pointer has not moved since the first click, so only the stacking and the input shape
  // decide who gets this one.
  probe_.left_button(true);  // over the overlay: it takes this one, the game does not
  probe_.left_button(false);
  EXPECT_TRUE(wait_until([&] { return probe_.clicks(overlay) == 1; }))
      << "the overlay did not take the click";
  EXPECT_EQ(probe_.clicks(game.window()), 1);
}

TEST_F(OverlayPlatformTest, PointerPositionCtrlAndLeftButtonAreGlobal) {
  probe_.pointer_to(123, 456);
  auto state = platform_->pointer_state();
  ASSERT_TRUE(state);
  EXPECT_EQ(*state, (PointerState{{123, 456}, false, false}));
  // The platform keeps the last pointer answer until an input event arrives. These changes come
  // without any motion, so the next answer is right only if button and modifier events discard the
  // kept one too.
  probe_.ctrl(true);
  probe_.left_button(true);
  EXPECT_EQ(platform_->pointer_state(), (PointerState{{123, 456}, true, true}));
  probe_.left_button(false);
  probe_.ctrl(false);
  EXPECT_EQ(platform_->pointer_state(), (PointerState{{123, 456}, false, false}));
}

TEST_F(OverlayPlatformTest, PlacesTheClientAreaExactlyWhateverTheFrame) {
  struct Case {
    const char* name;
    OverlayWindowOptions options;
  } cases[] = {
      {"frameless", {}},
      {"with a title bar", {true, true, false}},
      {"override-redirect", {true, false, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto overlay = probe_.create_overlay({50, 50, 200, 100}, c.options);
    // Placement subtracts the frame's offset from the target, so the frame must exist first. With
    // a border of 1 and a title bar of 20, a client area wanted at 500,400 is asked for at
    // 499,380.
    if (c.options.decorated) {
      ASSERT_TRUE(wait_until([&] {
        const auto e = probe_.frame_extents(overlay);
        return e && (*e)[2] > 0;
      })) << "no title bar";
    }
    // Larger than the window was, then smaller: the size limits the window opened with do not
    // hold it back.
    for (const ScreenRect target :
         {ScreenRect::from_size(500, 400, 320, 180), ScreenRect::from_size(610, 305, 260, 140)}) {
      platform_->place_client_rect(overlay, target);
      EXPECT_TRUE(wait_until([&] { return probe_.client_rect(overlay) == probe_rect(target); }))
          << "placed at " << probe_.client_rect(overlay)->x << "," << probe_.client_rect(overlay)->y
          << " " << probe_.client_rect(overlay)->width << "x"
          << probe_.client_rect(overlay)->height;
      EXPECT_EQ(platform_->client_rect(overlay), target);
    }
    probe_.destroy(overlay);
  }
}

TEST_F(OverlayPlatformTest, HiddenOverlayIsWithdrawnAndComesBackWhereItWasPutWithoutFocus) {
  XTestClientProcess game({"--size", "600x400", "--position", "100,100"});
  ASSERT_TRUE(game.started()) << game.failure();
  const WindowId g = game.window();
  const auto overlay = probe_.create_overlay({150, 150, 200, 100});
  platform_->attach_overlay(overlay, g);
  // The platform asks for this state only after the window manager has taken the overlay in, so
  // seeing it means attaching is complete before the hide.
  EXPECT_TRUE(wait_until([&] { return probe_.has_state(overlay, "_NET_WM_STATE_SKIP_TASKBAR"); }));

  platform_->hide_window(overlay);
  EXPECT_TRUE(wait_until([&] { return !probe_.viewable(overlay); }));
  EXPECT_FALSE(platform_->is_visible(overlay));
  const ScreenRect target = ScreenRect::from_size(400, 300, 240, 120);
  // Placed while withdrawn: the rectangle is remembered, and showing writes it into the size hints
  // again before the window is mapped.
  platform_->place_client_rect(overlay, target);
  platform_->show_window_no_activate(overlay);
  EXPECT_TRUE(wait_until([&] {
    return probe_.viewable(overlay) && probe_.client_rect(overlay) == probe_rect(target);
  })) << "not shown where it was put";
  EXPECT_TRUE(platform_->is_visible(overlay));
  EXPECT_NE(probe_.focus(), overlay);
  EXPECT_TRUE(wait_until([&] { return probe_.has_state(overlay, "_NET_WM_STATE_SKIP_TASKBAR"); }))
      << "in the task bar again";

  // The window manager minimises the overlay together with the game it belongs to. Hidden
  // while minimised, it stays hidden when the game comes back.
  ASSERT_TRUE(game.command("iconify"));
  EXPECT_TRUE(wait_until([&] { return !probe_.viewable(overlay); }));
  // An iconified window is still managed, and the window manager would map it along with its game.
  // Withdrawing it ends that, even though nothing changes on the screen now.
  platform_->hide_window(overlay);
  ASSERT_TRUE(game.command("map"));
  // A move answered by the window manager: it has dealt with the restore before.
  ASSERT_TRUE(game.command("move 100,100"));
  EXPECT_TRUE(platform_->is_visible(g));
  // Checked once, without polling: an absence cannot be waited for, so the answered move above
  // marks the point by which a wrong return would have shown.
  EXPECT_FALSE(probe_.viewable(overlay));
}

TEST_F(OverlayPlatformTest, VanishedAndUnknownWindowsGiveAnswersNotErrors) {
  XTestClientProcess game({"--size", "300x200"});
  ASSERT_TRUE(game.started()) << game.failure();
  const WindowId g = game.window();
  const auto overlay = probe_.create_overlay({50, 50, 200, 100});
  platform_->attach_overlay(overlay, g);
  ASSERT_TRUE(platform_->window_exists(g));
  ASSERT_TRUE(game.command("destroy"));

  testing::internal::CaptureStderr();
  // Four kinds of bad id: a destroyed window; zero and 1 << 40, which the 29-bit range check turns
  // away before any request; and 0x1FFFFFFE, which passes that check but names no window, so calls
  // do go to the server with it.
  for (const WindowId w : {g, WindowId{0}, WindowId{0x1FFFFFFE}, WindowId{1} << 40}) {
    SCOPED_TRACE(w);
    EXPECT_FALSE(platform_->window_exists(w));
    EXPECT_FALSE(platform_->is_visible(w));
    EXPECT_FALSE(platform_->is_minimized(w));
    EXPECT_EQ(platform_->frame_bounds(w), std::nullopt);
    EXPECT_EQ(platform_->client_rect(w), std::nullopt);
    EXPECT_EQ(platform_->work_area(w), std::nullopt);
    EXPECT_TRUE(platform_->windows_above(w, 256).empty());
    platform_->place_client_rect(w, ScreenRect::from_size(0, 0, 10, 10));
    platform_->hide_window(w);
    platform_->show_window_no_activate(w);
    platform_->set_click_through(w, true);
    // Mixes a live overlay with the bad id in both roles, so that an error about either argument
    // would show.
    platform_->restack_below(overlay, w);
    platform_->restack_below(w, std::nullopt);
    platform_->attach_overlay(w, overlay);
    platform_->attach_overlay(overlay, w);
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "an X error was not caught";
  // The connection still serves the windows that are there.
  EXPECT_TRUE(platform_->window_exists(overlay));
}

TEST_F(OverlayPlatformTest, ScaleIsThePublishedOneElseTheToolkitsEstimate) {
  // The tests run without QT_SCALE_FACTOR and without an Xft.dpi resource.
  EXPECT_EQ(platform_->scale_factor(0), 1.0);
  // A published value counts only while it is above zero; publishing 0 brings the estimate made at
  // opening back.
  scale_->publish(1.5);
  EXPECT_EQ(platform_->scale_factor(0), 1.5);
  scale_->publish(0);
  EXPECT_EQ(platform_->scale_factor(0), 1.0);
}

}  // namespace
}  // namespace vantorel::platform
