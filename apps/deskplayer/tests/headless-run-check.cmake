# deskplayer as a whole process on the headless backend, run by a script
# that waits, keeps a picture of the window and quits: a movie plays and
# its window is written; a missing file, a folder and a file that is not a
# movie are each named on standard error, and every run ends with status 0
# within its time limit.
#
#   cmake -DPLAYER=deskplayer -DMOVIE=demo.pmv -DWORK=dir -P headless-run-check.cmake
foreach(variable PLAYER MOVIE WORK)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "${variable} is not set")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/a folder")
file(WRITE "${WORK}/notes.pmv" "these are notes, not a movie\n")
file(WRITE "${WORK}/snapshot.script" "wait 1000\nsnapshot ${WORK}/window.ppm\nquit\n")

# Runs the player on one argument; its status and standard error.
function(run_player argument)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DESKPLAYER_BACKEND=headless
            "DESKPLAYER_HEADLESS_SCRIPT=${WORK}/snapshot.script" "XDG_CONFIG_HOME=${WORK}/config"
            "${PLAYER}" "${argument}"
    RESULT_VARIABLE status
    ERROR_VARIABLE errors
    OUTPUT_QUIET
    TIMEOUT 30)
  if(NOT status STREQUAL "0")
    message(FATAL_ERROR "deskplayer ${argument} ended with '${status}':\n${errors}")
  endif()
  set(errors "${errors}" PARENT_SCOPE)
endfunction()

run_player("${MOVIE}")
if(NOT EXISTS "${WORK}/window.ppm")
  message(FATAL_ERROR "the script's snapshot was not written:\n${errors}")
endif()
file(READ "${WORK}/window.ppm" magic LIMIT 2 HEX)
if(NOT magic STREQUAL "5036")
  message(FATAL_ERROR "the snapshot is not a PPM image")
endif()
file(READ "${WORK}/config/deskplayer/current-user.txt" store)
string(FIND "${store}" "${MOVIE}" found)
if(found LESS 0)
  message(FATAL_ERROR "the recent files do not name ${MOVIE}:\n${store}")
endif()

foreach(case
    "${WORK}/missing.pmv|Cannot open ${WORK}/missing.pmv: No such file or directory"
    "${WORK}/a folder|${WORK}/a folder is a folder, not a movie file"
    "${WORK}/notes.pmv|${WORK}/notes.pmv is not a movie")
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 argument)
  list(GET parts 1 expected)
  run_player("${argument}")
  string(FIND "${errors}" "${expected}" found)
  if(found LESS 0)
    message(FATAL_ERROR "deskplayer ${argument} did not say '${expected}':\n${errors}")
  endif()
endforeach()
