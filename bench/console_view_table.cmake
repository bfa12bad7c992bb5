# The table section while its placement slots cross-fade, and the window picker page with a full
# listing of pictured windows: each frame's render, layout and paint in the console window.
if(TARGET vantorel_console_view)
  vantorel_bench(console_view_table SOURCES "${CMAKE_CURRENT_LIST_DIR}/console_view_table_bench.cpp"
    DEPS vantorel_console_view vantorel_ui_testing)
endif()
