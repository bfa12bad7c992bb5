#include <X11/Xlib.h>
#include <X11/extensions/Xcomposite.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "platform/linux/x11_display.h"
#include "platform/linux/x11_error_trap.h"
#include "platform/linux/x11_pixel_reader.h"
#include "platform/window_capture.h"

namespace vantorel::platform {

using linux_x11::ErrorTrap;

namespace {

using Clock = std::chrono::steady_clock;

// The frame handed to the handler: the window's named composite pixmap, read on demand.
class PixmapFrame final : public CaptureFrame {
 public:
  PixmapFrame(linux_x11::PixelReader& reader, Pixmap pixmap, std::uint32_t width,
              std::uint32_t height)
      : reader_(reader), pixmap_(pixmap), width_(width), height_(height) {}
  std::uint32_t width() const override { return width_; }
  std::uint32_t height() const override { return height_; }
  Result<MappedPixels> map(const PixelRect& rect) override {
    if (rect.left < 0 || rect.top < 0 || rect.right > width_ || rect.bottom > height_) {
      return fail("采集区域超出画面");
    }
    return reader_.read(pixmap_, rect);
  }

 private:
  linux_x11::PixelReader& reader_;
  Pixmap pixmap_;
  std::uint32_t width_;
  std::uint32_t height_;
};

class X11WindowCapture final : public WindowCapture {
 public:
  X11WindowCapture(Window window, FrameHandler handler, CaptureTuning tuning)
      : window_(window), handler_(std::move(handler)), tuning_(tuning) {}

  ~X11WindowCapture() override { (void)stop(); }

  Result<void> start() {
    wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_fd_ < 0) return fail(Error::from_errno(errno).context("无法创建采集线程的唤醒通道"));
    std::promise<Result<void>> started;
    auto started_future = started.get_future();
    try {
      // The thread owns the promise: this frame may be gone while it still finishes setting it.
      thread_ = std::thread([this, started = std::move(started)]() mutable { run(started); });
    } catch (const std::system_error& error) {
      // Out of threads: a start failure like any other, which the caller may retry.
      return fail(Error(error.what()).context("无法启动采集线程"));
    }
    auto result = started_future.get();
    if (!result) {
      thread_.join();
      return result;
    }
    return {};
  }

  bool is_finished() const override { return finished_.load(std::memory_order_acquire); }

  std::optional<Result<void>> join_for(std::chrono::milliseconds limit) override {
    {
      std::unique_lock lock(end_mutex_);
      if (!ended_.wait_for(lock, limit, [this] { return is_finished(); })) return std::nullopt;
    }
    return join();
  }

  Result<void> stop() override {
    stop_requested_.store(true, std::memory_order_release);
    if (wake_fd_ >= 0) {
      const std::uint64_t one = 1;
      [[maybe_unused]] const auto written = ::write(wake_fd_, &one, sizeof one);
    }
    return join();
  }

  Result<void> join() override {
    if (thread_.joinable()) thread_.join();
    if (wake_fd_ >= 0) {
      ::close(wake_fd_);
      wake_fd_ = -1;
    }
    return result_;
  }

 private:
  void run(std::promise<Result<void>>& started) {
    std::optional<Result<void>> refused;
    {
      auto display = linux_x11::open_display();
      if (!display) {
        refused = fail(display.error());
      } else {
        display_ = display->get();
        if (auto setup = set_up(); !setup) {
          refused = fail(setup.error());
        } else {
          started.set_value(Result<void>{});
          result_ = loop();
          tear_down();
        }
        display_ = nullptr;
      }
    }
    // The connection is closed now, which also ends its selection and redirection of the window.
    // The handler goes with the thread: whatever it feeds learns of the end from its going (a
    // queue it fills closes) instead of waiting for a frame that will not come.
    handler_ = nullptr;
    finish();
    if (refused) started.set_value(std::move(*refused));
  }

  void finish() {
    {
      std::lock_guard lock(end_mutex_);
      finished_.store(true, std::memory_order_release);
    }
    ended_.notify_all();
  }

  Result<void> set_up() {
    int event_base = 0;
    int error_base = 0;
    int major = 0;
    int minor = 2;
    if (!XCompositeQueryExtension(display_, &event_base, &error_base) ||
        !XCompositeQueryVersion(display_, &major, &minor) || (major == 0 && minor < 2)) {
      return fail("显示服务器不支持窗口合成（Composite）扩展");
    }
    ErrorTrap trap(display_);
    XWindowAttributes attrs{};
    const Status ok = XGetWindowAttributes(display_, window_, &attrs);
    if (ok == 0 || trap.sync()) return fail("窗口已不存在");
    XSelectInput(display_, window_, StructureNotifyMask);
    XCompositeRedirectWindow(display_, window_, CompositeRedirectAutomatic);
    if (trap.sync()) {
      return fail(trap.saw_bad_window() ? "窗口已不存在" : "无法重定向窗口画面");
    }
    redirected_ = true;
    reader_.emplace(display_, attrs.visual, attrs.depth, tuning_.use_shared_memory);
    return {};
  }

  void tear_down() {
    ErrorTrap trap(display_);
    // A destruction already reported must not be taken for a live window: its id may name
    // another program's window by now.
    handle_events();
    release_pixmap();
    if (redirected_ && !closed_)
      XCompositeUnredirectWindow(display_, window_, CompositeRedirectAutomatic);
    if (!closed_) XSelectInput(display_, window_, NoEventMask);
    trap.sync();
    reader_.reset();
  }

  void release_pixmap() {
    if (pixmap_ != None) {
      ErrorTrap trap(display_);
      XFreePixmap(display_, pixmap_);
      pixmap_ = None;
    }
  }

  // Names the window's off-screen pixmap; false when the window is not viewable (no frame now)
  // or has gone.
  bool ensure_pixmap() {
    if (pixmap_ != None) return true;
    ErrorTrap trap(display_);
    const Pixmap pixmap = XCompositeNameWindowPixmap(display_, window_);
    Window root = None;
    int x = 0;
    int y = 0;
    unsigned width = 0;
    unsigned height = 0;
    unsigned border = 0;
    unsigned depth = 0;
    if (!trap.sync())
      XGetGeometry(display_, pixmap, &root, &x, &y, &width, &height, &border, &depth);
    if (trap.sync()) {
      if (trap.saw_bad_window()) closed_ = true;
      if (pixmap != None) XFreePixmap(display_, pixmap);
      return false;
    }
    pixmap_ = pixmap;
    pixmap_width_ = width;
    pixmap_height_ = height;
    // The server answered after everything it did before: had the window been destroyed, its
    // DestroyNotify is queued by now, and the id may already belong to a new window of another
    // program, whose pixmap was just named. Only a window still ours gives frames.
    handle_events();
    return pixmap_ != None && !closed_;
  }

  void handle_events() {
    while (XPending(display_) > 0) {
      XEvent event{};
      XNextEvent(display_, &event);
      if (event.xany.window != window_) continue;
      switch (event.type) {
        case DestroyNotify:
          closed_ = true;
          break;
        case UnmapNotify:
        case MapNotify:
          release_pixmap();
          break;
        case ConfigureNotify:
          // A new size gets a new pixmap.
          if (static_cast<unsigned>(event.xconfigure.width) != pixmap_width_ ||
              static_cast<unsigned>(event.xconfigure.height) != pixmap_height_) {
            release_pixmap();
          }
          break;
        default:
          break;
      }
    }
  }

  Result<void> loop() {
    auto next_frame = Clock::now();
    while (!stop_requested_.load(std::memory_order_acquire)) {
      handle_events();
      if (closed_) return {};
      const auto now = Clock::now();
      if (now >= next_frame) {
        next_frame = now + tuning_.frame_interval;
        // Only a viewable window has a pixmap to name: a minimised one, or one on another
        // workspace (mapped, but inside a frame the window manager hid), gives no frame until it
        // is shown again, which no event on the window itself announces.
        if (ensure_pixmap()) {
          PixmapFrame frame(*reader_, pixmap_, pixmap_width_, pixmap_height_);
          auto handled = handler_(frame);
          if (!handled) return handled;
        }
        if (closed_) return {};
      }
      wait_until(next_frame);
    }
    return {};
  }

  // Sleeps until the next frame is due, a server event arrives or a stop is requested.
  void wait_until(Clock::time_point when) {
    if (XPending(display_) > 0) return;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(when - Clock::now()).count();
    pollfd fds[2] = {{ConnectionNumber(display_), POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    ::poll(fds, 2, static_cast<int>(std::max<long long>(0, left) + 1));
  }

  Window window_;
  FrameHandler handler_;  // used and released on the capture thread
  CaptureTuning tuning_;
  std::thread thread_;
  int wake_fd_ = -1;
  std::atomic<bool> stop_requested_{false};
  std::atomic<bool> finished_{false};
  // Set with finished_, for join_for to wait on.
  std::mutex end_mutex_;
  std::condition_variable ended_;
  Result<void> result_;
  // Touched only on the capture thread.
  Display* display_ = nullptr;
  std::optional<linux_x11::PixelReader> reader_;
  bool redirected_ = false;
  bool closed_ = false;
  Pixmap pixmap_ = None;
  unsigned pixmap_width_ = 0;
  unsigned pixmap_height_ = 0;
};

}  // namespace

Result<std::unique_ptr<WindowCapture>> start_window_capture(WindowId window,
                                                            const CaptureSettings& /*settings*/,
                                                            FrameHandler handler,
                                                            const CaptureTuning& tuning) {
  // X11 reads never include the pointer and draw no border, so every setting is honoured as is.
  auto capture =
      std::make_unique<X11WindowCapture>(static_cast<Window>(window), std::move(handler), tuning);
  auto started = capture->start();
  if (!started) return fail(started.error());
  return std::unique_ptr<WindowCapture>(std::move(capture));
}

}  // namespace vantorel::platform
