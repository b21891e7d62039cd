# Output folders of the executables: bin/ holds the suite's programs (the
# top-level default); the tests, their helper programs and the fuzz targets
# go to tests/bin, the benchmarks to bench/bin and the developer tools of the
# platform layers to tools/bin.
set(XELO_TEST_BIN_DIR ${CMAKE_BINARY_DIR}/tests/bin)
set(XELO_BENCH_BIN_DIR ${CMAKE_BINARY_DIR}/bench/bin)
set(XELO_TOOL_BIN_DIR ${CMAKE_BINARY_DIR}/tools/bin)

# xelo_add_gtest(NAME name SOURCES ... LIBS ... [LABELS ...])
# One GoogleTest executable; every test case is registered with CTest.
function(xelo_add_gtest)
  cmake_parse_arguments(T "" "NAME;WORKING_DIRECTORY" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  # the helpers that the tests of every area share
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests/common)
  target_compile_definitions(${T_NAME} PRIVATE
    XELO_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
    XELO_SHARED_DIR="${PROJECT_SOURCE_DIR}/../shared")
  if(NOT T_WORKING_DIRECTORY)
    set(T_WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  # The discovery script cannot hand on a list: one label per executable,
  # the area's own (default "unit").
  set(_labels unit)
  if(T_LABELS)
    list(GET T_LABELS 0 _labels)
  endif()
  gtest_discover_tests(${T_NAME}
    WORKING_DIRECTORY ${T_WORKING_DIRECTORY}
    PROPERTIES LABELS "${_labels}"
    DISCOVERY_TIMEOUT 60)
endfunction()

# Adds a subdirectory only when it holds a CMakeLists.txt, so parts of the
# tree can grow independently.
macro(xelo_optional_subdirectory dir)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
  endif()
endmacro()

# xelo_add_fuzz(NAME name SOURCES ... LIBS ... SEEDS dir [RUNS n])
# A fuzz target defines LLVMFuzzerTestOneInput. With XELO_FUZZ and clang it
# links libFuzzer (every library of that build is instrumented for coverage
# too, see below; scripts/fuzz.sh builds and runs a target); otherwise it
# links a small driver that replays the seeds and a bounded number of
# deterministic mutations of them, registered as a CTest test with the
# label "fuzz".
if(XELO_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  # coverage feedback from the code under test, not only from the harness
  add_compile_options(-fsanitize=fuzzer-no-link)
  set(XELO_LIBFUZZER ON)
elseif(XELO_FUZZ)
  message(WARNING "XELO_FUZZ needs clang (CXX=clang++); the fuzz targets replay their seeds only")
endif()

function(xelo_add_fuzz)
  cmake_parse_arguments(F "" "NAME;SEEDS;RUNS" "SOURCES;LIBS" ${ARGN})
  if(NOT F_RUNS)
    set(F_RUNS 2000)
  endif()
  add_executable(${F_NAME} ${F_SOURCES})
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  # every target, for the test of their limits and large seeds
  set_property(GLOBAL APPEND PROPERTY XELO_FUZZ_TARGETS ${F_NAME})
  # FuzzScratch.h: the private scratch folder of a target
  target_include_directories(${F_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests/fuzz)
  if(XELO_LIBFUZZER)
    target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
    # the seed directory of each target, for scripts/fuzz.sh
    file(WRITE ${CMAKE_BINARY_DIR}/fuzz/${F_NAME}.seeds "${F_SEEDS}\n")
  else()
    target_sources(${F_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests/fuzz/FuzzDriver.cpp)
    add_test(NAME ${F_NAME} COMMAND ${F_NAME} ${F_SEEDS} ${F_RUNS})
    set_tests_properties(${F_NAME} PROPERTIES LABELS "fuzz" TIMEOUT 600)
  endif()
endfunction()
