# The overlay threads on a real X display (Xvfb + openbox):
#   scripts/with_display build/default/bench/bench_overlay
# How many ticks the dock thread needs to put the panel back on its target after the game window
# moves, and the CPU the dock and follow threads take while the game window stands still.
vantorel_bench(overlay
  SOURCES "${PROJECT_SOURCE_DIR}/bench/overlay_bench.cpp"
  DEPS vantorel_panel vantorel_ai_overlay vantorel_platform_linux vantorel_x_probe)
if(TARGET bench_overlay)
  target_include_directories(bench_overlay PRIVATE "${PROJECT_SOURCE_DIR}/tests")
  if(TARGET vantorel_x_test_client)
    add_dependencies(bench_overlay vantorel_x_test_client)
  endif()
endif()
