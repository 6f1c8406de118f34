# Run by ctest (see kestrelon_discover_suites in Kestrelon.cmake): lists the
# tests of a GoogleTest program and writes the ctest registration of one
# ctest test per test suite, which runs the suite's tests in one process of
# the program. A test process costs a tenth of a second or more before its
# first test (the platform and its libraries load), so one process a suite
# instead of one a test spares most of that while the suites still run in
# parallel.

# kestrelon_write_suite_tests(<program> <output file> <prefix> <label> <filter>)
# Writes <output file>; on a listing that fails, registers one failing test
# that says why instead (and writes nothing, so the next run lists again),
# so that the other programs' tests still run.
function(kestrelon_write_suite_tests program output prefix label filter)
  set(arguments --gtest_list_tests)
  if(filter)
    list(APPEND arguments "--gtest_filter=${filter}")
  endif()
  # The listing loads the whole platform: on a loaded machine it may take
  # many seconds.
  execute_process(COMMAND "${program}" ${arguments}
                  TIMEOUT 300
                  RESULT_VARIABLE result
                  OUTPUT_VARIABLE listing
                  ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    string(REPLACE "\n" " " errors "${errors}")
    add_test("${prefix}.listing" "${CMAKE_COMMAND}" -E echo
             "listing the tests of ${program} failed (${result}): ${errors}")
    set_tests_properties("${prefix}.listing" PROPERTIES LABELS "${label}" WILL_FAIL TRUE)
    return()
  endif()

  # The comments after a parameterised test's name (its parameter's value)
  # may hold any character; the names themselves hold none that matter here.
  string(REGEX REPLACE "  #[^\n]*" "" listing "${listing}")
  string(REPLACE ";" "" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(script "")
  set(suite "")
  set(tests "")
  foreach(line IN LISTS lines ITEMS "")
    if(line MATCHES "^  ([^ ]+)$")
      set(test "${CMAKE_MATCH_1}")
      if(suite AND NOT test MATCHES "^DISABLED_" AND NOT suite MATCHES "^(.*/)?DISABLED_")
        list(APPEND tests "${suite}${test}")
      endif()
      continue()
    endif()
    # A suite's line, or the end: the suite before it is complete.
    if(tests)
      string(REGEX REPLACE "\\.$" "" name "${suite}")
      list(JOIN tests ":" names)
      # The suites that drive the program's windows on an X display also
      # carry the label "windows", to run them apart (under load, repeated).
      set(labels "${label}")
      if(name MATCHES "(UnderX|Pictures)")
        string(APPEND labels ";windows")
      endif()
      string(APPEND script "add_test([==[${prefix}.${name}]==] [==[${program}]==] [==[--gtest_filter=${names}]==])\n"
             "set_tests_properties([==[${prefix}.${name}]==] PROPERTIES LABELS [==[${labels}]==] "
             "ENVIRONMENT KESTRELON_TEST=1)\n")
    endif()
    set(tests "")
    set(suite "")
    if(line MATCHES "^([^ ]+\\.)$")
      set(suite "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  file(WRITE "${output}" "${script}")
endfunction()
