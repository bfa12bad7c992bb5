# The program's start on a real X display (Xvfb + openbox):
#   scripts/with_display build/default/bench/bench_startup
# Process start to the console window's first frame on the screen, cold and warm, and the
# resident memory of the running program with the console open and no round.
vantorel_bench(startup
  SOURCES "${PROJECT_SOURCE_DIR}/bench/startup_bench.cpp"
  DEPS vantorel_platform_linux vantorel_platform)
if(TARGET bench_startup AND TARGET vantorel)
  target_compile_definitions(bench_startup PRIVATE VANTOREL_PROGRAM="$<TARGET_FILE:vantorel>")
  add_dependencies(bench_startup vantorel)
endif()
