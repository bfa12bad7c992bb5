# The console's game picker with the custom deck editor and the count menu: one frame while its
# tiles, tray and menu animate, and the renders it asks for once everything has stopped.
if(TARGET vantorel_console_view)
  vantorel_bench(console_view_picker SOURCES "${CMAKE_CURRENT_LIST_DIR}/console_view_picker_bench.cpp"
    DEPS vantorel_console_view vantorel_ui_testing)
endif()
