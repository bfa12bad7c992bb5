# Console window pages: main page frames while its animations run, and an idle console window.
if(TARGET vantorel_console_view)
  vantorel_bench(console_view_main_page SOURCES "${CMAKE_CURRENT_LIST_DIR}/console_view_main_page_bench.cpp"
    DEPS vantorel_console_view vantorel_ui_testing)
endif()
