# Strict JSON reader and writers against nlohmann::json on the registry document and a large
# settings file, read into the program's own records.
vantorel_bench(json SOURCES "${CMAKE_CURRENT_LIST_DIR}/json_bench.cpp"
  DEPS vantorel_base vantorel_protocol vantorel_prefs)
