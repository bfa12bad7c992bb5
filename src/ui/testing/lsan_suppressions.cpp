// fontconfig keeps its configuration cache for the process lifetime and never frees it; the
// leak checker of sanitizer builds would report that against every test that lays out text.
// Compiled into each program that links the test harness (not into the harness's archive,
// where only programs that happen to use the headless app would pull it in).
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
