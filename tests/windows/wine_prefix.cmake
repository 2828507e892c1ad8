# Makes the Wine prefix PREFIX anew: removes what an earlier run left (its
# registry included) and has Wine build it.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${WINE} wineboot -i RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "wineboot failed in ${PREFIX}")
endif()
