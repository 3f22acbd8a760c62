# Fails when a source file outside src/platform includes a header of one operating system
# (POSIX, Linux or Windows), or calls the POSIX functions that come with a standard header
# (localtime_r through <ctime>): the program reaches the system through src/platform alone, so a
# build for another system replaces that folder's *_posix/*_linux files and nothing else.
# Run by ctest: cmake -DSOURCE_DIR=<the project> -P CheckPlatformHeaders.cmake
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

set(system_headers
  "unistd\\.h" "fcntl\\.h" "sys/[^>]*" "termios\\.h" "signal\\.h" "csignal" "pwd\\.h"
  "grp\\.h" "dirent\\.h" "poll\\.h" "time\\.h" "arpa/[^>]*" "netinet/[^>]*" "netdb\\.h"
  "pthread\\.h" "spawn\\.h" "dlfcn\\.h" "sched\\.h" "syslog\\.h" "semaphore\\.h" "libgen\\.h"
  "strings\\.h" "linux/[^>]*" "windows\\.h" "winsock2\\.h" "ws2tcpip\\.h" "io\\.h"
  "direct\\.h" "shlobj\\.h" "dpapi\\.h")
list(JOIN system_headers "|" alternatives)
set(include_line "^[ \t]*#[ \t]*include[ \t]*<(${alternatives})>")
set(call_line "(^|[^A-Za-z0-9_])(localtime_r|gmtime_r|strerror_r)[ \t]*\\(")

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
  ${SOURCE_DIR}/src/*.h ${SOURCE_DIR}/src/*.cpp ${SOURCE_DIR}/src/*.h.in
  ${SOURCE_DIR}/tools/*.h ${SOURCE_DIR}/tools/*.cpp)
set(found "")
foreach(source IN LISTS sources)
  if(source MATCHES "^src/platform/")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${source} lines)
  foreach(line IN LISTS lines)
    if(line MATCHES "${include_line}")
      string(APPEND found "\n  ${source}: <${CMAKE_MATCH_1}>")
    elseif(NOT line MATCHES "^[ \t]*//" AND line MATCHES "${call_line}")
      string(APPEND found "\n  ${source}: ${CMAKE_MATCH_2}()")
    endif()
  endforeach()
endforeach()

if(found)
  message(FATAL_ERROR "System headers outside src/platform (put the call behind a header "
                      "of src/platform and include that instead):${found}")
endif()
