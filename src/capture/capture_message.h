#pragma once

#include <memory>
#include <string>
#include <variant>

#include "base/async_queue.h"
#include "detector/recognition.h"

namespace vantorel::capture {

// The only thing a capture worker sends to the console.
struct CaptureMessage {
  struct Frame {
    std::unique_ptr<detector::RecognitionFrame> frame;
  };
  struct WindowClosed {};
  struct Error {
    std::string text;  // the whole chain, joined by ": "
  };
  std::variant<Frame, WindowClosed, Error> value;
};

// The worker's end of its queue towards the console (capacity 1: each send waits until the console
// has taken the previous message).
using CaptureSender = QueueSender<CaptureMessage>;

}  // namespace vantorel::capture
