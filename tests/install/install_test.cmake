# cmake -DBUILD=<build dir> -DWORK=<scratch dir> -P install_test.cmake
#
# Installs into WORK/first, moves the whole prefix to WORK/moved (the game must find its files
# from its own place, not from where it was installed or built), checks the installed files
# (files.txt; the screenshot where the build could draw), validates the menu entry and the
# metainfo where the validators exist, and runs the moved game headless from WORK/elsewhere.
function(fail)
  message(FATAL_ERROR ${ARGN})
endfunction()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/elsewhere)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${WORK}/first
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  fail("cmake --install failed: ${rc}")
endif()
file(RENAME ${WORK}/first ${WORK}/moved)
set(prefix ${WORK}/moved)

file(GLOB_RECURSE found RELATIVE ${prefix} ${prefix}/*)
list(REMOVE_ITEM found share/dinohunt/screenshots/mission-1280x720.png)
list(SORT found)
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/files.txt expected)
if(NOT found STREQUAL expected)
  fail("installed files differ:\n  got      ${found}\n  expected ${expected}")
endif()
# The icon of each size is a PNG of that size (the width is bytes 16..19 of the header).
foreach(n 16 48 512)
  file(READ ${prefix}/share/icons/hicolor/${n}x${n}/apps/dinohunt.png head LIMIT 24 HEX)
  string(SUBSTRING "${head}" 32 8 width)
  math(EXPR got "0x${width}")
  if(NOT got EQUAL n)
    fail("the ${n}x${n} icon is ${got} pixels wide")
  endif()
endforeach()

find_program(DESKTOP_VALIDATE desktop-file-validate)
if(DESKTOP_VALIDATE)
  execute_process(COMMAND ${DESKTOP_VALIDATE} ${prefix}/share/applications/com.dinohunt.game.desktop
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    fail("the menu entry is not valid: ${out}")
  endif()
endif()
find_program(APPSTREAMCLI appstreamcli)
if(APPSTREAMCLI)
  execute_process(COMMAND ${APPSTREAMCLI} validate --no-net
                          ${prefix}/share/metainfo/com.dinohunt.game.metainfo.xml
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    fail("the metainfo is not valid: ${out}")
  endif()
endif()

execute_process(COMMAND ${prefix}/bin/dinohunt --version WORKING_DIRECTORY ${WORK}/elsewhere
                RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out MATCHES "^dinohunt [0-9]+\\.[0-9]+\\.[0-9]+\n$")
  fail("--version printed \"${out}\" (exit ${rc})")
endif()

execute_process(COMMAND ${prefix}/bin/dinohunt --headless --frames 30 --data-dir ${WORK}/data
                WORKING_DIRECTORY ${WORK}/elsewhere
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  fail("the installed game failed (${rc}):\n${out}\n${err}")
endif()
# The text comes from the fonts installed beside it (where the run draws at all).
if(err MATCHES "GUI: text in ([^\n]*)")
  if(NOT CMAKE_MATCH_1 STREQUAL "${prefix}/share/dinohunt/fonts/DejaVuSans.ttf")
    fail("the installed game draws its text with ${CMAKE_MATCH_1}")
  endif()
endif()
if(NOT err MATCHES "Scene \"Consent\" loaded")
  fail("the installed game did not load its first scene:\n${err}")
endif()
if(NOT EXISTS ${WORK}/data/settings.db)
  fail("no settings were stored in the data folder")
endif()
# A headless run maps no SDL (the desktop window and the sound device load it when they open),
# nor the libraries SDL brings.
execute_process(COMMAND ${CMAKE_COMMAND} -E env LD_DEBUG=files
                        ${prefix}/bin/dinohunt --headless --frames 1 --data-dir ${WORK}/data
                WORKING_DIRECTORY ${WORK}/elsewhere
                RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE loads)
if(NOT rc EQUAL 0 OR NOT loads MATCHES "file=libEGL")
  fail("the loader's trace of a headless run is missing (${rc})")
endif()
if(loads MATCHES "file=(libSDL2[^ ]*)")
  fail("a headless run loads ${CMAKE_MATCH_1}")
endif()
file(REMOVE_RECURSE ${WORK})
