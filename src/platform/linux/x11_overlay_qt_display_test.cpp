// The overlay backend under a window of the UI toolkit, made the way the UI makes its overlays,
// driven from another thread's connection as the overlay threads do.
// gtest first: Xlib defines None as a macro, which gtest uses as a name.
#include <gtest/gtest.h>

// Qt before Xlib, whose macros (Status, Bool) break Qt's headers.
#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <memory>
#include <thread>

#include "platform/linux/x11_init.h"
#include "platform/overlay_platform.h"
#include "support/x_probe/x_probe.h"
#include "support/x_test_client/x_test_client_process.h"

namespace vantorel::platform {
namespace {

using test_support::ProbeRect;
using test_support::XProbe;
using test_support::XTestClientProcess;

class GreenWindow final : public QRasterWindow {
 public:
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent*) override {
    ++paints;
    QPainter p(this);
    p.fillRect(QRect(0, 0, width(), height()), QColor(0, 255, 0));
  }
};

// Runs the UI's event loop until `condition` holds, for at most five seconds.
bool process_until(const std::function<bool()>& condition) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// The colour of one pixel of a window, read from the server.
unsigned long pixel_at(Display* display, Window window, int x, int y) {
  XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
  if (image == nullptr) return 0xDEAD;
  const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
  XDestroyImage(image);
  return pixel;
}

class OverlayQtTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    linux_x11::init_threads();
    // The scale the program's users set to enlarge its windows.
    setenv("QT_SCALE_FACTOR", "1.5", 1);
  }
  void SetUp() override {
    static int argc = 1;
    static char name[] = "vantorel_overlay_qt_test";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QGuiApplication>(argc, argv);
    // Qt puts its own X error handlers in place; the program puts its own back.
    linux_x11::install_error_handlers();
    window_ = std::make_unique<GreenWindow>();
    window_->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    window_->resize(200, 100);
    window_->setPosition(20, 20);
    window_->show();
    ASSERT_TRUE(process_until([&] { return window_->isExposed() && window_->paints > 0; }));
    ASSERT_TRUE(probe_.connected());
  }
  void TearDown() override {
    window_.reset();
    app_.reset();
  }

  std::unique_ptr<QGuiApplication> app_;
  std::unique_ptr<GreenWindow> window_;
  XProbe probe_;
};

TEST_F(OverlayQtTest, EstimatedScaleIsTheOneQtDrawsWith) {
  ASSERT_EQ(window_->devicePixelRatio(), 1.5);
  auto platform = open_overlay_platform(nullptr);
  ASSERT_TRUE(platform) << platform.error().full_text();
  EXPECT_EQ((*platform)->scale_factor(window_->winId()), 1.5);

  auto published = std::make_shared<OverlayScale>();
  auto with_scale = open_overlay_platform(published);
  ASSERT_TRUE(with_scale);
  published->publish(window_->devicePixelRatio());
  EXPECT_EQ((*with_scale)->scale_factor(window_->winId()), 1.5);
}

TEST_F(OverlayQtTest, QtWindowFollowsPlacementAndPaintsAfterBeingShownAgain) {
  XTestClientProcess game({"--size", "600x400", "--position", "300,200"});
  ASSERT_TRUE(game.started()) << game.failure();
  const WindowId panel = window_->winId();

  // The overlay thread's own connection, on a thread of its own, as in the program.
  const ScreenRect target = ScreenRect::from_size(420, 330, 360, 180);
  std::atomic<int> step{0};
  std::thread overlay_thread([&] {
    auto platform = open_overlay_platform(nullptr);
    if (!platform) return;
    (*platform)->attach_overlay(panel, game.window());
    (*platform)->place_client_rect(panel, target);
    step = 1;
    while (step != 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    (*platform)->hide_window(panel);
    step = 3;
    while (step != 4) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    (*platform)->show_window_no_activate(panel);
    step = 5;
  });
  const auto wait_step = [&](int n) { return process_until([&] { return step == n; }); };

  ASSERT_TRUE(wait_step(1));
  // Qt sees the new size in its own units and draws for it.
  EXPECT_TRUE(process_until([&] {
    return window_->width() == 240 && window_->height() == 120 &&
           probe_.client_rect(panel) == (ProbeRect{420, 330, 360, 180});
  })) << "Qt's window is "
      << window_->width() << "x" << window_->height();
  EXPECT_FALSE(window_->isActive());

  step = 2;
  ASSERT_TRUE(wait_step(3));
  EXPECT_TRUE(process_until([&] { return !window_->isExposed(); }));
  const int paints_before = window_->paints;
  step = 4;
  ASSERT_TRUE(wait_step(5));
  overlay_thread.join();
  EXPECT_TRUE(process_until([&] {
    return window_->isExposed() && window_->paints > paints_before;
  })) << "not drawn again once shown";
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  EXPECT_TRUE(process_until([&] { return pixel_at(display, panel, 180, 90) == 0x00FF00; }));
  XCloseDisplay(display);
  EXPECT_EQ(probe_.client_rect(panel), (ProbeRect{420, 330, 360, 180}));
  EXPECT_NE(probe_.focus(), panel);
  EXPECT_FALSE(window_->isActive());
}

TEST_F(OverlayQtTest, WindowQtNeverShowedIsDrawnOnceTheThreadShowsIt) {
  // As the strip opens: created, not shown; its thread shows it when there is advice.
  XTestClientProcess game({"--size", "600x400", "--position", "300,200"});
  ASSERT_TRUE(game.started()) << game.failure();
  GreenWindow strip;
  strip.setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
  strip.resize(100, 40);
  strip.create();
  const WindowId id = strip.winId();
  std::atomic<bool> shown{false};
  std::thread overlay_thread([&] {
    auto platform = open_overlay_platform(nullptr);
    if (!platform) return;
    (*platform)->attach_overlay(id, game.window());
    (*platform)->place_client_rect(id, ScreenRect::from_size(500, 400, 150, 60));
    (*platform)->show_window_no_activate(id);
    shown = true;
  });
  ASSERT_TRUE(process_until([&] { return shown.load(); }));
  overlay_thread.join();
  EXPECT_TRUE(process_until([&] { return strip.paints > 0; })) << "never drawn";
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  EXPECT_TRUE(process_until([&] { return pixel_at(display, id, 75, 30) == 0x00FF00; }));
  XCloseDisplay(display);
  EXPECT_EQ(probe_.client_rect(id), (ProbeRect{500, 400, 150, 60}));
  EXPECT_NE(probe_.focus(), id);
}

}  // namespace
}  // namespace vantorel::platform
