#pragma once

// A small inference runtime of ours with the operations the detector bridge is written against:
// an interpreter made from model bytes, a CPU session on it, named input and output tensors with
// their declared shapes, host tensors, and an image processor that letterboxes a BGRA picture
// straight into an input tensor. Underneath it runs ONNX models on OpenCV's DNN module.
//
// Nothing here throws to the caller: failures come back as null pointers, false or a non-zero
// error code. Objects are not thread-safe; one session runs on one thread at a time (the network
// itself computes with the session's thread count).

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace vantorel::inference_bridge {

// A dense float32 tensor: its shape and, for host and input tensors, its values.
class Tensor {
 public:
  explicit Tensor(std::vector<int> shape);

  const std::vector<int>& shape() const { return shape_; }
  std::size_t element_count() const { return values_.size(); }
  float* host() { return values_.data(); }
  const float* host() const { return values_.data(); }

  // A new host tensor of the same shape; with `copy_data` also the same values.
  static std::unique_ptr<Tensor> create_host_tensor_from_device(const Tensor& device,
                                                                bool copy_data);
  // Copies the values into `host`, which must have the same shape.
  bool copy_to_host_tensor(Tensor& host) const;

 private:
  std::vector<int> shape_;
  std::vector<float> values_;
};

enum class ForwardType { Cpu };

struct ScheduleConfig {
  ForwardType type = ForwardType::Cpu;
  int num_threads = 4;
};

class Session;

class Interpreter {
 public:
  ~Interpreter();
  Interpreter(const Interpreter&) = delete;
  Interpreter& operator=(const Interpreter&) = delete;

  // An interpreter over a copy of the model bytes, or null when they are not a model.
  static Interpreter* create_from_buffer(const void* bytes, std::size_t length);
  static void destroy(Interpreter* interpreter);

  // A session that can run the model, or null. The session belongs to the interpreter.
  Session* create_session(const ScheduleConfig& config);
  // The session's tensor of that name, or null when the model declares none.
  Tensor* get_session_input(Session* session, const char* name);
  Tensor* get_session_output(Session* session, const char* name);
  // Runs the model on the session's inputs; 0 on success. The outputs must come out in their
  // declared shapes.
  int run_session(Session* session);
  // Frees the interpreter's copy of the model bytes; sessions made before keep working.
  void release_model();

 private:
  Interpreter() = default;
  struct Model;
  std::unique_ptr<Model> model_;
  std::vector<std::unique_ptr<Session>> sessions_;
};

// The 3x3 matrix (row-major) that maps destination pixels to source pixels.
class Matrix {
 public:
  // The identity.
  void reset() { values_ = {1, 0, 0, 0, 1, 0, 0, 0, 1}; }
  void set(int index, float value) { values_.at(static_cast<std::size_t>(index)) = value; }
  const std::array<float, 9>& values() const { return values_; }

 private:
  std::array<float, 9> values_ = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};

enum class ImageFormat { Bgra, Rgb };
enum class Filter { Bilinear };
enum class Wrap { Zero };

class ImageProcess {
 public:
  struct Config {
    Filter filter_type = Filter::Bilinear;
    ImageFormat source_format = ImageFormat::Bgra;
    ImageFormat dest_format = ImageFormat::Rgb;
    std::array<float, 4> mean = {0, 0, 0, 0};
    std::array<float, 4> normal = {1, 1, 1, 1};
    Wrap wrap = Wrap::Zero;
  };

  // A processor for that conversion, or null when it is not one this runtime offers (BGRA to
  // planar RGB, bilinear, zero outside, one normal for all channels, zero mean).
  static ImageProcess* create(const Config& config, const Tensor* destination = nullptr);
  static void destroy(ImageProcess* process);

  void set_matrix(const Matrix& matrix) { matrix_ = matrix; }
  // Only zero padding is offered; another value is refused by `convert`.
  void set_padding(std::uint8_t value) { padding_ = value; }

  // Samples the picture through the matrix into `destination` ([1, 3, H, W]); 0 on success.
  int convert(const std::uint8_t* pixels, int width, int height, std::size_t stride,
              Tensor* destination) const;

 private:
  explicit ImageProcess(const Config& config) : config_(config) {}
  Config config_;
  Matrix matrix_;
  std::uint8_t padding_ = 0;
};

}  // namespace vantorel::inference_bridge
