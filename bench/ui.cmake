vantorel_bench(ui SOURCES ui_page_bench.cpp DEPS vantorel_ui_testing)
