# The keyed animation store on the render path: lookups of running and finished keys, and the
# "anything still moving?" scan the window roots make on every render.
vantorel_bench(widgets_animations SOURCES "${CMAKE_CURRENT_LIST_DIR}/widgets_animations_bench.cpp"
  DEPS vantorel_widgets)
# A console-sized page built from the widgets, per animation frame.
vantorel_bench(widgets_page SOURCES "${CMAKE_CURRENT_LIST_DIR}/widgets_page_bench.cpp"
  DEPS vantorel_widgets vantorel_ui_testing)
