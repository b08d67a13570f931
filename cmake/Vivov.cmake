# Helpers shared by every library of the project.

# Debug information costs a large share of the build (test programs are most of it). Test and
# benchmark programs get line tables only by default; set VIVOV_TEST_DEBUG_FLAGS to -g for full
# debug information in them. VIVOV_DEBUG_FLAGS, when set (test.sh sets -g1), replaces the build
# type's debug level in every target. Both apply to the Debug and RelWithDebInfo builds only.
set(VIVOV_TEST_DEBUG_FLAGS "-g1" CACHE STRING "Debug-information flag of test and benchmark programs (-g for full)")
set(VIVOV_DEBUG_FLAGS "" CACHE STRING "Debug-information flag of every target (empty keeps the build type's -g)")
option(VIVOV_TEST_PCH "Precompile the GoogleTest header once for all test programs" ON)
# Compiling is nearly all of the build, and most of a unit's cost is the headers it parses. Library
# and test files are therefore compiled in batches (one translation unit per VIVOV_UNITY_BATCH
# files), and test code at -Og while the libraries under test keep the build type's optimisation
# (the tests still exercise the optimised engine code). VIVOV_UNITY=OFF compiles every file on its
# own (handy when one file's errors must be read alone); VIVOV_TEST_OPT_FLAGS empty keeps the build
# type's level in tests.
option(VIVOV_UNITY "Compile library and test files in batches (unity build)" ON)
# One CTest entry per test case starts a process per case: convenient for `ctest -R Case` while
# working on one library, but most of a full run then goes into starting processes. Off, each
# test program is one entry (split into shards where a program asks for them) and runs its cases
# in one process; `--gtest_filter` picks cases. ./test.sh turns it off.
option(VIVOV_CTEST_PER_CASE "Register every test case with CTest (off: one entry per test program)" ON)
set(VIVOV_UNITY_BATCH "8" CACHE STRING "Files per batch of the unity build")
set(VIVOV_TEST_OPT_FLAGS "-Og" CACHE STRING "Optimisation flag of test code")

if(VIVOV_DEBUG_FLAGS)
  add_compile_options("$<$<CONFIG:Debug,RelWithDebInfo>:${VIVOV_DEBUG_FLAGS}>")
endif()

function(vivov_test_debug_flags name)
  if(VIVOV_TEST_DEBUG_FLAGS)
    target_compile_options(${name} PRIVATE "$<$<CONFIG:Debug,RelWithDebInfo>:${VIVOV_TEST_DEBUG_FLAGS}>")
  endif()
  if(VIVOV_TEST_OPT_FLAGS)
    target_compile_options(${name} PRIVATE "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:${VIVOV_TEST_OPT_FLAGS}>")
  endif()
endfunction()

# Batches the files of a library or test target (see VIVOV_UNITY). A file that cannot share a unit
# with others (its file-scope names, macros or using-directives clash with another file's) says so
# with the marker "vivov: own unit" in a comment near its top, and is compiled alone.
function(vivov_unity name)
  if(NOT VIVOV_UNITY)
    return()
  endif()
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VIVOV_UNITY_BATCH})
  # Once a file is included into a batch, its file-local classes (test fixtures in an anonymous
  # namespace) count as coming from a header, and the compiler warns about every class derived from
  # them; the warning says nothing about the code.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  endif()
  get_target_property(sources ${name} SOURCES)
  foreach(src IN LISTS sources)
    get_filename_component(path "${src}" ABSOLUTE)
    if(path MATCHES "\\.(cpp|cc|cxx)$" AND EXISTS "${path}")
      file(STRINGS "${path}" marker LIMIT_COUNT 1 REGEX "vivov: own unit")
      if(marker)
        set_source_files_properties("${src}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endif()
  endforeach()
endfunction()

# The GoogleTest header is the largest part of every test unit: precompile it once, in a target of
# its own with the test programs' flags, and let every test program reuse it.
function(vivov_test_pch_target)
  if(NOT VIVOV_TEST_PCH OR TARGET vivov_test_pch)
    return()
  endif()
  add_library(vivov_test_pch OBJECT ${PROJECT_SOURCE_DIR}/cmake/TestPch.cpp)
  target_include_directories(vivov_test_pch PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(vivov_test_pch PRIVATE GTest::gtest Threads::Threads)
  vivov_test_debug_flags(vivov_test_pch)
  target_precompile_headers(vivov_test_pch PRIVATE <gtest/gtest.h>)
  vivov_test_pch_launcher(vivov_test_pch)
endfunction()

# ccache caches units that use a precompiled header only when told to ignore the header's defines
# and time macros.
function(vivov_test_pch_launcher name)
  if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
    set_property(TARGET ${name} PROPERTY CXX_COMPILER_LAUNCHER
                 ${CMAKE_COMMAND} -E env CCACHE_SLOPPINESS=pch_defines,time_macros ${CMAKE_CXX_COMPILER_LAUNCHER})
  endif()
endfunction()

# vivov_library(NAME [SOURCES ...] [DEPS ...])
# A static library whose include root is the repository root ("Runtime/Allocator/...").
function(vivov_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  vivov_unity(${name})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# vivov_test(NAME SOURCES ... DEPS ... [SHARDS n])
# One GoogleTest executable. With VIVOV_CTEST_PER_CASE its cases are discovered by CTest when the
# tests run; without, the program is one CTest entry, or n entries each running every n-th case
# (for the few long programs, so they do not hold up a parallel run).
function(vivov_test name)
  if(NOT VIVOV_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "SHARDS" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main Threads::Threads)
  vivov_test_debug_flags(${name})
  vivov_unity(${name})
  if(VIVOV_TEST_PCH)
    vivov_test_pch_target()
    target_precompile_headers(${name} REUSE_FROM vivov_test_pch)
    vivov_test_pch_launcher(${name})
  endif()
  if(VIVOV_CTEST_PER_CASE)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES TIMEOUT 300)
  elseif(ARG_SHARDS AND ARG_SHARDS GREATER 1)
    math(EXPR last "${ARG_SHARDS} - 1")
    foreach(i RANGE ${last})
      add_test(NAME ${name}/${i} COMMAND ${name})
      set_tests_properties(${name}/${i} PROPERTIES TIMEOUT 600
                           ENVIRONMENT "GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${i}")
    endforeach()
  else()
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES TIMEOUT 600)
  endif()
endfunction()

# vivov_test_objects(NAME SOURCES ... DEPS ...)
# Test sources that several test programs share (a start-up environment), compiled once; each
# program lists NAME among its DEPS.
function(vivov_test_objects name)
  if(NOT VIVOV_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} OBJECT ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} GTest::gtest Threads::Threads)
  vivov_test_debug_flags(${name})
  vivov_unity(${name})
  if(VIVOV_TEST_PCH)
    vivov_test_pch_target()
    target_precompile_headers(${name} REUSE_FROM vivov_test_pch)
    vivov_test_pch_launcher(${name})
  endif()
endfunction()

# vivov_bench(NAME SOURCES ... DEPS ...)
function(vivov_bench name)
  if(NOT VIVOV_BUILD_BENCH)
    return()
  endif()
  find_package(benchmark REQUIRED)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
  # Benchmarks keep the build type's optimisation: their loops are part of what they measure.
  if(VIVOV_TEST_DEBUG_FLAGS)
    target_compile_options(${name} PRIVATE "$<$<CONFIG:Debug,RelWithDebInfo>:${VIVOV_TEST_DEBUG_FLAGS}>")
  endif()
endfunction()

# vivov_fuzz_bodies(TEST_TARGET [BODIES fuzz/<Name>.cpp ...] CORPUS_TESTS tests/<File>.cpp ...)
# Compiles fuzz bodies into a test program (without their libFuzzer entry point) and tells the test
# sources that run them where the committed corpora lie (fuzz/FuzzCorpus.h). Call it in the folder
# that creates the test program.
function(vivov_fuzz_bodies target)
  if(NOT TARGET ${target})
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "BODIES;CORPUS_TESTS" ${ARGN})
  if(ARG_BODIES)
    target_sources(${target} PRIVATE ${ARG_BODIES})
    set_property(SOURCE ${ARG_BODIES} APPEND PROPERTY COMPILE_DEFINITIONS VIVOV_FUZZ_BODY_ONLY)
  endif()
  set_property(SOURCE ${ARG_CORPUS_TESTS} APPEND PROPERTY COMPILE_DEFINITIONS
               "VIVOV_FUZZ_CORPUS_DIR=\"${PROJECT_SOURCE_DIR}/fuzz/corpus\"")
endfunction()
