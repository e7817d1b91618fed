# Helpers shared by every folder's CMakeLists.txt.
#
# folivo_library(<target> [NO_UNITY] [DEPS <public libs>...]
#                [PRIVATE_DEPS <libs>...] [TEST_DEPS <libs>...])
#
# One static library per folder: every .cpp below the folder except
# *_test.cpp, *_fuzz.cpp, *_bench.cpp and *_main.cpp (program entry points).
# The *_test.cpp files beside the sources become one test program,
# <target>_tests, run by CTest: one entry per test in the build folder (for
# `ctest -R`), one entry per program in its programs/ folder (see
# folivo_program_tests). With FOLIVO_FUZZ, each *_fuzz.cpp becomes a
# libFuzzer harness, fuzz_<name>, in the build's fuzz/ folder.
#
# Unity builds (FOLIVO_UNITY, on by default): the library's sources, and
# its tests, are compiled a few files to a translation unit, so the headers
# they share are parsed once per batch rather than once per file. Code must
# be unity-safe: names local to a file (anonymous namespace or static) are
# distinct across the library and across its tests, and a .cpp leaves no
# macro defined and no using-directive at namespace scope behind for the
# file after it. NO_UNITY compiles one library and its tests file by file.
function(folivo_library target)
  cmake_parse_arguments(ARG "NO_UNITY" "" "DEPS;PRIVATE_DEPS;TEST_DEPS" ${ARGN})
  set(unity ${FOLIVO_UNITY})
  if(ARG_NO_UNITY)
    set(unity OFF)
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "_(test|fuzz|bench|main)\\.cpp$")
  folivo_drop_nested_libraries(sources)
  if(sources)
    folivo_unity_sources(sources ${target} ${unity} ${FOLIVO_UNITY_BATCH} ${sources})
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
    folivo_drop_nested_libraries(tests)
    if(tests)
      folivo_unity_sources(tests ${target}_tests ${unity} ${FOLIVO_UNITY_TEST_BATCH} ${tests})
      add_executable(${target}_tests ${tests})
      # GCC before 13 at -O3 warns falsely through inlined std::vector copies
      # in test case tables (maybe-uninitialized, stringop-overflow and
      # -overread on aggregates holding vectors): in test programs those stay
      # warnings under -Werror; the libraries keep every warning an error.
      if(FOLIVO_WERROR AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND
         CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
        target_compile_options(${target}_tests PRIVATE -Wno-error=maybe-uninitialized
                               -Wno-error=stringop-overflow -Wno-error=stringop-overread)
      endif()
      # Under the sanitizers the test programs' own code is compiled at -O0:
      # about half the compile time of -O1 (their objects are two thirds of
      # that build); the code under test keeps -O1 and every check, and the
      # release build runs every test program on the code at -O3. At -O0 the undefined
      # behaviour checks of null and misaligned pointers come at every
      # pointer use and cost some 40 % of a test object's compile time; in a
      # test's own code a null pointer still ends the test with its signal,
      # so those two are left to the code under test.
      if(FOLIVO_SANITIZE)
        target_compile_options(${target}_tests PRIVATE -O0 -fno-sanitize=null,alignment)
      # The release build compiles the test programs' own code at -O1, a
      # third cheaper than -O3 and still with the warnings that need the
      # optimiser's analyses; what its run checks, the code under test, is
      # at -O3.
      elseif(CMAKE_BUILD_TYPE STREQUAL "Release")
        target_compile_options(${target}_tests PRIVATE -O1)
      endif()
      target_link_libraries(${target}_tests PRIVATE ${target} ${ARG_TEST_DEPS}
                            folivo_testing GTest::gmock GTest::gtest_main)
      gtest_discover_tests(${target}_tests DISCOVERY_MODE PRE_TEST
                           DISCOVERY_TIMEOUT 60
                           WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
      set_property(GLOBAL APPEND PROPERTY FOLIVO_TEST_PROGRAMS ${target}_tests)
    endif()
  endif()

  if(FOLIVO_FUZZ)
    file(GLOB_RECURSE harnesses CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_fuzz.cpp)
    folivo_drop_nested_libraries(harnesses)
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

# folivo_drop_nested_libraries(<list-var>)
#
# Removes from the list the files below a sub-folder that has its own
# CMakeLists.txt: such a folder is a library of its own (platform/image
# inside platform, pods/image-cleaning/shims inside pods/image-cleaning),
# not part of the folder around it.
function(folivo_drop_nested_libraries var)
  file(GLOB_RECURSE lists CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  set(kept)
  foreach(file IN LISTS ${var})
    set(nested OFF)
    foreach(list_file IN LISTS lists)
      get_filename_component(dir ${list_file} DIRECTORY)
      string(FIND "${file}" "${dir}/" at)
      if(at EQUAL 0)
        set(nested ON)
      endif()
    endforeach()
    if(NOT nested)
      list(APPEND kept ${file})
    endif()
  endforeach()
  set(${var} ${kept} PARENT_SCOPE)
endfunction()

# folivo_unity_sources(<out-var> <name> <unity> <batch> <sources>...)
#
# With <unity> on, sets <out-var> to unity files in the build folder, each
# including a batch of the sources by their path below the project (the
# project folder is on every target's include path), so the unity files of
# two clones in different folders read alike and ccache serves one from the
# other. Past half of <batch> files, a batch ends after a file
# whose name hashes to 0 modulo half of it, or at twice <batch>
# files: adding or removing a file changes its own batch and seldom the
# next, not every batch after it. Otherwise <out-var> is the sources as
# given.
function(folivo_unity_sources out name unity batch)
  set(sources ${ARGN})
  list(LENGTH sources count)
  if(NOT unity OR count LESS 2)
    set(${out} ${sources} PARENT_SCOPE)
    return()
  endif()
  set(units)
  set(text "")
  set(in_batch 0)
  math(EXPR last "${count} - 1")
  math(EXPR half "(${batch} + 1) / 2")
  math(EXPR limit "2 * ${batch}")
  foreach(i RANGE ${last})
    list(GET sources ${i} source)
    file(RELATIVE_PATH path ${PROJECT_SOURCE_DIR} ${source})
    string(APPEND text "#include \"${path}\"\n")
    math(EXPR in_batch "${in_batch} + 1")
    string(MD5 hash ${path})
    string(SUBSTRING ${hash} 0 6 hash)
    math(EXPR cut "0x${hash} % ${half}")
    if((cut EQUAL 0 AND NOT in_batch LESS half) OR in_batch EQUAL limit OR i EQUAL last)
      list(LENGTH units index)
      set(unit ${CMAKE_CURRENT_BINARY_DIR}/${name}_unity_${index}.cpp)
      # Written only when changed, so a reconfigure rebuilds nothing.
      set(old "")
      if(EXISTS ${unit})
        file(READ ${unit} old)
      endif()
      set(text "// Generated by folivo_unity_sources: one translation unit of ${name}.\n${text}")
      if(NOT old STREQUAL text)
        file(WRITE ${unit} "${text}")
      endif()
      list(APPEND units ${unit})
      set(text "")
      set(in_batch 0)
    endif()
  endforeach()
  set(${out} ${units} PARENT_SCOPE)
endfunction()

# folivo_program_tests()
#
# Called once, after every folder: writes the build's programs/ folder, a
# CTest folder with one entry per test program, run whole. `make test` runs
# that one. Under the sanitizers a process costs some 0.3 CPU seconds
# before its first test (shadow memory, the leak check at exit): over a
# thousand single-test processes cost more than the tests themselves. A
# program's failing tests are named in its output (--gtest_brief=1 prints
# only those).
#
# A program given shards (folivo_test_shards) runs as that many entries
# instead, <program>_<k>_of_<n>, each a process (and so an X server) of its
# own running every n-th of its tests (GoogleTest's sharding); they start
# before the other programs, so that on few cores a long window program is
# not the last to begin. A window shard keeps about a third of a core busy
# under the sanitizers and a tenth at -O3 (its X server, the app and the
# web engine's processes together; the rest is waiting for windows to
# draw), so the cores idle while only shards run. Every other entry takes
# one processor slot of CTest's resource spec ("cpus", RESOURCE_GROUPS), a
# window entry none: `make release-test` gives the spec one slot a core
# and runs the window entries beside the programs. `make test` gives no
# spec, so there every entry takes one of `ctest -j`'s slots: under the
# sanitizers, shards run beside the programs without slots of their own
# (tried: sixteen entries at once on four cores) met a load their waits did
# not outlast, and failed.
function(folivo_program_tests)
  get_property(programs GLOBAL PROPERTY FOLIVO_TEST_PROGRAMS)
  set(text "# Generated by folivo_program_tests: every test program, run whole.\n")
  foreach(program IN LISTS programs)
    get_property(shards GLOBAL PROPERTY FOLIVO_TEST_SHARDS_${program})
    if(NOT shards)
      get_property(early GLOBAL PROPERTY FOLIVO_TEST_EARLY_${program})
      set(cost "")
      if(early)
        set(cost " COST 500")
      endif()
      string(APPEND text
        "add_test([=[${program}]=] \"$<TARGET_FILE:${program}>\" --gtest_brief=1)\n"
        "set_tests_properties([=[${program}]=] PROPERTIES"
        " WORKING_DIRECTORY \"${PROJECT_SOURCE_DIR}\" TIMEOUT 3600 RESOURCE_GROUPS cpus:1${cost})\n")
      continue()
    endif()
    math(EXPR last "${shards} - 1")
    foreach(index RANGE ${last})
      math(EXPR k "${index} + 1")
      set(name ${program}_${k}_of_${shards})
      string(APPEND text
        "add_test([=[${name}]=] \"$<TARGET_FILE:${program}>\" --gtest_brief=1)\n"
        "set_tests_properties([=[${name}]=] PROPERTIES"
        " WORKING_DIRECTORY \"${PROJECT_SOURCE_DIR}\" TIMEOUT 3600 COST 1000"
        " ENVIRONMENT \"GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index}\")\n")
    endforeach()
  endforeach()
  get_property(checks GLOBAL PROPERTY FOLIVO_PROGRAM_CHECKS)
  string(APPEND text "${checks}")
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/programs/CTestTestfile.cmake CONTENT "${text}")
endfunction()

# folivo_test_shards(<program> <count>)
#
# The programs/ folder runs <program> as <count> entries side by side (see
# folivo_program_tests): for a long window program, whose tests mostly
# wait on the window rather than use a core.
function(folivo_test_shards program count)
  set_property(GLOBAL PROPERTY FOLIVO_TEST_SHARDS_${program} ${count})
endfunction()

# folivo_test_starts_early(<program>)
#
# The programs/ folder starts <program> right after the window shards,
# before the short programs: a clean clone's run has no timings of an
# earlier one for CTest to order by, and a program of minutes started last
# would run on alone while the other cores idle.
function(folivo_test_starts_early program)
  set_property(GLOBAL PROPERTY FOLIVO_TEST_EARLY_${program} ON)
endfunction()

# folivo_program_check(<name> [WINDOW] <command>...)
#
# A check that is a command rather than a test program (a script over the
# built programs, generator expressions allowed): a CTest entry in the build
# folder and one in its programs/ folder, so `make test` runs it too. Run
# from the project folder, bounded as a test program is (a window check
# takes minutes on a loaded machine).
function(folivo_program_check name)
  set(cost " RESOURCE_GROUPS cpus:1")
  if(ARGV1 STREQUAL "WINDOW")
    # A window check starts among the window program's shards, before the
    # short programs, and like them takes no processor slot.
    set(cost " COST 1000")
    list(REMOVE_AT ARGN 0)
  endif()
  add_test(NAME ${name} COMMAND ${ARGN} WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
  list(JOIN ARGN "]=] [=[" command)
  string(CONCAT text "add_test([=[${name}]=] [=[${command}]=])\n"
    "set_tests_properties([=[${name}]=] PROPERTIES"
    " WORKING_DIRECTORY \"${PROJECT_SOURCE_DIR}\" TIMEOUT 3600${cost})\n")
  set_property(GLOBAL APPEND_STRING PROPERTY FOLIVO_PROGRAM_CHECKS "${text}")
endfunction()

# folivo_runtime_library(<target> <imported library>)
#
# <target> opens the library at run time, by its SONAME, on first use
# (platform/shared_library.h): it takes only the library's include
# directories, and the programs linking <target> do not map the library at
# start. In the sanitizer builds every such program links it at start all
# the same: LeakSanitizer's scan of the thread-local storage of a library
# loaded later crashes its tracer at exit. There FOLIVO_LINKED_AT_START is
# defined, and <target> refers to one of the library's functions, so that
# the library is needed even by a program linked with --as-needed. (The
# loader then finds the library loaded, and its tests still see the
# missing-library path.)
function(folivo_runtime_library target library)
  get_target_property(includes ${library} INTERFACE_INCLUDE_DIRECTORIES)
  target_include_directories(${target} SYSTEM PUBLIC ${includes})
  if(FOLIVO_SANITIZE OR FOLIVO_FUZZ OR FOLIVO_TSAN)
    target_link_libraries(${target} PUBLIC ${library})
    target_compile_definitions(${target} PRIVATE FOLIVO_LINKED_AT_START)
  endif()
endfunction()
