# Registry first use, profile lookups, and prefs.json load and save.
vantorel_bench(prefs
  SOURCES "${PROJECT_SOURCE_DIR}/bench/prefs_bench.cpp"
  DEPS vantorel_prefs vantorel_protocol)
