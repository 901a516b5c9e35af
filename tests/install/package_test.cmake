# cmake -DBUILD=<build dir> -DWORK=<scratch dir> -DVERSION=<x.y.z> -P package_test.cmake
#
# Builds the Debian package with CPack and checks what it holds: the installed files under /usr
# (files.txt), the menu entry's command, and the dependencies that a clean Debian needs to run
# the game (the GL ES libraries found from the executable; SDL2 and the Mesa drivers, which are
# loaded at run time, named).
function(fail)
  message(FATAL_ERROR ${ARGN})
endfunction()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND cpack -G DEB --config ${BUILD}/CPackConfig.cmake -B ${WORK}
                WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
file(GLOB debs ${WORK}/dinohunt_*.deb)
list(LENGTH debs n)
if(NOT rc EQUAL 0 OR NOT n EQUAL 1)
  fail("cpack failed (${rc}):\n${out}")
endif()
if(NOT debs MATCHES "dinohunt_${VERSION}_[a-z0-9]+\\.deb$")
  fail("the package is named ${debs}")
endif()

execute_process(COMMAND dpkg-deb --contents ${debs} OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  fail("dpkg-deb cannot list ${debs}")
endif()
set(files)
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  # "-rw-r--r-- root/root  1234 2026-01-01 00:00 ./usr/bin/dinohunt": files only.
  if(line MATCHES "^-[^ ]+ +[^ ]+ +[0-9]+ [^ ]+ [^ ]+ \\./usr/(.*)$")
    list(APPEND files ${CMAKE_MATCH_1})
  endif()
endforeach()
list(REMOVE_ITEM files share/dinohunt/screenshots/mission-1280x720.png)
list(SORT files)
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/files.txt expected)
if(NOT files STREQUAL expected)
  fail("the package holds:\n  ${files}\nexpected\n  ${expected}")
endif()
if(NOT listing MATCHES "root/root")
  fail("the package's files are not owned by root:\n${listing}")
endif()

execute_process(COMMAND dpkg-deb --field ${debs} Depends OUTPUT_VARIABLE depends)
foreach(dep libsdl2-2.0-0 libegl1 libgles2 libsqlite3-0 libegl-mesa0 libgl1-mesa-dri)
  if(NOT depends MATCHES "(^|, )${dep}( |,|$|\n)")
    fail("the package does not depend on ${dep}: ${depends}")
  endif()
endforeach()

file(MAKE_DIRECTORY ${WORK}/x)
execute_process(COMMAND dpkg-deb --extract ${debs} ${WORK}/x)
file(STRINGS ${WORK}/x/usr/share/applications/com.dinohunt.game.desktop exec REGEX "^Exec=")
if(NOT exec STREQUAL "Exec=dinohunt")
  fail("the menu entry runs \"${exec}\"")
endif()
file(REMOVE_RECURSE ${WORK})
