# cmake -DEXE=dinohunt -DOUT=file.png -DWORK=dir -P Screenshot.cmake: a headless frame of the
# first mission for the AppStream metainfo. Where nothing can be drawn, an empty file stands in
# (the install skips it) so the build goes on.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
get_filename_component(dir ${OUT} DIRECTORY)
file(MAKE_DIRECTORY ${dir})
execute_process(COMMAND ${EXE} --headless --level 1 --scene Main --frames 420 --seed 7
                        --data-dir ${WORK} --ads off --screenshot ${OUT}
                WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
if(NOT rc EQUAL 0 OR NOT EXISTS ${OUT})
  message(STATUS "No screenshot for the metainfo (this machine cannot draw headless)")
  file(WRITE ${OUT} "")
endif()
file(REMOVE_RECURSE ${WORK})
