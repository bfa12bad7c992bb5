#pragma once

// Test support for the login view: captcha pictures made by an independent encoder (OpenCV),
// the captcha reply built from them, a credential store in memory that can refuse, and a
// headless console-like window that shows the view in the console's 380 px login card against
// the fake account API on loopback.

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <chrono>
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "base/base64.h"
#include "control/api_client.h"
#include "login/login_view.h"
#include "platform/credential_store.h"
#include "support/fake_api/fake_api.h"
#include "text_input/actions.h"
#include "ui/testing/recording_url_opener.h"
#include "ui/testing/test_app.h"
#include "widgets/colors.h"
#include "widgets/focus_navigation.h"
#include "widgets/palette.h"
#include "widgets/testing/style_dump.h"

namespace vantorel::login::testing {

using vantorel::testing::FakeApi;
using vantorel::testing::Reply;

// ---- pictures

// Encodes BGR pixels with OpenCV (".png" or ".jpg").
inline std::vector<std::uint8_t> encode(const cv::Mat& bgr, const char* ext) {
  std::vector<std::uint8_t> bytes;
  EXPECT_TRUE(cv::imencode(ext, bgr, bytes)) << ext;
  return bytes;
}

// A flat picture of one colour (0xRRGGBB).
inline cv::Mat flat(int width, int height, std::uint32_t rgb) {
  return cv::Mat(height, width, CV_8UC3,
                 cv::Scalar(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF));
}

// A background a person can tell apart: a diagonal blend with a darker hole where the piece
// belongs.
inline cv::Mat captcha_background(int width, int height, int hole_x, int hole_y, int hole_w,
                                  int hole_h) {
  cv::Mat m(height, width, CV_8UC3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const int t = (x * 255 / std::max(width - 1, 1) + y * 255 / std::max(height - 1, 1)) / 2;
      m.at<cv::Vec3b>(y, x) =
          cv::Vec3b(static_cast<std::uint8_t>(200 - t / 3), static_cast<std::uint8_t>(150 + t / 4),
                    static_cast<std::uint8_t>(80 + t / 2));
    }
  const cv::Rect hole = cv::Rect(hole_x, hole_y, hole_w, hole_h) & cv::Rect(0, 0, width, height);
  if (hole.area() > 0) m(hole) = cv::Scalar(60, 60, 60);
  return m;
}

inline std::string png_base64(const cv::Mat& bgr) { return base64::encode(encode(bgr, ".png")); }

// The reply data of GET /captcha/picture.
inline json::Value challenge_data(std::string key, std::string image, std::string tile_image,
                                  std::uint32_t width, std::uint32_t height, std::uint32_t x,
                                  std::uint32_t y) {
  return json::Value::object({
      {"key", std::move(key)},
      {"image", std::move(image)},
      {"tile", json::Value::object({{"image", std::move(tile_image)},
                                    {"width", width},
                                    {"height", height},
                                    {"x", x},
                                    {"y", y}})},
  });
}

struct CaptchaSpec {
  std::string key = "captcha-key-1";
  std::uint32_t width = 40, height = 40, x = 120, y = 80;
  // Where the hole is drawn in the background (the answer the service expects).
  int hole_x = 200;
};

// A captcha of real PNG pictures: a 300 x 240 background (as a data URL) and the piece.
inline Reply captcha_reply(const CaptchaSpec& spec = {}) {
  const std::string background =
      "data:image/png;base64," +
      png_base64(captcha_background(300, 240, spec.hole_x, static_cast<int>(spec.y),
                                    static_cast<int>(spec.width), static_cast<int>(spec.height)));
  const std::string piece =
      png_base64(flat(static_cast<int>(spec.width), static_cast<int>(spec.height), 0xF2C14E));
  return Reply::ok(
      challenge_data(spec.key, background, piece, spec.width, spec.height, spec.x, spec.y));
}

// Holds a reply of the fake back until the test opens it (waiting at most 20 s, so that a test
// that forgets to open it still ends).
class Gate {
 public:
  void open() {
    std::call_once(opened_, [this] { promise_.set_value(); });
  }
  void wait() const { (void)future_.wait_for(std::chrono::seconds(20)); }

 private:
  std::promise<void> promise_;
  std::shared_future<void> future_ = promise_.get_future().share();
  std::once_flag opened_;
};

// ---- credentials

// A credential store in memory; `refuse` makes every write fail as a locked keyring would.
class MemoryStore final : public platform::CredentialStore {
 public:
  Result<std::optional<std::string>> load(std::string_view service,
                                          std::string_view user) override {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(key(service, user));
    if (it == entries_.end()) return std::optional<std::string>();
    return std::optional<std::string>(it->second);
  }
  Result<void> store(std::string_view service, std::string_view user,
                     std::string_view secret) override {
    std::lock_guard lock(mutex_);
    if (refuse) return fail("the keyring is locked");
    entries_[key(service, user)] = std::string(secret);
    return {};
  }
  Result<void> remove(std::string_view service, std::string_view user) override {
    std::lock_guard lock(mutex_);
    entries_.erase(key(service, user));
    return {};
  }
  std::size_t size() {
    std::lock_guard lock(mutex_);
    return entries_.size();
  }
  bool refuse = false;

 private:
  static std::string key(std::string_view service, std::string_view user) {
    return std::string(service) + "\n" + std::string(user);
  }
  std::mutex mutex_;
  std::map<std::string, std::string> entries_;
};

// ---- the window

// What the console does with the view, reduced to the card it sits in and the events it gets.
struct LoginHost {
  ui::Entity<Login> login;
  ui::Subscription events_sub;
  std::vector<LoginEvent> events;
  // Like the console: the view is dropped at its first event.
  bool drop_on_event = false;

  // The console's login layer: a backdrop over the whole window and, centred on it, the white
  // 380 px card holding the view.
  ui::Element render(ui::Window&, ui::Context<LoginHost>&) {
    ui::Element card = ui::div()
                           .id("login-card")
                           .w(380)
                           .flex_none()
                           .rounded(widgets::RADIUS_CARD)
                           .overflow_hidden()
                           .bg(widgets::hex_color(widgets::SURFACE))
                           .shadow({{widgets::hex_color(0).opacity(0.1f), {0, 10}, 15, -3},
                                    {widgets::hex_color(0).opacity(0.1f), {0, 4}, 6, -4}});
    if (login) card = std::move(card).child(ui::view(login));
    return ui::div()
        .id("console")
        .relative()
        .size_full()
        .bg(widgets::hex_color(widgets::WINDOW_BACKGROUND))
        .font_family(std::string(widgets::FONT_FAMILY_UI))
        .text_color(widgets::hex_color(widgets::INK))
        .child(ui::div()
                   .id("login-layer")
                   .absolute()
                   .inset_0()
                   .block_pointer()
                   .bg(widgets::hex_color(0).opacity(0.36f))
                   .flex_col()
                   .center()
                   .child(std::move(card)));
  }
};

struct HarnessOptions {
  std::chrono::milliseconds client_timeout{8000};
  bool drop_on_event = false;
  std::shared_ptr<LoginRequests> requests = nullptr;  // the runtime's when null
  ui::Size window = {420, 560};
  // The desktop's Secret Service instead of a store in memory (keyring tests).
  bool system_store = false;
};

class LoginHarness {
 public:
  explicit LoginHarness(HarnessOptions options = {}) {
    auto settings = api_.client_settings(options.client_timeout);
    if (!options.system_store) settings.credentials = store_;
    settings.credential_service = "app.vantorel.login-test";
    auto client = control::ApiClient::create(settings);
    EXPECT_TRUE(client.has_value());
    client_ = std::move(*client);
    api_.handle("GET", "/captcha/picture", [](const auto&) { return captcha_reply(); });

    t_.app().set_asset_source(std::make_shared<assets::Assets>());
    EXPECT_TRUE(text_input::bind_text_input_keys(t_.app()));
    widgets::bind_focus_keys(t_.app());

    LoginOptions login_options;
    login_options.requests = options.requests;
    login_options.url_opener = opener_;
    login_options.links =
        DocumentLinks{"https://docs.example.com/terms", "https://docs.example.com/privacy"};
    login_options.release_image = [released = released_](std::uint64_t id) {
      released->push_back(id);
    };
    window_ = &t_.open_window(options.window, [&](ui::Window& w, ui::App& app) {
      host_ = app.new_entity<LoginHost>([&](ui::Context<LoginHost>& cx) {
        LoginHost host;
        host.drop_on_event = options.drop_on_event;
        host.login = Login::create(client_, ring_, w, app, login_options);
        host.events_sub = cx.subscribe<LoginEvent>(
            host.login, [](LoginHost& h, const ui::Entity<Login>&, const LoginEvent& event,
                           ui::Context<LoginHost>& hcx) {
              h.events.push_back(event);
              if (h.drop_on_event) {
                h.login = {};
              }
              hcx.notify();
            });
        return host;
      });
      return host_;
    });
    t_.activate(*window_);
    t_.run_until_idle();
  }

  ~LoginHarness() {
    for (auto& gate : gates_) gate->open();
  }
  LoginHarness(const LoginHarness&) = delete;
  LoginHarness& operator=(const LoginHarness&) = delete;

  // Answers the next request to the route with `reply` once the returned gate is opened; the
  // route answers `reply` again afterwards, without waiting. (The fake serves one request at a
  // time, so nothing else is answered while a gate is shut.)
  std::shared_ptr<Gate> hold(std::string method, std::string path, Reply reply) {
    auto gate = std::make_shared<Gate>();
    gates_.push_back(gate);
    api_.handle(std::move(method), std::move(path),
                [gate, reply = std::move(reply)](const vantorel::testing::LoggedRequest&) {
                  gate->wait();
                  return reply;
                });
    return gate;
  }

  ui::testing::TestApp& t() { return t_; }
  ui::App& app() { return t_.app(); }
  ui::Window& window() { return *window_; }
  FakeApi& api() { return api_; }
  MemoryStore& store() { return *store_; }
  const control::ApiClient& client() const { return client_; }
  ui::testing::RecordingUrlOpener& opener() { return *opener_; }
  const std::vector<std::uint64_t>& released_images() const { return *released_; }
  const widgets::FocusRingFlag& ring() const { return ring_; }

  // The view (the test fails when the host dropped it).
  const Login& login() {
    const LoginHost& host = host_.read(app());
    EXPECT_TRUE(static_cast<bool>(host.login));
    return host.login.read(app());
  }
  ui::Entity<Login> login_entity() { return host_.read(app()).login; }
  const std::vector<LoginEvent>& events() {
    t_.run_until_idle();
    return host_.read(app()).events;
  }
  template <class F>
  void update(F&& f) {
    login_entity().update(app(), [&](Login& l, ui::Context<Login>& cx) { f(l, cx); });
    t_.run_until_idle();
  }
  std::string phone_text() { return login().phone().read(app()).text(); }
  std::string code_text() { return login().code().read(app()).text(); }

  // Waits, bounded, for the running request to end; fails the test with `what` otherwise.
  void wait_idle(const char* what = "the request to end") {
    t_.run_until_idle();
    const bool ended = t_.run_until([&] { return !login().busy(); }, std::chrono::seconds(15));
    EXPECT_TRUE(ended) << "timed out waiting for " << what;
    t_.run_until_idle();
  }
  // Waits, bounded, until `count` requests reached the fake.
  void wait_requests(std::size_t count) {
    EXPECT_TRUE(api_.wait_for_requests(count, std::chrono::seconds(15)))
        << "fewer than " << count << " requests arrived";
  }

  // ---- the user's actions
  // Clicks into the field and types at its end. (The clock stands still, so clicks in a row
  // count as double and triple clicks, which select; "end" ends any selection.)
  void type_phone(std::string_view digits) {
    EXPECT_TRUE(t_.click(window(), "phone"));
    EXPECT_TRUE(t_.key(window(), "end"));
    t_.type_text(window(), digits);
  }
  void type_code(std::string_view code) {
    EXPECT_TRUE(t_.click(window(), "code-input"));
    EXPECT_TRUE(t_.key(window(), "end"));
    t_.type_text(window(), code);
  }
  void tick_consent() { EXPECT_TRUE(t_.click(window(), "consent-box")); }
  // Number and consent, then "获取验证码" and the captcha shown.
  void open_captcha(std::string_view phone = "13800138000") {
    type_phone(phone);
    tick_consent();
    EXPECT_TRUE(t_.click(window(), "resend"));
    wait_idle("the captcha");
    EXPECT_TRUE(login().puzzle().has_value()) << login().notice();
  }
  // Through the captcha (Enter at the piece's own x) to the code sent.
  void send_code(std::string_view phone = "13800138000") {
    open_captcha(phone);
    EXPECT_TRUE(t_.key(window(), "enter"));
    wait_idle("the SMS request");
    EXPECT_EQ(login().notice(), "验证码已发送");
  }

  std::string dump() { return widgets::testing::style_dump(window()); }

 private:
  FakeApi api_;
  std::shared_ptr<MemoryStore> store_ = std::make_shared<MemoryStore>();
  control::ApiClient client_ = *control::ApiClient::create(api_.client_settings());
  ui::testing::TestApp t_;
  widgets::FocusRingFlag ring_ = widgets::make_focus_ring_flag();
  std::shared_ptr<ui::testing::RecordingUrlOpener> opener_ =
      std::make_shared<ui::testing::RecordingUrlOpener>();
  std::shared_ptr<std::vector<std::uint64_t>> released_ =
      std::make_shared<std::vector<std::uint64_t>>();
  ui::Entity<LoginHost> host_;
  ui::Window* window_ = nullptr;
  std::vector<std::shared_ptr<Gate>> gates_;
};

// Empty when `actual` matches src/login/testdata/<name> (rewritten with VANTOREL_UPDATE_GOLDEN=1).
inline std::string golden(const std::string& name, const std::string& actual) {
  return ui::testing::compare_golden(std::string(VANTOREL_SOURCE_DIR) + "/src/login/testdata", name,
                                     actual);
}

}  // namespace vantorel::login::testing
