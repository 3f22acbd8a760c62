# Build switches, and one interface target for the warnings and Qt defines every target of
# ours shares.
option(KESTROVA_GUI "Build the windowed program and its tests (Qt Widgets, Qt WebEngine)" ON)
option(KESTROVA_WERROR "Treat compiler warnings as errors (on in the test build)" OFF)
option(KESTROVA_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(KESTROVA_FUZZ "Build the fuzz targets with libFuzzer (needs clang++)" OFF)
option(KESTROVA_TSAN "Build with ThreadSanitizer (not with KESTROVA_SANITIZE or KESTROVA_FUZZ)"
       OFF)

# Who distributes the packages, "Name <address>", for their Maintainer field and changelog:
# whoever builds them for the company's computers. Debian's DEBFULLNAME and DEBEMAIL give it
# when set. The project publishes no address of its own, so the default is a team address
# under .invalid, a domain reserved never to exist (RFC 2606): it reaches no one, and says so.
set(kestrova_maintainer "Equipe Kestrova <pacotes@kestrova.invalid>")
if(DEFINED ENV{DEBEMAIL} AND NOT "$ENV{DEBEMAIL}" STREQUAL "")
  if("$ENV{DEBEMAIL}" MATCHES "<")
    set(kestrova_maintainer "$ENV{DEBEMAIL}")
  elseif(DEFINED ENV{DEBFULLNAME} AND NOT "$ENV{DEBFULLNAME}" STREQUAL "")
    set(kestrova_maintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
  else()
    set(kestrova_maintainer "Equipe Kestrova <$ENV{DEBEMAIL}>")
  endif()
endif()
set(KESTROVA_PACKAGE_MAINTAINER "${kestrova_maintainer}" CACHE STRING
  "Maintainer of the Debian packages, \"Name <address>\"")

add_library(kestrova_options INTERFACE)
target_compile_options(kestrova_options INTERFACE -Wall -Wextra -Wpedantic)
if(KESTROVA_WERROR)
  target_compile_options(kestrova_options INTERFACE -Werror)
endif()
target_compile_definitions(kestrova_options INTERFACE
  QT_NO_CAST_FROM_ASCII
  QT_NO_CONTEXTLESS_CONNECT
  QT_NO_FOREACH
)

# The sanitizers apply to every target, so that all of our code, tests included, is checked.
if(KESTROVA_SANITIZE OR KESTROVA_FUZZ)
  set(kestrova_sanitizers -fsanitize=address,undefined -fno-omit-frame-pointer
                          -fno-sanitize-recover=undefined)
  add_compile_options(${kestrova_sanitizers})
  add_link_options(${kestrova_sanitizers})
endif()

# ThreadSanitizer, for the tests that run threads (scripts/tsan-tests.sh). Qt and the
# libraries under it are not built with it: tests/sanitizer/tsan.supp leaves aside what
# happens inside them alone.
if(KESTROVA_TSAN)
  if(KESTROVA_SANITIZE OR KESTROVA_FUZZ)
    message(FATAL_ERROR "KESTROVA_TSAN cannot be combined with KESTROVA_SANITIZE or KESTROVA_FUZZ")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# libFuzzer: the library code is instrumented for coverage; only the fuzz targets link the
# fuzzer's own main (tests/fuzz).
if(KESTROVA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "KESTROVA_FUZZ needs clang++ (-DCMAKE_CXX_COMPILER=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# What the sanitizers are told when tests run: stop at the first finding, with a stack, and
# leave aside leaks that only third-party libraries' frames hold (tests/sanitizer/lsan.supp).
# Tests on an X server draw without OpenGL: Mesa's software driver leaks, and is unloaded
# before the leak check, so no suppression can name it.
set(KESTROVA_SANITIZER_ENV "")
# Tests that run Qt WebEngine add these: Chromium, built without the sanitizers, frees some of
# its objects with the size of a base class, which AddressSanitizer would stop on.
set(KESTROVA_BROWSER_SANITIZER_ENV "")
if(KESTROVA_SANITIZE OR KESTROVA_FUZZ)
  set(KESTROVA_SANITIZER_ENV
    "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0"
    "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/sanitizer/lsan.supp:print_suppressions=0"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
    "QT_XCB_GL_INTEGRATION=none")
  set(KESTROVA_BROWSER_SANITIZER_ENV
    "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:new_delete_type_mismatch=0")
endif()
# ThreadSanitizer lets a forked child start threads: the tests fork their helper processes
# (the database client, the simulator) from a process that runs threads, and the child execs.
if(KESTROVA_TSAN)
  set(KESTROVA_SANITIZER_ENV
    "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/sanitizer/tsan.supp:halt_on_error=1:second_deadlock_stack=1:die_after_fork=0"
    "QT_XCB_GL_INTEGRATION=none")
endif()

# A compiler cache, when the machine has one, makes rebuilds in other checkouts cheap.
find_program(KESTROVA_CCACHE ccache)
if(KESTROVA_CCACHE)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${KESTROVA_CCACHE})
endif()
