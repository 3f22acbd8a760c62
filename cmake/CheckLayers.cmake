# Fails when a dependency points the wrong way between the program's layers. The core
# (src/common, src/storage, src/gateway, src/dispatch) stands under the windows and the CLI: none
# of its files includes a header of src/ui, src/app or src/cli, nor one of Qt's GUI modules, and
# its library links none of them. The CLI includes nothing of the windows (src/ui, src/app), the
# windows nothing of the CLI, and of src/app only the run's thread (the program's start-up there
# stands on the windows, not under them).
# Run by ctest: cmake -DSOURCE_DIR=<the project> [-DLINKS=<file>] [-DGUI_HEADER_DIRS=<dirs>]
#   -P CheckLayers.cmake
#   LINKS            a CMake file setting core_links and cli_links, each target's link libraries
#   GUI_HEADER_DIRS  the include folders of Qt's GUI modules, whose class headers (<QWidget>)
#                    the core must not include either
cmake_minimum_required(VERSION 3.25)
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

set(gui_modules "Gui|Widgets|WebEngineCore|WebEngineWidgets|Charts|OpenGL|OpenGLWidgets")
set(gui_classes "")
foreach(dir IN LISTS GUI_HEADER_DIRS)
  if(dir MATCHES "/Qt(${gui_modules})$" AND IS_DIRECTORY "${dir}")
    file(GLOB headers RELATIVE "${dir}" "${dir}/Q*")
    foreach(header IN LISTS headers)
      # The class headers have no extension (QWidget, QWebEngineView).
      if(header MATCHES "^Q[A-Za-z0-9]+$")
        list(APPEND gui_classes "${header}")
      endif()
    endforeach()
  endif()
endforeach()

set(include_line "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"]")
file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/src/*.h ${SOURCE_DIR}/src/*.cpp)
set(found "")
foreach(source IN LISTS sources)
  if(source MATCHES "^src/(common|storage|gateway|dispatch)/")
    set(forbidden "^(ui|app|cli)/|^Qt(${gui_modules})/")
    set(layer "the core")
  elseif(source MATCHES "^src/cli/")
    set(forbidden "^(ui|app)/")
    set(layer "the CLI")
  elseif(source MATCHES "^src/ui/")
    set(forbidden "^(cli|app)/")
    set(layer "the windows")
  elseif(source MATCHES "^src/app/")
    set(forbidden "^cli/")
    set(layer "the program's start-up")
  else()
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${source} lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "${include_line}")
      continue()
    endif()
    set(header "${CMAKE_MATCH_1}")
    if(header MATCHES "${forbidden}")
      string(APPEND found "\n  ${source} (${layer}): ${header}")
    elseif(layer STREQUAL "the core" AND header IN_LIST gui_classes)
      string(APPEND found "\n  ${source} (${layer}): <${header}> (a GUI module's)")
    endif()
  endforeach()
endforeach()

if(LINKS)
  include(${LINKS})
  foreach(link IN LISTS core_links)
    if(link MATCHES "kestrova_(gui|cli)|Qt6?::(${gui_modules})$")
      string(APPEND found "\n  kestrova_core links ${link}")
    endif()
  endforeach()
  foreach(link IN LISTS cli_links)
    if(link MATCHES "kestrova_gui|Qt6?::(${gui_modules})$")
      string(APPEND found "\n  kestrova_cli links ${link}")
    endif()
  endforeach()
endif()

if(found)
  message(FATAL_ERROR "Dependencies against the layers (the core under the windows and the "
                      "CLI; the windows and the CLI beside each other):${found}")
endif()
