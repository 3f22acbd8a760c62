# Installs the cli component of build BUILD_DIR into PREFIX and runs the installed
# kestrova-cli from there: the component must carry the tool with its manual page and the
# example systemd units, nothing of the window program or the simulator, and the installed
# tool must start without the build folder's ERP.INI beside it.
# Usage: cmake -DBUILD_DIR=... -DPREFIX=... -DVERSION=... -P InstallCli.cmake

file(REMOVE_RECURSE ${PREFIX})
execute_process(
  COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX} --component cli
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install --component cli failed (${rc}):\n${out}${err}")
endif()

set(expected
  bin/kestrova-cli
  share/man/man1/kestrova-cli.1.gz
  share/doc/kestrova-cli/copyright
  share/doc/kestrova-cli/changelog.Debian.gz
  share/doc/kestrova-cli/examples/kestrova-dispatch@.service
  share/doc/kestrova-cli/examples/kestrova-dispatch@.timer)
set(foreign
  bin/kestrova
  bin/kestrova-gateway-sim
  share/applications
  share/icons
  share/metainfo
  share/man/man1/kestrova.1.gz
  share/doc/kestrova)
foreach(path IN LISTS expected)
  if(NOT EXISTS ${PREFIX}/${path})
    message(SEND_ERROR "missing from the cli component: ${path}")
  endif()
endforeach()
foreach(path IN LISTS foreign)
  if(EXISTS ${PREFIX}/${path})
    message(SEND_ERROR "installed by the cli component, but not its own: ${path}")
  endif()
endforeach()

# Runs the installed tool with the arguments given; fails unless it exits 0 and its standard
# output matches the regular expression.
function(expect_run regex)
  execute_process(COMMAND ${PREFIX}/bin/kestrova-cli ${ARGN}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(SEND_ERROR "kestrova-cli ${ARGN} exited ${rc}:\n${out}${err}")
  elseif(NOT out MATCHES "${regex}")
    message(SEND_ERROR "kestrova-cli ${ARGN} printed, not matching '${regex}':\n${out}")
  endif()
endfunction()

string(REPLACE "." "\\." version_regex "${VERSION}")
expect_run("^kestrova-cli ${version_regex}\n$" --version)
expect_run("^Uso: kestrova-cli .*dispatch CAMPANHA.*Códigos de saída" --help)
expect_run("^Uso: kestrova-cli \\[opções\\] dispatch CAMPANHA" dispatch --help)
