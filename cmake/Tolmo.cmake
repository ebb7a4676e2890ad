# Shared build settings and helpers for the code, test and benchmark folders.

set(TOLMO_WARNINGS -Wall -Wextra)
if(TOLMO_WERROR)
  list(APPEND TOLMO_WARNINGS -Werror)
endif()

if(TOLMO_SANITIZE)
  set(TOLMO_SAN_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${TOLMO_SAN_FLAGS})
  add_link_options(${TOLMO_SAN_FLAGS})
  # Optimise a little: the readers' tests decode whole maps.
  set(CMAKE_C_FLAGS_DEBUG "-g -O1")
  set(CMAKE_CXX_FLAGS_DEBUG "-g -O1")
endif()

# Folders whose library exists (their CMakeLists.txt is present).
function(tolmo_existing_libs out)
  set(libs)
  foreach(dir IN LISTS ARGN)
    if(EXISTS ${CMAKE_SOURCE_DIR}/${dir}/CMakeLists.txt)
      list(APPEND libs tolmo_${dir})
    endif()
  endforeach()
  set(${out} ${libs} PARENT_SCOPE)
endfunction()

# tolmo_library(<folder> [DEPS folder...] [LIBS target...])
# One static library per code folder, built from every .cpp file below it.
function(tolmo_library name)
  cmake_parse_arguments(A "" "" "DEPS;LIBS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(tolmo_${name} STATIC ${srcs})
  target_include_directories(tolmo_${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_compile_options(tolmo_${name} PRIVATE ${TOLMO_WARNINGS})
  tolmo_existing_libs(deps ${A_DEPS})
  target_link_libraries(tolmo_${name} PUBLIC ${deps} ${A_LIBS})
endfunction()

# tolmo_tests(<folder> [DEPS folder...] [LIBS target...])
# One GoogleTest program per tests folder, registered with CTest.
function(tolmo_tests name)
  cmake_parse_arguments(A "" "" "DEPS;LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(tests_${name} ${srcs})
  target_compile_options(tests_${name} PRIVATE ${TOLMO_WARNINGS})
  tolmo_existing_libs(deps ${name} ${A_DEPS})
  target_link_libraries(tests_${name} PRIVATE ${deps} ${A_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(tests_${name} PRIVATE
    TOLMO_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    TOLMO_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data"
    TOLMO_SHARED_TESTDATA="${CMAKE_SOURCE_DIR}/../shared/testdata"
    TOLMO_BUILD_DIR="${CMAKE_BINARY_DIR}"
    TOLMO_FIXTURE_DIR="${CMAKE_BINARY_DIR}/fixtures")
  # The test environment goes through env(1): a list-valued ENVIRONMENT property does not
  # survive gtest_discover_tests (only its first entry would be set).
  set_target_properties(tests_${name} PROPERTIES CROSSCOMPILING_EMULATOR "env;${TOLMO_TEST_ENV}")
  gtest_discover_tests(tests_${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60)
endfunction()

# tolmo_bench(<name> [DEPS folder...] [LIBS target...]) from bench/<name>.cpp
function(tolmo_bench name)
  cmake_parse_arguments(A "" "" "DEPS;LIBS" ${ARGN})
  add_executable(bench_${name} ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
  target_compile_options(bench_${name} PRIVATE ${TOLMO_WARNINGS})
  tolmo_existing_libs(deps ${A_DEPS})
  target_link_libraries(bench_${name} PRIVATE ${deps} ${A_LIBS} benchmark::benchmark)
  target_compile_definitions(bench_${name} PRIVATE
    TOLMO_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    TOLMO_BUILD_DIR="${CMAKE_BINARY_DIR}"
    TOLMO_FIXTURE_DIR="${CMAKE_BINARY_DIR}/fixtures")
endfunction()
