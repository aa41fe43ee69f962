# Shared build helpers. Every component directory (src/<component>/,
# tests/<component>/, bench/) has its own CMakeLists.txt and is found here, so
# adding a component never touches a central list.

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

# libev ships no pkg-config file on Debian.
find_path(LIBEV_INCLUDE_DIR ev.h REQUIRED)
find_library(LIBEV_LIBRARY ev REQUIRED)
if(NOT TARGET libev::libev)
  add_library(libev::libev UNKNOWN IMPORTED)
  set_target_properties(libev::libev PROPERTIES
    IMPORTED_LOCATION ${LIBEV_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${LIBEV_INCLUDE_DIR})
endif()

pkg_check_modules(FASTJSON REQUIRED IMPORTED_TARGET libfastjson)

# Adds every directory below ROOT that holds a CMakeLists.txt, shallowest first.
function(kestrom_add_components root)
  file(GLOB_RECURSE lists CONFIGURE_DEPENDS
       RELATIVE ${CMAKE_SOURCE_DIR}/${root} ${CMAKE_SOURCE_DIR}/${root}/*/CMakeLists.txt)
  list(SORT lists)
  foreach(list ${lists})
    get_filename_component(dir ${list} DIRECTORY)
    add_subdirectory(${root}/${dir} ${CMAKE_BINARY_DIR}/${root}/${dir})
  endforeach()
endfunction()

# kestrom_library(<name> [SOURCES ...] [DEPENDS ...]) builds the static library of
# one component; <name> is its directory path below src/ with "/" as "_". A
# component without sources (only headers so far) is an INTERFACE library: linking
# it gives its include path and its dependencies, and it can gain sources later
# without its users changing.
function(kestrom_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  if(ARG_SOURCES)
    add_library(${name} STATIC ${ARG_SOURCES})
    set(scope PUBLIC)
  else()
    add_library(${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${name} ${scope} ${CMAKE_SOURCE_DIR}/src)
  if(ARG_DEPENDS)
    target_link_libraries(${name} ${scope} ${ARG_DEPENDS})
  endif()
endfunction()

# kestrom_test(<name> SOURCES ... [DEPENDS ...] [SERVERS]) builds one GoogleTest
# binary and registers its tests with CTest, one entry per test. A binary whose
# global environment starts outside servers says SERVERS: it becomes a single
# CTest entry, so the servers start once per binary and not once per test.
# LOCK <name> serialises it with the other binaries that use the same fixed
# loopback addresses (the DNS test servers on 127.0.0.5x:53 take "dns-loopback-53").
function(kestrom_test name)
  cmake_parse_arguments(ARG "SERVERS" "LOCK" "SOURCES;DEPENDS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    KESTROM_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    KESTROM_VECTORS_DIR="${CMAKE_SOURCE_DIR}/../shared/vectors")
  if(ARG_SERVERS)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES TIMEOUT 900)
    if(ARG_LOCK)
      set_tests_properties(${name} PROPERTIES RESOURCE_LOCK ${ARG_LOCK})
    endif()
  elseif(ARG_LOCK)
    # every test of the binary takes the lock: they listen on the same fixed addresses
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 RESOURCE_LOCK ${ARG_LOCK})
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
  endif()
endfunction()

# kestrom_bench(<name> SOURCES ... [DEPENDS ...]) builds one Google Benchmark binary.
function(kestrom_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} benchmark::benchmark Threads::Threads)
  # All benchmarks side by side, where scripts/bench finds them.
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# kestrom_fuzz(<name> SOURCES ... [DEPENDS ...] [CORPUS <dir or file>...] [TESTS_INCLUDES] [TIMEOUT <seconds>]
#              [SERVERS] [LOCK <name>]) builds one fuzz target from the sources that hold its
# LLVMFuzzerTestOneInput (and LLVMFuzzerInitialize, when it has one). With KESTROM_FUZZ (clang) it links
# libFuzzer's main into <name>. With KESTROM_TESTS the same sources and fuzz/replay.cpp's main make <name>_replay,
# and the CTest entry <name>_corpus runs every file below the CORPUS directories (relative to the target's source
# directory) through it, each within TIMEOUT seconds (10 by default). TESTS_INCLUDES gives the sources tests/ on
# their include path (the fixtures); SERVERS and LOCK are as for kestrom_test (a target that starts servers or
# needs root is one such binary).
function(kestrom_fuzz name)
  cmake_parse_arguments(ARG "TESTS_INCLUDES;SERVERS" "TIMEOUT;LOCK" "SOURCES;DEPENDS;CORPUS" ${ARGN})
  set(programs)
  if(KESTROM_FUZZ)
    add_executable(${name} ${ARG_SOURCES})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    list(APPEND programs ${name})
  endif()
  if(KESTROM_TESTS)
    if(NOT TARGET kestrom_fuzz_replay)
      add_library(kestrom_fuzz_replay OBJECT ${CMAKE_SOURCE_DIR}/fuzz/replay.cpp)
    endif()
    add_executable(${name}_replay ${ARG_SOURCES} $<TARGET_OBJECTS:kestrom_fuzz_replay>)
    list(APPEND programs ${name}_replay)
    if(NOT ARG_CORPUS)
      message(FATAL_ERROR "kestrom_fuzz(${name}) names no CORPUS to replay")
    endif()
    set(corpora)
    foreach(corpus ${ARG_CORPUS})
      get_filename_component(corpus ${corpus} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
      list(APPEND corpora ${corpus})
    endforeach()
    if(NOT ARG_TIMEOUT)
      set(ARG_TIMEOUT 10)
    endif()
    add_test(NAME ${name}_corpus COMMAND ${name}_replay --timeout=${ARG_TIMEOUT} ${corpora})
    if(ARG_SERVERS)
      set_tests_properties(${name}_corpus PROPERTIES TIMEOUT 900)
    else()
      set_tests_properties(${name}_corpus PROPERTIES TIMEOUT 300)
    endif()
    if(ARG_LOCK)
      set_tests_properties(${name}_corpus PROPERTIES RESOURCE_LOCK ${ARG_LOCK})
    endif()
  endif()
  foreach(program ${programs})
    target_link_libraries(${program} PRIVATE ${ARG_DEPENDS})
    if(ARG_TESTS_INCLUDES)
      target_include_directories(${program} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    endif()
  endforeach()
endfunction()
