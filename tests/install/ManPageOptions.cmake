# Every option and command that PROGRAM's --help names, and every option of each command's own
# help, must appear in the manual page MAN, so that the two cannot drift apart.
# Usage: cmake -DPROGRAM=... -DMAN=... -P ManPageOptions.cmake

# The standard output of PROGRAM with `args`, which must succeed.
function(help_of out)
  execute_process(COMMAND ${PROGRAM} ${ARGN}
    RESULT_VARIABLE rc OUTPUT_VARIABLE text ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} ${ARGN} failed (${rc}):\n${err}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The options (-x, --name) written in `text`, each after a blank, a bracket, a bar or a line
# start, so that words with hyphens (seg-sex) and the "--" separator are not taken.
function(options_in out text)
  string(REGEX REPLACE "[][|()\n]" " " text " ${text}")
  string(REGEX MATCHALL " --?[a-z][a-z-]*" found "${text}")
  set(options "")
  foreach(option IN LISTS found)
    string(STRIP "${option}" option)
    list(APPEND options ${option})
  endforeach()
  list(REMOVE_DUPLICATES options)
  set(${out} ${options} PARENT_SCOPE)
endfunction()

help_of(main_help --help)
options_in(options "${main_help}")

# The commands: the lines of the "Comandos:" block, up to the blank line after it.
set(commands "")
if(main_help MATCHES "\nComandos:\n(.*)")
  string(REGEX REPLACE "\n\n.*" "" block "${CMAKE_MATCH_1}")
  string(REGEX MATCHALL "(^|\n)  [a-z]+" names "${block}")
  foreach(name IN LISTS names)
    string(STRIP "${name}" name)
    list(APPEND commands ${name})
  endforeach()
endif()
foreach(command IN LISTS commands)
  help_of(command_help ${command} --help)
  options_in(command_options "${command_help}")
  list(APPEND options ${command_options})
endforeach()
list(REMOVE_DUPLICATES options)
if(NOT options)
  message(FATAL_ERROR "${PROGRAM} --help names no option:\n${main_help}")
endif()

# The page's text without roff's escapes: \- is a hyphen, font changes go.
file(READ ${MAN} page)
string(REPLACE "\\-" "-" page "${page}")
string(REGEX REPLACE "\\\\f[BIRP]" " " page "${page}")
set(page " ${page} ")

foreach(word IN LISTS options commands)
  if(NOT page MATCHES "[^a-zA-Z0-9-]${word}[^a-zA-Z0-9-]")
    list(APPEND missing ${word})
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "${MAN} lacks what --help names: ${missing}")
endif()
message(STATUS "${MAN}: ${options} ${commands}")
