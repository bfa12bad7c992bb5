# Console controller: one session snapshot applied to the panel model and the tray, directly and
# through the round's event queue, and the UI thread's CPU while a capture and a round run idle.
if(TARGET vantorel_console)
  vantorel_bench(console SOURCES "${CMAKE_CURRENT_LIST_DIR}/console_bench.cpp"
    DEPS vantorel_console vantorel_ui_testing)
endif()
