# The settings window: one frame of a slider drag on the settings page (the pointer move with its
# save and push, then render, layout and paint of the page).
vantorel_bench(settings_slider SOURCES "${CMAKE_CURRENT_LIST_DIR}/settings_slider_bench.cpp"
  DEPS vantorel_settings vantorel_ui_testing vantorel_assets)
