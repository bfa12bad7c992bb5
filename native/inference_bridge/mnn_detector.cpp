/*
 * Runs a detection model of fixed shape on BGRA frames behind a C interface. Creation builds the
 * interpreter, session, named tensors, host output copy and image processor, and yields a detector
 * only when every part is obtained and both shapes match. A run sets the matrix, samples the frame
 * into the input tensor, runs the session, and copies the result through host_output to the
 * caller. Runs write to the detector's own matrix and tensors, so two runs on one detector must
 * not overlap.
 */
#include "inference_bridge/mnn_detector.h"

#include <cstring>
#include <memory>
#include <vector>

#include "inference_bridge/runtime.h"

namespace ib = vantorel::inference_bridge;

struct MnnDetector {
  std::shared_ptr<ib::Interpreter> interpreter;
  ib::Session* session = nullptr;  // owned by the interpreter
  // Like output, this points at a tensor held by the session, so it is valid only while the
  // interpreter lives and is never deleted here.
  ib::Tensor* input = nullptr;
  ib::Tensor* output = nullptr;
  std::unique_ptr<ib::Tensor> host_output;
  std::shared_ptr<ib::ImageProcess> processor;
};

namespace {

const std::vector<int> kInputShape = {1, 3, ib::kInputSide, ib::kInputSide};
const std::vector<int> kOutputShape = {1, ib::kOutputRows, ib::kRowValues};

std::unique_ptr<MnnDetector> create_detector(const std::uint8_t* model, std::size_t length) {
  auto detector = std::make_unique<MnnDetector>();
  // A shared_ptr calls its deleter even for a null pointer; that is harmless because destroy only
  // applies delete.
  detector->interpreter = std::shared_ptr<ib::Interpreter>(
      ib::Interpreter::create_from_buffer(model, length), ib::Interpreter::destroy);
  if (!detector->interpreter) return nullptr;

  ib::ScheduleConfig config;
  config.type = ib::ForwardType::Cpu;
  config.num_threads = 4;
  detector->session = detector->interpreter->create_session(config);
  if (detector->session == nullptr) return nullptr;

  detector->input = detector->interpreter->get_session_input(detector->session, "images");
  detector->output = detector->interpreter->get_session_output(detector->session, "output0");
  if (detector->input == nullptr || detector->output == nullptr) return nullptr;
  // Each run copies a fixed kOutputFloats values, so this check is what keeps that copy inside the
  // output tensor.
  if (detector->input->shape() != kInputShape || detector->output->shape() != kOutputShape) {
    return nullptr;
  }

  detector->host_output = ib::Tensor::create_host_tensor_from_device(*detector->output, false);

  ib::ImageProcess::Config process;
  process.filter_type = ib::Filter::Bilinear;
  process.source_format = ib::ImageFormat::Bgra;
  process.dest_format = ib::ImageFormat::Rgb;
  process.mean = {0.0f, 0.0f, 0.0f, 0.0f};
  const float normal = 1.0f / 255.0f;
  process.normal = {normal, normal, normal, normal};
  process.wrap = ib::Wrap::Zero;
  detector->processor = std::shared_ptr<ib::ImageProcess>(ib::ImageProcess::create(process),
                                                          ib::ImageProcess::destroy);
  if (!detector->processor) return nullptr;
  detector->processor->set_padding(0);

  if (!detector->host_output) return nullptr;
  // Must come after create_session, which refuses to work once the model bytes are gone.
  detector->interpreter->release_model();
  return detector;
}

}  // namespace

extern "C" MnnDetector* mnn_detector_create(const std::uint8_t* model, std::size_t length) {
  try {
    // Whatever was made before a failure is released with the partly built object.
    return create_detector(model, length).release();
  } catch (...) {
    return nullptr;
  }
}

extern "C" bool mnn_detector_run(MnnDetector* detector, const std::uint8_t* bgra,
                                 std::int32_t width, std::int32_t height, float s, float pad_x,
                                 float pad_y, float* out) {
  if (detector == nullptr || bgra == nullptr || out == nullptr || width <= 0 || height <= 0) {
    return false;
  }
  try {
    ib::Matrix matrix;
    matrix.reset();
    // The matrix goes from destination to source, so it is the inverse of the letterbox: x = (u -
    // pad_x) / s. For a 1600 × 400 frame, s = 0.5 and pad_y = 300 give y = 2v - 600, so input row
    // 300 reads source row 0.
    matrix.set(0, 1.0f / s);
    matrix.set(1, 0.0f);
    matrix.set(2, -pad_x / s);
    matrix.set(3, 0.0f);
    matrix.set(4, 1.0f / s);
    matrix.set(5, -pad_y / s);
    matrix.set(6, 0.0f);
    matrix.set(7, 0.0f);
    matrix.set(8, 1.0f);
    detector->processor->set_matrix(matrix);
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    if (detector->processor->convert(bgra, width, height, stride, detector->input) != 0) {
      return false;
    }
    if (detector->interpreter->run_session(detector->session) != 0) return false;
    if (!detector->output->copy_to_host_tensor(*detector->host_output)) return false;
    // The caller's buffer is first touched here, after every step that can fail, which keeps it
    // unchanged when false is returned.
    std::memcpy(out, detector->host_output->host(), ib::kOutputFloats * sizeof(float));
    return true;
  } catch (...) {
    return false;
  }
}

extern "C" void mnn_detector_destroy(MnnDetector* detector) {
  if (detector == nullptr) return;
  detector->processor.reset();
  detector->host_output.reset();
  // This also frees the session and its tensors, so the raw pointers dangle until the delete
  // below.
  detector->interpreter.reset();
  delete detector;
}
