vantorel_bench(ui SOURCES ui_page_bench.cpp DEPS vantorel_ui_testing)
vantorel_bench(ui_keys SOURCES ui_keys_bench.cpp DEPS vantorel_ui_testing)
vantorel_bench(ui_frames SOURCES ui_frames_bench.cpp DEPS vantorel_ui_testing)
