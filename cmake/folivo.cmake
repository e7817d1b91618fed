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
# instead, each a process (and so an X server) of its own running a part
# of its tests; they start before the other programs, so that on few cores
# a long window program is not the last to begin. A window entry keeps
# about a third of a core busy under the sanitizers and a tenth at -O3
# (its X server, the app and the web engine's processes together; the
# rest is waiting for windows to draw). CTest's resource spec (the
# Makefile's) gives each core FOLIVO_WINDOW_SHARE processor slots ("cpus",
# RESOURCE_GROUPS): a window entry takes one, every other entry
# FOLIVO_WINDOW_SHARE, so that whatever mix runs at once the cores carry
# it. (Run beside the programs with no slot of their own, sixteen entries
# at once on four cores met a load their waits did not outlast; given one
# of `ctest -j`'s slots each, they left the cores mostly idle.)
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
        " WORKING_DIRECTORY \"${PROJECT_SOURCE_DIR}\" TIMEOUT 3600 RESOURCE_GROUPS cpus:${FOLIVO_WINDOW_SHARE}${cost})\n")
      continue()
    endif()
    # The tests of every group named ONLY, which the group without ONLY
    # leaves to them.
    get_property(groups GLOBAL PROPERTY FOLIVO_TEST_SHARD_GROUPS_${program})
    set(claimed)
    foreach(group IN LISTS groups)
      get_property(only GLOBAL PROPERTY FOLIVO_SHARD_ONLY_${group})
      if(only)
        list(APPEND claimed "${only}")
      endif()
    endforeach()
    list(JOIN claimed ":" claimed)
    foreach(group IN LISTS groups)
      get_property(count GLOBAL PROPERTY FOLIVO_SHARD_COUNT_${group})
      get_property(times GLOBAL PROPERTY FOLIVO_SHARD_TIMES_${group})
      get_property(only GLOBAL PROPERTY FOLIVO_SHARD_ONLY_${group})
      get_property(env GLOBAL PROPERTY FOLIVO_SHARD_ENV_${group})
      set(filters)
      if(times)
        set(only_regex "")
        set(other_regex "")
        if(only)
          folivo_gtest_filter_regex(only_regex "${only}")
        elseif(claimed)
          folivo_gtest_filter_regex(other_regex "${claimed}")
        endif()
        folivo_balanced_shards(filters ${times} ${count} "${only_regex}" "${other_regex}")
        list(LENGTH filters count)
      endif()
      math(EXPR last "${count} - 1")
      foreach(index RANGE ${last})
        math(EXPR k "${index} + 1")
        set(name ${group}_${k}_of_${count})
        set(environment "${env}")
        set(filter "${only}")
        if(times)
          list(GET filters ${index} filter)
          # The rest: the group's tests but those the other entries run
          # (and, for the group without ONLY, those the others' ONLY name).
          if(filter MATCHES "^REST:(.*)$")
            set(excluded "${CMAKE_MATCH_1}")
            if(NOT only AND claimed)
              list(APPEND excluded "${claimed}")
              list(JOIN excluded ":" excluded)
            endif()
            set(filter "${only}")
            if(NOT filter)
              set(filter "*")
            endif()
            if(excluded)
              string(APPEND filter "-${excluded}")
            endif()
          endif()
        else()
          list(APPEND environment "GTEST_TOTAL_SHARDS=${count}" "GTEST_SHARD_INDEX=${index}")
        endif()
        set(arguments "--gtest_brief=1")
        if(filter)
          string(APPEND arguments " [=[--gtest_filter=${filter}]=]")
        endif()
        string(APPEND text
          "add_test([=[${name}]=] \"$<TARGET_FILE:${program}>\" ${arguments})\n"
          "set_tests_properties([=[${name}]=] PROPERTIES"
          " WORKING_DIRECTORY \"${PROJECT_SOURCE_DIR}\" TIMEOUT 3600 COST 1000 RESOURCE_GROUPS cpus:1")
        if(environment)
          list(JOIN environment ";" environment)
          string(APPEND text " ENVIRONMENT \"${environment}\"")
        endif()
        string(APPEND text ")\n")
      endforeach()
    endforeach()
  endforeach()
  get_property(checks GLOBAL PROPERTY FOLIVO_PROGRAM_CHECKS)
  string(APPEND text "${checks}")
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/programs/CTestTestfile.cmake CONTENT "${text}")
endfunction()

# folivo_test_shards(<program> <count> [TIMES <file>] [NAME <entry>]
#                    [ONLY <filter>] [ENV <VAR=VALUE>...])
#
# The programs/ folder runs <program>'s tests (those ONLY names, a
# GoogleTest filter's positive part; all others by default) as <count>
# entries side by side (see folivo_program_tests), <entry>_<k>_of_<count>
# (<entry> is <program> unless named), each a process (and so an X server)
# of its own with ENV set: for a long window program, whose tests mostly
# wait on the window rather than use a core. Without TIMES, GoogleTest's
# shards (every count-th test); with them, the tests are dealt out by the
# times measured of each (TIMES: a line "Suite.Name<TAB>seconds" a test,
# "#" lines aside), longest first, each to the entry with the least time
# so far, so that the entries end together: every entry but the one with
# the least time runs its tests by name, and that one every test the
# others do not (one the file does not name yet, too).
function(folivo_test_shards program count)
  cmake_parse_arguments(ARG "" "TIMES;NAME;ONLY" "ENV" ${ARGN})
  if(NOT ARG_NAME)
    set(ARG_NAME ${program})
  endif()
  set_property(GLOBAL APPEND PROPERTY FOLIVO_TEST_SHARD_GROUPS_${program} ${ARG_NAME})
  set_property(GLOBAL PROPERTY FOLIVO_TEST_SHARDS_${program} ON)
  set_property(GLOBAL PROPERTY FOLIVO_SHARD_COUNT_${ARG_NAME} ${count})
  set_property(GLOBAL PROPERTY FOLIVO_SHARD_TIMES_${ARG_NAME} "${ARG_TIMES}")
  set_property(GLOBAL PROPERTY FOLIVO_SHARD_ONLY_${ARG_NAME} "${ARG_ONLY}")
  set_property(GLOBAL PROPERTY FOLIVO_SHARD_ENV_${ARG_NAME} "${ARG_ENV}")
  if(ARG_TIMES)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ARG_TIMES})
  endif()
endfunction()

# folivo_gtest_filter_regex(<out> <filter>): the regular expression a
# GoogleTest filter's positive patterns ("A.*:B.C", * and ? wild) make,
# matching a whole test name.
function(folivo_gtest_filter_regex out filter)
  string(REPLACE ":" ";" patterns "${filter}")
  set(alternatives)
  foreach(pattern IN LISTS patterns)
    string(REGEX REPLACE "([][.+^$(){}|\\\\])" "\\\\\\1" pattern "${pattern}")
    string(REPLACE "*" ".*" pattern "${pattern}")
    string(REPLACE "?" "." pattern "${pattern}")
    list(APPEND alternatives "${pattern}")
  endforeach()
  list(JOIN alternatives "|" joined)
  set(${out} "^(${joined})$" PARENT_SCOPE)
endfunction()

# folivo_balanced_shards(<out> <times file> <count> <only regex> <other regex>)
#
# The GoogleTest filters of <count> entries that end together (see
# folivo_test_shards): the tests of the times file matching <only regex>
# (any, when empty) and not <other regex> (none, when empty), dealt out
# longest first, each to the entry with the least time so far. The last
# filter is the entry with the least time: every test but the others'.
function(folivo_balanced_shards out file count only other)
  file(STRINGS ${file} lines REGEX "^[^#].*\t")
  set(timed)
  foreach(line IN LISTS lines)
    string(REGEX MATCH "^([^\t]+)\t+([0-9]+)(\\.([0-9]))?" matched "${line}")
    if(NOT matched)
      continue()
    endif()
    set(name "${CMAKE_MATCH_1}")
    # Tenths of a second, zero-padded: sorted as text, longest first.
    set(tenths "${CMAKE_MATCH_2}0")
    if(NOT "${CMAKE_MATCH_4}" STREQUAL "")
      set(tenths "${CMAKE_MATCH_2}${CMAKE_MATCH_4}")
    endif()
    if((only AND NOT name MATCHES "${only}") OR (other AND name MATCHES "${other}"))
      continue()
    endif()
    math(EXPR tenths "${tenths}")
    string(LENGTH "${tenths}" digits)
    math(EXPR pad "10 - ${digits}")
    string(REPEAT "0" ${pad} zeros)
    list(APPEND timed "${zeros}${tenths} ${name}")
  endforeach()
  list(SORT timed ORDER DESCENDING)
  math(EXPR last "${count} - 1")
  foreach(bin RANGE ${last})
    set(load_${bin} 0)
    set(tests_${bin})
  endforeach()
  foreach(entry IN LISTS timed)
    string(REGEX MATCH "^0*([0-9]+) (.*)$" matched "${entry}")
    set(least 0)
    foreach(bin RANGE ${last})
      if(load_${bin} LESS load_${least})
        set(least ${bin})
      endif()
    endforeach()
    math(EXPR load_${least} "${load_${least}} + ${CMAKE_MATCH_1}")
    list(APPEND tests_${least} "${CMAKE_MATCH_2}")
  endforeach()
  # The entry with the least time takes what no other names.
  set(rest 0)
  foreach(bin RANGE ${last})
    if(load_${bin} LESS load_${rest})
      set(rest ${bin})
    endif()
  endforeach()
  set(filters)
  set(named)
  foreach(bin RANGE ${last})
    if(NOT bin EQUAL rest AND tests_${bin})
      list(JOIN tests_${bin} ":" joined)
      list(APPEND filters "${joined}")
      list(APPEND named ${tests_${bin}})
    endif()
  endforeach()
  list(JOIN named ":" others)
  list(APPEND filters "REST:${others}")
  set(${out} "${filters}" PARENT_SCOPE)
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
  set(cost " RESOURCE_GROUPS cpus:${FOLIVO_WINDOW_SHARE}")
  if(ARGV1 STREQUAL "WINDOW")
    # A window check starts among the window program's shards, before the
    # short programs, and like them takes a core's share of a window entry.
    set(cost " COST 1000 RESOURCE_GROUPS cpus:1")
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
