// The capture: one worker at a time, numbered by generation; its messages feed the round, the
// AI strip's geometry, the stored frame and the capture status.

#include <string>
#include <string_view>

#include "console/console.h"
#include "console/console_tasks.h"
#include "console/console_texts.h"
#include "console/ui_waits.h"

namespace vantorel::console {

namespace {

// The bytes as UTF-8, every invalid sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  const auto* p = reinterpret_cast<const unsigned char*>(in.data());
  const std::size_t n = in.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = p[i];
    // A length of 0 marks a byte that cannot begin a sequence: 0x80 to 0xBF, or 0xF8 and above.
    // min is the smallest code point that needs the given length, so an overlong form such as C0
    // 80, which decodes to 0, is refused below.
    std::size_t len = 0;
    std::uint32_t min = 0;
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      len = 2, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4, min = 0x10000;
    }
    // The length test must come first: it keeps the loop from reading past the end when a sequence
    // is cut off.
    bool ok = len != 0 && i + len <= n;
    // Keeps the payload bits of the first byte. For E7 89 8C the length is 3 and the mask 0x0F,
    // giving 7; the next bytes add six bits each, giving 0x1C9 and then 0x724C.
    std::uint32_t cp = len ? (c & (0xFF >> (len + 1))) : 0;
    for (std::size_t k = 1; ok && k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80)
        ok = false;
      else
        cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    // Besides overlong forms this refuses surrogates and values above 0x10FFFF, which UTF-8 does
    // not allow.
    ok = ok && cp >= min && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    if (ok) {
      out.append(in.substr(i, len));
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      // Only one byte is skipped, so a valid character right after a broken one is still found. A
      // cut-off E7 89 therefore becomes two replacement characters.
      ++i;
    }
  }
  return out;
}

// Raises the flag the worker shares and empties the caller's pointer in one step, so calling it
// again, or with no worker, does nothing.
void stop_worker(std::shared_ptr<std::atomic<bool>>& stop) {
  if (auto s = std::exchange(stop, nullptr)) s->store(true);
}

}  // namespace

// Feeds one worker's messages to the console, one at a time in queue order. It ends when the queue
// is finished, the console is gone, or on_capture_message reports that a newer capture has taken
// over. The weak handle keeps a waiting task from holding the console alive.
ui::Task capture_result_task(WeakConsole weak, ui::App& app,
                             std::shared_ptr<QueueReceiver<capture::CaptureMessage>> messages,
                             std::uint64_t generation) {
  for (;;) {
    auto next = next_item(app, messages);
    auto message = co_await next;
    if (!message) co_return;
    bool current = false;
    if (!weak.update(app, [&](Console& c, ui::Context<Console>& cx) {
          current = c.on_capture_message(std::move(*message), generation, cx);
        }))
      co_return;
    if (!current) co_return;
  }
}

// A round may have started while the prompt was open; start_capture checks for that itself and
// then ignores the chosen picture.
ui::Task picture_prompt_task(WeakConsole weak, ui::App& app) {
  ui::PathPromptOptions options;
  options.files = true;
  options.directories = false;
  options.multiple = false;
  options.prompt = texts::kOpenPicturePrompt;
  auto prompted = app.prompt_for_paths(std::move(options));
  auto answer = co_await prompted;
  // A cancelled prompt, an empty answer or a prompt that failed does nothing.
  if (!answer || !*answer || (*answer)->empty()) co_return;
  std::filesystem::path path = (*answer)->front();
  weak.update(app, [&](Console& c, ui::Context<Console>& cx) {
    c.start_capture(capture::CaptureSource{capture::CaptureSource::Image{path}}, cx);
  });
}

void Console::start_capture(capture::CaptureSource source, ui::Context<Console>& cx) {
  if (round) return;
  stop_worker(capture_stop);
  // Stopping a worker does not take back messages already queued. The new number does: they still
  // carry the old one and are refused on arrival.
  const std::uint64_t generation = ++capture_generation;
  if (const auto* w = std::get_if<capture::CaptureSource::Window>(&source.value)) {
    target_label = w->candidate.title;
    target_is_window = true;
    table_window = w->candidate;
  } else {
    const auto& image = std::get<capture::CaptureSource::Image>(source.value);
    // A path may hold bytes that are not UTF-8, while the label is shown as text. A path ending in
    // a slash gives an empty label.
    target_label = lossy_utf8(image.path.filename().string());
    target_is_window = false;
    table_window.reset();
  }
  if (table_window) load_window_icons({*table_window}, cx);
  error.reset();
  capture_status = CaptureStatus::WaitingFirstFrame;
  picker_open = false;
  // The frame's preview image goes with it (the image store holds pictures by reference).
  frame.reset();
  // The source is moved away here, so the label and the window must be read from it before this
  // line.
  auto worker = ports_.capture->spawn_capture_worker(std::move(source));
  stop_worker(capture_stop);
  capture_stop = std::move(worker.stop);
  capture_result_task(
      cx.weak_entity(), cx.app(),
      std::make_shared<QueueReceiver<capture::CaptureMessage>>(std::move(worker.messages)),
      generation);
  cx.notify();
}

bool Console::on_capture_message(capture::CaptureMessage message, std::uint64_t generation,
                                 ui::Context<Console>& cx) {
  // Returning false makes the old worker's task end. Nothing may be changed before this test.
  if (generation != capture_generation) return false;
  if (auto* f = std::get_if<capture::CaptureMessage::Frame>(&message.value)) {
    if (f->frame) {
      detector::RecognitionFrame& next = *f->frame;
      // The observation and the strip geometry are used before the frame is moved into the console
      // below; after the move next must not be read.
      if (round && !ending && next.recognized) round->observations.send(next.observation);
      if (ai_strip && ai_strip->follow) ai_strip->follow->shared->set_geometry(next.strip);
      frame = std::move(next);
      const auto status_now =
          target_is_window ? CaptureStatus::WindowFrames : CaptureStatus::PictureFrames;
      // Frames keep coming with the same status, so the panel is pushed only at a change.
      if (status_now != capture_status) {
        capture_status = status_now;
        push_panel(cx);
      }
    }
  } else if (std::holds_alternative<capture::CaptureMessage::WindowClosed>(message.value)) {
    capture_status = CaptureStatus::Closed;
    // The generation stays the same and the last frame is kept; the status alone now says that no
    // more frames come.
    stop_worker(capture_stop);
    push_panel(cx);
  } else if (auto* e = std::get_if<capture::CaptureMessage::Error>(&message.value)) {
    error = std::move(e->text);
    capture_status = CaptureStatus::Failed;
    stop_worker(capture_stop);
    push_panel(cx);
  }
  cx.notify();
  return true;
}

void Console::choose_picture(ui::Context<Console>& cx) {
  picture_prompt_task(cx.weak_entity(), cx.app());
}

const char* Console::table_status_text() { return texts::kTableReady; }

// The frame alone is not enough, since it outlives a closed window; the status must also say that
// frames are arriving. on_login_event repeats these conditions before it starts a round, so a
// change here usually concerns it too.
bool Console::table_ready() const {
  const bool frames = (capture_status == CaptureStatus::PictureFrames ||
                       capture_status == CaptureStatus::WindowFrames) &&
                      frame.has_value();
  return frames && prefs.selection.runtime_profile().has_value() && api.has_value() &&
         !restoring_login && session_id.has_value() && !resume_next;
}

// A double click captures the row it hit and leaves the selection made earlier as it was.
void Console::on_window_row_click(const capture::WindowCandidate& candidate, int click_count,
                                  ui::Context<Console>& cx) {
  if (click_count >= 2) {
    start_capture(capture::CaptureSource{capture::CaptureSource::Window{candidate}}, cx);
    return;
  }
  picker_selection = candidate;
  cx.notify();
}

void Console::on_picker_ok(ui::Context<Console>& cx) {
  if (!picker_selection) return;
  // A copy is moved into the capture, so the selection remains for another OK.
  capture::WindowCandidate chosen = *picker_selection;
  start_capture(capture::CaptureSource{capture::CaptureSource::Window{std::move(chosen)}}, cx);
}

}  // namespace vantorel::console
