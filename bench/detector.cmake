# Benchmarks of the recognition path: letterbox sampling, detection end to end, observation
# encoding and the preview.
find_package(OpenCV 4.6 REQUIRED COMPONENTS core imgproc dnn)
vantorel_bench(detector_letterbox
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/detector_letterbox.cpp"
  DEPS vantorel_inference_bridge opencv_core opencv_imgproc opencv_dnn)
vantorel_bench(detector_pipeline
  SOURCES "${CMAKE_CURRENT_LIST_DIR}/detector_pipeline.cpp"
  DEPS vantorel_detector vantorel_detector_test_models)
