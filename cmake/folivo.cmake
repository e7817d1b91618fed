# Helpers shared by every folder's CMakeLists.txt.
#
# folivo_library(<target> [DEPS <public libs>...] [PRIVATE_DEPS <libs>...]
#                [TEST_DEPS <libs>...])
#
# One static library per folder: every .cpp below the folder except
# *_test.cpp, *_fuzz.cpp, *_bench.cpp and *_main.cpp (program entry points).
# The *_test.cpp files beside the sources become one test program,
# <target>_tests, run by CTest. With FOLIVO_FUZZ, each *_fuzz.cpp becomes a
# libFuzzer harness, fuzz_<name>, in the build's fuzz/ folder.
function(folivo_library target)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS;TEST_DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "_(test|fuzz|bench|main)\\.cpp$")
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  else()
    # A folder of headers only.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()

  if(FOLIVO_TESTS)
    file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
    if(tests)
      add_executable(${target}_tests ${tests})
      target_link_libraries(${target}_tests PRIVATE ${target} ${ARG_TEST_DEPS}
                            folivo_testing GTest::gmock GTest::gtest_main)
      gtest_discover_tests(${target}_tests DISCOVERY_MODE PRE_TEST
                           DISCOVERY_TIMEOUT 60
                           WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
    endif()
  endif()

  if(FOLIVO_FUZZ)
    file(GLOB_RECURSE harnesses CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_fuzz.cpp)
    foreach(harness IN LISTS harnesses)
      get_filename_component(name ${harness} NAME_WE)
      string(REGEX REPLACE "_fuzz$" "" name ${name})
      add_executable(fuzz_${name} ${harness})
      target_link_libraries(fuzz_${name} PRIVATE ${target} ${ARG_TEST_DEPS})
      target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
      set_target_properties(fuzz_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)
    endforeach()
  endif()
endfunction()
