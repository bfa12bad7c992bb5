# Helpers that give every folder of the tree the same shape:
#   one static library per folder, tests beside the code, fuzz targets and benchmarks by file name.
#
# File naming inside a module folder (non-recursive):
#   *.cpp                 library sources
#   *_test.cpp            unit tests            -> vantorel_<name>_tests          (label: the layer)
#   *_display_test.cpp    tests needing X11     -> vantorel_<name>_display_tests  (label: display)
#   *_keyring_test.cpp    tests needing a keyring daemon -> ..._keyring_tests     (label: keyring)
#   *_fuzz.cpp            libFuzzer entry points -> fuzz_<stem> (fuzz preset) or a corpus replay test
#   *_main.cpp            never part of the library (executables list them explicitly)

include_guard(GLOBAL)
include(GoogleTest)

set(VANTOREL_FUZZ_CORPUS_DIR "${PROJECT_SOURCE_DIR}/tests/fuzz")
# Every program built here (tests, fuzz targets, benchmarks) gets the platform backend that the top
# CMakeLists.txt picks; the module libraries link only the platform interfaces.
set(VANTOREL_PLATFORM_BACKEND "$<TARGET_NAME_IF_EXISTS:vantorel_platform_backend>")

function(_vantorel_test_exe target layer label_env)
  cmake_parse_arguments(T "" "" "SOURCES;DEPS;ENVIRONMENT;LABELS" ${ARGN})
  add_executable(${target} ${T_SOURCES})
  target_link_libraries(${target} PRIVATE ${T_DEPS} GTest::gmock GTest::gtest_main vantorel_test_support_paths
    ${VANTOREL_PLATFORM_BACKEND})
  target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
  # List-valued properties lose their separators on the way through gtest_discover_tests (CMake
  # 3.25), so labels and environment are set on the discovered tests by a script that CTest runs
  # after the discovery script.
  set(props "${CMAKE_CURRENT_BINARY_DIR}/${target}_properties.cmake")
  file(WRITE "${props}" "foreach(test_name IN LISTS ${target}_TESTS)\n  set_tests_properties(\"\${test_name}\" PROPERTIES LABELS \"${T_LABELS}\" ENVIRONMENT \"${T_ENVIRONMENT}\")\nendforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${props}")
endfunction()

# vantorel_module(<name> LAYER <layer> [DEPS <targets>...] [TEST_DEPS <targets>...]
#                 [SOURCES <extra sources>...] [EXCLUDE <file names>...])
function(vantorel_module name)
  cmake_parse_arguments(M "" "LAYER" "DEPS;TEST_DEPS;SOURCES;EXCLUDE" ${ARGN})
  if(NOT M_LAYER)
    message(FATAL_ERROR "vantorel_module(${name}) needs a LAYER")
  endif()
  file(GLOB all_cpp CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  set(lib_sources ${M_SOURCES})
  set(unit_tests)
  set(display_tests)
  set(keyring_tests)
  set(fuzzers)
  foreach(file IN LISTS all_cpp)
    get_filename_component(base "${file}" NAME)
    if(base IN_LIST M_EXCLUDE)
      continue()
    endif()
    if(base MATCHES "_display_test\\.cpp$")
      list(APPEND display_tests "${file}")
    elseif(base MATCHES "_keyring_test\\.cpp$")
      list(APPEND keyring_tests "${file}")
    elseif(base MATCHES "_test\\.cpp$")
      list(APPEND unit_tests "${file}")
    elseif(base MATCHES "_fuzz\\.cpp$")
      list(APPEND fuzzers "${file}")
    elseif(base MATCHES "_main\\.cpp$")
    else()
      list(APPEND lib_sources "${file}")
    endif()
  endforeach()

  set(target vantorel_${name})
  if(NOT lib_sources)
    # A module that is only headers so far still gets a library, so dependants can link it.
    set(placeholder "${CMAKE_CURRENT_BINARY_DIR}/${target}_empty.cpp")
    file(WRITE "${placeholder}" "// ${target} has no sources of its own yet.\n")
    set(lib_sources "${placeholder}")
  endif()
  add_library(${target} STATIC ${lib_sources})
  target_include_directories(${target} PUBLIC
    "${PROJECT_SOURCE_DIR}/src" "${PROJECT_SOURCE_DIR}/native" "${PROJECT_BINARY_DIR}/generated")
  target_link_libraries(${target} PUBLIC ${M_DEPS} vantorel_build_flags)
  set_property(TARGET ${target} PROPERTY VANTOREL_LAYER ${M_LAYER})

  if(VANTOREL_FUZZ)
    foreach(file IN LISTS fuzzers)
      get_filename_component(stem "${file}" NAME_WE)
      string(REGEX REPLACE "_fuzz$" "" stem "${stem}")
      add_executable(fuzz_${stem} "${file}")
      target_link_libraries(fuzz_${stem} PRIVATE ${target} ${M_TEST_DEPS} ${VANTOREL_PLATFORM_BACKEND})
      target_compile_options(fuzz_${stem} PRIVATE -fsanitize=fuzzer)
      target_link_options(fuzz_${stem} PRIVATE -fsanitize=fuzzer)
      # scripts/test runs every binary of this folder for a bounded time.
      set_target_properties(fuzz_${stem} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/fuzzers")
    endforeach()
    return()
  endif()

  if(NOT BUILD_TESTING)
    return()
  endif()

  set(common_env "QT_QPA_PLATFORM=offscreen;VANTOREL_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  if(unit_tests)
    _vantorel_test_exe(${target}_tests ${M_LAYER} ""
      SOURCES ${unit_tests} DEPS ${target} ${M_TEST_DEPS}
      LABELS "${M_LAYER}" ENVIRONMENT "${common_env}")
  endif()
  if(display_tests)
    _vantorel_test_exe(${target}_display_tests ${M_LAYER} ""
      SOURCES ${display_tests} DEPS ${target} ${M_TEST_DEPS}
      LABELS "${M_LAYER};display" ENVIRONMENT "VANTOREL_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  endif()
  if(keyring_tests)
    _vantorel_test_exe(${target}_keyring_tests ${M_LAYER} ""
      SOURCES ${keyring_tests} DEPS ${target} ${M_TEST_DEPS}
      LABELS "${M_LAYER};keyring" ENVIRONMENT "${common_env}")
  endif()
  # Outside the fuzz preset every fuzz target still builds with the compiler in use and replays its
  # stored corpus, so a crash once found stays found.
  foreach(file IN LISTS fuzzers)
    get_filename_component(stem "${file}" NAME_WE)
    string(REGEX REPLACE "_fuzz$" "" stem "${stem}")
    add_executable(fuzz_${stem}_replay "${file}")
    target_link_libraries(fuzz_${stem}_replay PRIVATE ${target} ${M_TEST_DEPS} vantorel_fuzz_replay_driver
      ${VANTOREL_PLATFORM_BACKEND})
    add_test(NAME fuzz_replay.${stem}
      COMMAND fuzz_${stem}_replay "${VANTOREL_FUZZ_CORPUS_DIR}/${stem}")
    set_tests_properties(fuzz_replay.${stem} PROPERTIES LABELS "${M_LAYER};fuzz_replay"
      ENVIRONMENT "${common_env}" TIMEOUT 300)
  endforeach()
endfunction()

# vantorel_bench(<name> SOURCES <files>... DEPS <targets>...)
function(vantorel_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;DEPS" ${ARGN})
  if(VANTOREL_FUZZ OR NOT VANTOREL_BENCH)
    return()
  endif()
  add_executable(bench_${name} ${B_SOURCES})
  target_link_libraries(bench_${name} PRIVATE ${B_DEPS} benchmark::benchmark vantorel_test_support_paths
    ${VANTOREL_PLATFORM_BACKEND})
endfunction()

# vantorel_embed(<target> NAMESPACE <c++ namespace> FILES <name>=<path>...)
# Generates a static library whose header `<target>.h` declares
#   std::span<const unsigned char> <ns>::resource(std::string_view name)   (empty span when unknown)
# plus one accessor per file.
function(vantorel_embed target)
  cmake_parse_arguments(E "" "NAMESPACE" "FILES" ${ARGN})
  set(gen_dir "${PROJECT_BINARY_DIR}/generated/embedded")
  set(cpp "${gen_dir}/${target}.cpp")
  set(hdr "${gen_dir}/${target}.h")
  set(pairs)
  set(paths)
  foreach(entry IN LISTS E_FILES)
    string(FIND "${entry}" "=" eq)
    string(SUBSTRING "${entry}" 0 ${eq} res_name)
    math(EXPR after "${eq} + 1")
    string(SUBSTRING "${entry}" ${after} -1 res_path)
    if(NOT IS_ABSOLUTE "${res_path}")
      set(res_path "${CMAKE_CURRENT_SOURCE_DIR}/${res_path}")
    endif()
    list(APPEND pairs "${res_name}=${res_path}")
    list(APPEND paths "${res_path}")
  endforeach()
  string(REPLACE ";" "|" pairs_arg "${pairs}")
  add_custom_command(
    OUTPUT "${cpp}" "${hdr}"
    COMMAND ${CMAKE_COMMAND} -DOUT_CPP=${cpp} -DOUT_H=${hdr} -DNS=${E_NAMESPACE}
            "-DPAIRS=${pairs_arg}" -P "${PROJECT_SOURCE_DIR}/cmake/EmbedResources.cmake"
    DEPENDS ${paths} "${PROJECT_SOURCE_DIR}/cmake/EmbedResources.cmake"
    COMMENT "Embedding resources into ${target}"
    VERBATIM)
  add_library(${target} STATIC "${cpp}" "${hdr}")
  target_include_directories(${target} PUBLIC "${gen_dir}")
  target_link_libraries(${target} PUBLIC vantorel_build_flags)
endfunction()
