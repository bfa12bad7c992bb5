# The card panel's redraw after a snapshot push: model, render, layout and paint of the side
# layout with three full lanes, and of the corner layout.
vantorel_bench(panel_view SOURCES "${CMAKE_CURRENT_LIST_DIR}/panel_view_bench.cpp"
  DEPS vantorel_panel vantorel_assets vantorel_ui_testing)
