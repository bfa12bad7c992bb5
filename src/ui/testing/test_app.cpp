/*
 * Drives a headless app on a virtual clock. Actions on a window pump until idle before they
 * dispatch input, so that they meet an up-to-date frame, and pump again afterwards, so that the
 * caller sees the outcome at once. Among these methods only advance() moves virtual time;
 * run_until() waits in real time for work that other threads post.
 */
#include "ui/testing/test_app.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace vantorel::ui::testing {

// The harness keeps a share of the clock, clipboard and prompt it hands to the app, so both sides
// work on the same objects.
TestApp::TestApp(TestAppOptions options)
    : clock_(std::make_shared<VirtualClock>()),
      clipboard_(std::make_shared<MemoryClipboard>()),
      path_prompt_(std::make_shared<FakePathPrompt>()) {
  AppOptions o;
  o.clock = clock_;
  o.headless = true;
  o.clipboard = clipboard_;
  o.path_prompt = path_prompt_;
  o.animations = options.animations;
  app_ = std::make_unique<App>(o);
}

bool FakePathPrompt::answer(PathPromptAnswer a) {
  if (pending_.empty()) return false;
  // The callback leaves the queue before it runs, so one that opens another prompt can append to
  // the queue without disturbing this one.
  auto f = std::move(pending_.front());
  pending_.erase(pending_.begin());
  f(std::move(a));
  return true;
}

TestApp::~TestApp() = default;

void TestApp::run_until_idle() {
  // One stage can make work for another, as when a timer's update dirties a window, so the stages
  // repeat until a whole round does nothing. The cap of 1000 rounds ends the loop for an app that
  // never settles.
  for (int round = 0; round < 1000; ++round) {
    std::size_t work = app_->run_posted();
    work += app_->fire_due_timers();
    app_->flush_effects();
    work += app_->draw_dirty_windows();
    if (work == 0 && !app_->has_pending_work()) return;
  }
}

void TestApp::advance(Duration d) {
  Instant end = clock_->now() + d;
  run_until_idle();
  // With timers due at 30 and 50, advancing by 40 from 0 stops at 30 to fire the first, then ends
  // at 40 with the second still waiting. The deadline is read anew each turn because a fired timer
  // may set another one before the end.
  while (auto next = app_->next_timer_deadline()) {
    if (*next > end) break;
    // A deadline that is not in the future must not turn the clock back.
    if (*next > clock_->now()) clock_->set(*next);
    run_until_idle();
  }
  clock_->set(end);
  run_until_idle();
}

bool TestApp::run_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    run_until_idle();
    // Tested before the deadline, so even a zero timeout gives one try.
    if (done()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

std::optional<Point> TestApp::center_of(Window& w, std::string_view path) {
  run_until_idle();
  ElementNode* n = w.find(path);
  if (!n) return std::nullopt;
  // The point is the middle of the clip, which need not be the middle of the element; an empty
  // clip has no useful centre, so the bounds stand in.
  return n->frame.clip.empty() ? n->frame.bounds.center() : n->frame.clip.center();
}

bool TestApp::hover(Window& w, std::string_view path) {
  auto p = center_of(w, path);
  if (!p) return false;
  w.dispatch_mouse_move(*p);
  run_until_idle();
  return true;
}

bool TestApp::mouse_down(Window& w, std::string_view path, MouseButton b) {
  auto p = center_of(w, path);
  if (!p) return false;
  w.dispatch_mouse_move(*p);
  w.dispatch_mouse_down(*p, b);
  run_until_idle();
  return true;
}

// No move precedes the release, so a drag that needs move events calls hover() on the target
// first.
bool TestApp::mouse_up(Window& w, std::string_view path, MouseButton b) {
  auto p = center_of(w, path);
  if (!p) return false;
  w.dispatch_mouse_up(*p, b);
  run_until_idle();
  return true;
}

bool TestApp::click(Window& w, std::string_view path, int count) {
  auto p = center_of(w, path);
  if (!p) return false;
  w.dispatch_mouse_move(*p);
  // All pairs go to one point at one virtual time, with no pump between them.
  for (int i = 0; i < count; ++i) {
    w.dispatch_mouse_down(*p, MouseButton::left);
    w.dispatch_mouse_up(*p, MouseButton::left);
  }
  run_until_idle();
  return true;
}

bool TestApp::scroll(Window& w, std::string_view path, float dy) {
  auto p = center_of(w, path);
  if (!p) return false;
  w.dispatch_mouse_move(*p);
  w.dispatch_scroll_wheel(*p, {0, dy});
  run_until_idle();
  return true;
}

void TestApp::activate(Window& w) {
  if (!w.is_active()) w.activate();
  run_until_idle();
}

namespace {
// What a key types: its character for a printable key without a command modifier.
std::string typed_by(const Keystroke& k) {
  if (k.modifiers.control || k.modifiers.alt || k.modifiers.platform) return {};
  if (k.key == "space") return " ";
  // Named keys such as "enter" have several bytes and start with an ASCII one. A single character
  // such as "é" also has several, but its first byte, 0xC3, is not below 0x80.
  if (!is_typed_text(k.key) || (k.key.size() > 1 && static_cast<unsigned char>(k.key[0]) < 0x80))
    return {};
  std::string out = k.key;
  // Shift changes ASCII letters only: "a" becomes "A", while "1" stays "1".
  if (k.modifiers.shift && out.size() == 1 && out[0] >= 'a' && out[0] <= 'z')
    out[0] = static_cast<char>(out[0] - 'a' + 'A');
  return out;
}
}  // namespace

bool TestApp::key(Window& w, std::string_view keystroke) {
  auto k = Keystroke::parse(keystroke);
  if (!k) return false;
  activate(w);
  w.dispatch_key_down(KeyDownEvent{*k, typed_by(*k), false});
  w.dispatch_key_up(KeyUpEvent{*k});
  run_until_idle();
  return true;
}

void TestApp::type_text(Window& w, std::string_view text) {
  activate(w);
  std::size_t i = 0;
  while (i < text.size()) {
    auto b = static_cast<unsigned char>(text[i]);
    // The lead byte tells the length of a UTF-8 character: 0xC3 gives 2, 0xE2 gives 3 and 0xF0
    // gives 4.
    std::size_t n = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
    std::string ch(text.substr(i, n));
    i += n;
    Keystroke k;
    k.key = ch;
    // A capital goes out as the lower-case key with shift held, while the typed text stays the
    // capital.
    if (ch.size() == 1 && ch[0] >= 'A' && ch[0] <= 'Z') {
      k.key[0] = static_cast<char>(ch[0] - 'A' + 'a');
      k.modifiers.shift = true;
    } else if (ch == " ") {
      k.key = "space";
    }
    w.dispatch_key_down(KeyDownEvent{k, ch, false});
    w.dispatch_key_up(KeyUpEvent{k});
    run_until_idle();
  }
}

void TestApp::ime(Window& w, const InputMethodEvent& event) {
  activate(w);
  w.dispatch_input_method(event);
  run_until_idle();
}

std::string TestApp::focused(Window& w) {
  run_until_idle();
  return w.focused_path();
}

std::string TestApp::dump(Window& w) {
  run_until_idle();
  return w.dump();
}

QImage TestApp::screenshot(Window& w) {
  run_until_idle();
  return w.paint_to_image();
}

std::string compare_golden(const std::string& dir, const std::string& name,
                           const std::string& actual) {
  std::string path = dir + "/" + name;
  // Only the exact value "1" switches to rewriting, and such a run reports a match without
  // comparing.
  if (const char* u = std::getenv("VANTOREL_UPDATE_GOLDEN"); u && std::string(u) == "1") {
    std::ofstream(path) << actual;
    return {};
  }
  std::ifstream in(path);
  if (!in) return "golden file " + path + " is missing; actual:\n" + actual;
  std::stringstream ss;
  ss << in.rdbuf();
  if (ss.str() == actual) return {};
  return "differs from " + path + "\n--- expected\n" + ss.str() + "--- actual\n" + actual;
}

}  // namespace vantorel::ui::testing
