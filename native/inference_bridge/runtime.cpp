/*
 * Provides the interpreter, tensor and image-processing interface on top of OpenCV's dnn module
 * and sample_bgra_planar. An Interpreter keeps a copy of the model bytes and the signature read
 * from them; create_session loads a network from the bytes and makes one Tensor for each float
 * input and output of fixed shape. The caller fills the input tensors, for instance through
 * ImageProcess::convert, and run_session feeds them to the network and copies the results into the
 * output tensors. release_model drops the bytes, so it must follow the last create_session.
 */
#include "inference_bridge/runtime.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <numeric>
#include <optional>

#include <opencv2/core.hpp>
#include <opencv2/core/utils/logger.hpp>
#include <opencv2/dnn.hpp>

#include "inference_bridge/letterbox_sampler.h"
#include "inference_bridge/onnx_signature.h"

namespace vantorel::inference_bridge {

namespace {

constexpr std::int32_t kOnnxFloat = 1;

std::size_t product(const std::vector<int>& shape) {
  std::size_t n = 1;
  // A negative dimension counts as 0, giving an empty tensor instead of a size wrapped to a huge
  // number. {1, 300, 6} gives 1,800, and an empty shape gives 1.
  for (int d : shape) n *= static_cast<std::size_t>(std::max(d, 0));
  return n;
}

// The declared shape of a float tensor with fixed, positive dimensions.
std::optional<std::vector<int>> fixed_float_shape(const TensorSignature& tensor) {
  if (tensor.element_type != kOnnxFloat || tensor.dims.empty()) return std::nullopt;
  std::vector<int> shape;
  for (std::int64_t d : tensor.dims) {
    // Turns away the -1 of symbolic dimensions as well as zero, and keeps the value within int for
    // the cast below.
    if (d <= 0 || d > (1 << 24)) return std::nullopt;
    shape.push_back(static_cast<int>(d));
  }
  // No tensor of ours is above 2^31 elements; refusing them keeps every size in range.
  std::size_t n = 1;
  // The limit is tested after each factor: n is at most 2^31 before a multiply and d at most 2^24,
  // so the product stays within 2^55 and cannot wrap a 64-bit size before the test.
  for (int d : shape) {
    n *= static_cast<std::size_t>(d);
    if (n > (std::size_t{1} << 31)) return std::nullopt;
  }
  return shape;
}

}  // namespace

// The size comes from shape_, because the parameter has already been moved from. This needs shape_
// to be declared before values_, since members are initialised in declaration order.
Tensor::Tensor(std::vector<int> shape) : shape_(std::move(shape)), values_(product(shape_)) {}

std::unique_ptr<Tensor> Tensor::create_host_tensor_from_device(const Tensor& device,
                                                               bool copy_data) {
  auto host = std::make_unique<Tensor>(device.shape_);
  if (copy_data) host->values_ = device.values_;
  return host;
}

bool Tensor::copy_to_host_tensor(Tensor& host) const {
  // Equal shapes mean equal element counts, so the copy below cannot overrun. {1, 1800} is refused
  // for {1, 300, 6} although the counts agree.
  if (host.shape_ != shape_) return false;
  std::copy(values_.begin(), values_.end(), host.values_.begin());
  return true;
}

// The signature is kept apart from the bytes and survives release_model.
struct Interpreter::Model {
  std::vector<std::uint8_t> bytes;
  ModelSignature signature;
};

// One loaded network with its tensors. They sit behind unique_ptr so that pointers handed out by
// the getters stay valid when the vectors grow or the session is moved between owners.
class Session {
 public:
  cv::dnn::Net net;
  std::vector<std::pair<std::string, std::unique_ptr<Tensor>>> inputs;
  std::vector<std::pair<std::string, std::unique_ptr<Tensor>>> outputs;
};

Interpreter::~Interpreter() = default;

Interpreter* Interpreter::create_from_buffer(const void* bytes, std::size_t length) {
  if (bytes == nullptr || length == 0) return nullptr;
  try {
    auto data = static_cast<const std::uint8_t*>(bytes);
    auto signature = read_onnx_signature({data, length});
    if (!signature) return nullptr;
    std::unique_ptr<Interpreter> interpreter(new Interpreter());
    interpreter->model_ = std::make_unique<Model>();
    // The bytes are copied, so the caller may free its buffer once this returns. The signature was
    // read first, so a malformed model is refused before the copy is made.
    interpreter->model_->bytes.assign(data, data + length);
    interpreter->model_->signature = std::move(*signature);
    return interpreter.release();
  } catch (...) {
    return nullptr;
  }
}

void Interpreter::destroy(Interpreter* interpreter) { delete interpreter; }

Session* Interpreter::create_session(const ScheduleConfig& config) {
  if (!model_ || model_->bytes.empty()) return nullptr;
  try {
    // The library's own diagnostics would go to standard error on every refused model.
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
    // This setting is process-wide, like the log level above: the thread count of the latest
    // session applies to OpenCV work elsewhere too.
    cv::setNumThreads(config.num_threads);
    auto session = std::make_unique<Session>();
    session->net = cv::dnn::readNetFromONNX(reinterpret_cast<const char*>(model_->bytes.data()),
                                            model_->bytes.size());
    if (session->net.empty()) return nullptr;
    session->net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
    session->net.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
    for (const auto& input : model_->signature.inputs) {
      auto shape = fixed_float_shape(input);
      // A tensor that is not float or has no fixed shape is left out rather than failing the
      // session; asking for it by name later gives null.
      if (!shape) continue;
      session->inputs.emplace_back(input.name, std::make_unique<Tensor>(*shape));
    }
    for (const auto& output : model_->signature.outputs) {
      auto shape = fixed_float_shape(output);
      if (!shape) continue;
      session->outputs.emplace_back(output.name, std::make_unique<Tensor>(*shape));
    }
    // The interpreter owns the session; the caller gets a borrowed pointer that it must not
    // delete.
    sessions_.push_back(std::move(session));
    return sessions_.back().get();
  } catch (...) {
    return nullptr;
  }
}

namespace {
Tensor* find_tensor(std::vector<std::pair<std::string, std::unique_ptr<Tensor>>>& tensors,
                    const char* name) {
  // Comparing a std::string with a null pointer is undefined, so null is turned away first.
  if (name == nullptr) return nullptr;
  for (auto& [tensor_name, tensor] : tensors) {
    if (tensor_name == name) return tensor.get();
  }
  return nullptr;
}
}  // namespace

Tensor* Interpreter::get_session_input(Session* session, const char* name) {
  return session ? find_tensor(session->inputs, name) : nullptr;
}

Tensor* Interpreter::get_session_output(Session* session, const char* name) {
  return session ? find_tensor(session->outputs, name) : nullptr;
}

// Returns 0 on success, 1 for no session or no outputs, 2 for a wrong number of results, 3 for a
// result of unexpected type or shape, and 4 for an exception.
int Interpreter::run_session(Session* session) {
  if (session == nullptr || session->outputs.empty()) return 1;
  try {
    for (auto& [name, tensor] : session->inputs) {
      // The Mat is a header over the tensor's own memory, not a copy. CV_32F fits because
      // create_session admits only float tensors.
      cv::Mat blob(static_cast<int>(tensor->shape().size()), tensor->shape().data(), CV_32F,
                   tensor->host());
      session->net.setInput(blob, name);
    }
    std::vector<cv::String> names;
    // Names are requested in the order of session->outputs, so results[i] belongs to outputs[i] in
    // the loop below.
    for (auto& [name, tensor] : session->outputs) names.push_back(name);
    std::vector<cv::Mat> results;
    session->net.forward(results, names);
    if (results.size() != session->outputs.size()) return 2;
    for (std::size_t i = 0; i < results.size(); ++i) {
      Tensor& out = *session->outputs[i].second;
      const cv::Mat& mat = results[i];
      std::vector<int> shape(mat.size.p, mat.size.p + mat.dims);
      // The memcpy reads one unbroken block sized from the tensor, so the result must be
      // continuous and have the same shape. A mismatch in a later output returns after earlier
      // ones were overwritten, so the tensors form a full set only when 0 is returned.
      if (mat.type() != CV_32F || !mat.isContinuous() || shape != out.shape()) return 3;
      std::memcpy(out.host(), mat.ptr<float>(), out.element_count() * sizeof(float));
    }
    return 0;
  } catch (...) {
    return 4;
  }
}

void Interpreter::release_model() {
  if (!model_) return;
  model_->bytes.clear();
  // clear() alone keeps the capacity; this asks for the memory back. Sessions already created keep
  // their own network and can still run.
  model_->bytes.shrink_to_fit();
}

ImageProcess* ImageProcess::create(const Config& config, const Tensor* /*destination*/) {
  // Only the combination the sampler implements is accepted. It subtracts no mean and takes a
  // single factor for all three colour planes, so the means must be 0 and the first three normals
  // equal; the fourth is not compared, as alpha is dropped.
  const bool offered =
      config.filter_type == Filter::Bilinear && config.source_format == ImageFormat::Bgra &&
      config.dest_format == ImageFormat::Rgb && config.wrap == Wrap::Zero &&
      std::all_of(config.mean.begin(), config.mean.end(), [](float m) { return m == 0.0f; }) &&
      config.normal[0] == config.normal[1] && config.normal[1] == config.normal[2];
  if (!offered) return nullptr;
  try {
    return new ImageProcess(config);
  } catch (...) {
    return nullptr;
  }
}

void ImageProcess::destroy(ImageProcess* process) { delete process; }

int ImageProcess::convert(const std::uint8_t* pixels, int width, int height, std::size_t stride,
                          Tensor* destination) const {
  if (pixels == nullptr || destination == nullptr || width <= 0 || height <= 0) return 1;
  // Rows may be longer than the pixels but not shorter: a width of 50 needs at least 200 bytes.
  if (stride < static_cast<std::size_t>(width) * 4) return 1;
  // The sampler reads zero outside the picture, so no other padding value can be honoured.
  if (padding_ != 0) return 2;
  const auto& shape = destination->shape();
  if (shape.size() != 4 || shape[0] != 1 || shape[1] != 3) return 3;
  // The tensor is laid out as batch, channels, height, width, while the destination takes width
  // first, hence shape[3] before shape[2].
  sample_bgra_planar({pixels, width, height, stride}, matrix_.values(), config_.normal[0],
                     {destination->host(), shape[3], shape[2]});
  return 0;
}

}  // namespace vantorel::inference_bridge
