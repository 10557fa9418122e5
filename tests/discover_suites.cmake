# Writes OUT, the CTest list of the test program PROGRAM: one test per test suite, named
# PREFIX<suite>.* and run as one process, with TIMEOUT for each of its tests (the program
# ends on a test that runs past it; the suite's own limit is TIMEOUT for each test); the suites in
# EXCLUDE (a list joined by ":") are left to their own one-process-a-test list.
# With PROCESSES "program" the suites run instead in one process, PREFIX"whole", in the
# program's order; with "shuffled", in an order shuffled by SEED (the same at every run).
# cmake -DPROGRAM=... -DOUT=... -DPREFIX=... -DTIMEOUT=... [-DEXCLUDE=a:b] -DWORKING_DIRECTORY=...
#       [-DPROCESSES=suite|program|shuffled -DSEED=N] -P discover_suites.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${PROGRAM} --gtest_list_tests OUTPUT_VARIABLE _out ERROR_VARIABLE _err
                RESULT_VARIABLE _status TIMEOUT 60)
if(NOT _status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${_status}):\n${_out}${_err}")
endif()
string(REPLACE ":" ";" _excluded "${EXCLUDE}")
string(REPLACE "\n" ";" _lines "${_out}")
set(_suites)
foreach(_line IN LISTS _lines)
  if(_line MATCHES "^([^ .#]+)\\.")
    set(_suite ${CMAKE_MATCH_1})
    if(NOT _suite IN_LIST _excluded)
      list(APPEND _suites ${_suite})
      set(_count_${_suite} 0)
    endif()
  elseif(_line MATCHES "^  [^ ]" AND DEFINED _count_${_suite})
    math(EXPR _count_${_suite} "${_count_${_suite}} + 1")
  endif()
endforeach()
set(_text "")
if(PROCESSES STREQUAL "program" OR PROCESSES STREQUAL "shuffled")
  set(_count 0)
  foreach(_suite IN LISTS _suites)
    math(EXPR _count "${_count} + ${_count_${_suite}}")
  endforeach()
  if(_count EQUAL 0)
    file(WRITE ${OUT} "")
    return()
  endif()
  set(_filter "*")
  if(_excluded)
    list(TRANSFORM _excluded APPEND ".*" OUTPUT_VARIABLE _negative)
    list(JOIN _negative ":" _negative)
    set(_filter "-${_negative}")
  endif()
  set(_order "")
  if(PROCESSES STREQUAL "shuffled")
    set(_order " [==[--gtest_shuffle]==] [==[--gtest_random_seed=${SEED}]==]")
  endif()
  math(EXPR _timeout "${TIMEOUT} * ${_count}")
  # A process for a whole program is among the longest of the run: the larger ones start with
  # the tests that play the game (cost 1000 to 2000), not after them.
  math(EXPR _cost "10 * ${_count}")
  set(_name ${PREFIX}whole)
  file(WRITE ${OUT} "add_test([==[${_name}]==] [==[${PROGRAM}]==] [==[--gtest_filter=${_filter}]==]${_order} [==[--gear_test_time_limit=${TIMEOUT}]==])\n"
       "set_tests_properties([==[${_name}]==] PROPERTIES TIMEOUT ${_timeout} COST ${_cost} WORKING_DIRECTORY [==[${WORKING_DIRECTORY}]==] LABELS whole)\n")
  return()
endif()
foreach(_suite IN LISTS _suites)
  math(EXPR _timeout "${TIMEOUT} * ${_count_${_suite}}")
  set(_name ${PREFIX}${_suite}.*)
  string(APPEND _text "add_test([==[${_name}]==] [==[${PROGRAM}]==] [==[--gtest_filter=${_suite}.*]==] [==[--gear_test_time_limit=${TIMEOUT}]==])\n"
         "set_tests_properties([==[${_name}]==] PROPERTIES TIMEOUT ${_timeout} WORKING_DIRECTORY [==[${WORKING_DIRECTORY}]==])\n")
endforeach()
file(WRITE ${OUT} "${_text}")
