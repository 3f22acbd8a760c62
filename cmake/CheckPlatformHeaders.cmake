# Fails when a file of src/platform includes a header of the rest of the program, or when a
# source file outside src/platform includes a header of one operating system (POSIX, Linux or
# Windows) or calls a POSIX function that comes with a standard header (localtime_r through
# <ctime>). The program reaches the system through src/platform alone, so a build for another
# system adds its own files in that folder and touches nothing else.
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
  file(STRINGS ${SOURCE_DIR}/${source} lines)
  if(source MATCHES "^src/platform/")
    # The platform depends on nothing of ours: the arrows point into it only.
    foreach(line IN LISTS lines)
      if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([a-z]+/[^\"]*)\"")
        string(APPEND found "\n  ${source}: \"${CMAKE_MATCH_1}\" (a part of the program)")
      endif()
    endforeach()
    continue()
  endif()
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
                      "of src/platform and include that instead), or the program's headers "
                      "inside it:${found}")
endif()
