# Window capture: reading a 1280 × 720 client area through shared memory against XGetImage, and
# the CPU an idle capture costs at the 500 ms frame gate. Needs an X display with compositing:
#   scripts/with_display build/default/bench/bench_capture
vantorel_bench(capture
  SOURCES "${PROJECT_SOURCE_DIR}/bench/capture_bench.cpp"
  DEPS vantorel_capture vantorel_platform_linux)
if(TARGET bench_capture)
  target_include_directories(bench_capture PRIVATE "${PROJECT_SOURCE_DIR}/tests")
  if(TARGET vantorel_x_test_client)
    add_dependencies(bench_capture vantorel_x_test_client)
  endif()
endif()
