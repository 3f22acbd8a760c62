# The example systemd service units, rated by systemd-analyze security --offline=true: each
# must parse without a key systemd ignores and come out at an exposure of at most 3.0.
#   cmake -DUNITS=data/systemd -P UnitSecurity.cmake
# Without systemd-analyze the check is skipped (the test's SKIP_REGULAR_EXPRESSION).
find_program(ANALYZE systemd-analyze)
if(NOT ANALYZE)
  message("SKIP: systemd-analyze is not installed (Debian package systemd)")
  return()
endif()

file(GLOB units ${UNITS}/*.service)
if(NOT units)
  message(FATAL_ERROR "no service units in ${UNITS}")
endif()
foreach(unit IN LISTS units)
  # --threshold counts in tenths: 30 is an exposure of 3.0.
  execute_process(COMMAND ${ANALYZE} security --offline=true --threshold=30 ${unit}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX MATCH "Overall exposure level for [^:]*: [0-9.]+" level "${out}")
  message("${unit}: ${level}")
  if(NOT level)
    message(FATAL_ERROR "${unit}: systemd-analyze gave no rating:\n${out}\n${err}")
  endif()
  if(err MATCHES "ignoring|Unknown|Failed|[Ii]nvalid")
    message(FATAL_ERROR "${unit}: systemd-analyze does not take the unit as written:\n${err}")
  endif()
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${unit}: exposure over 3.0 (${level}):\n${out}")
  endif()
endforeach()
