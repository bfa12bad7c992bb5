# The text field: one typed character into a long field, edit + render + layout + paint.
vantorel_bench(text_input SOURCES "${CMAKE_CURRENT_LIST_DIR}/text_input_bench.cpp"
  DEPS vantorel_text_input vantorel_ui_testing)
