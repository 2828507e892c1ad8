# SQLite for the Windows build, from the amalgamation that tools/fetch-sqlite
# takes (pinned by version and checksum) into the build folder. Built with the
# terminal's options: thread safe, the system's malloc, and no localtime
# conversion (the console asks the engine only for UTC, datetime('now')).
set(PANELO_SQLITE_DIR ${CMAKE_BINARY_DIR}/sqlite)
if(NOT EXISTS ${PANELO_SQLITE_DIR}/sqlite3.c OR NOT EXISTS ${PANELO_SQLITE_DIR}/sqlite3.h)
  execute_process(COMMAND bash ${PROJECT_SOURCE_DIR}/tools/fetch-sqlite ${PANELO_SQLITE_DIR}
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "tools/fetch-sqlite failed")
  endif()
endif()

add_library(sqlite3 STATIC ${PANELO_SQLITE_DIR}/sqlite3.c)
target_include_directories(sqlite3 SYSTEM PUBLIC ${PANELO_SQLITE_DIR})
target_compile_definitions(sqlite3 PRIVATE SQLITE_THREADSAFE=1 SQLITE_SYSTEM_MALLOC SQLITE_OMIT_LOCALTIME)
# No debug information for the engine, which shortens its long build.
target_compile_options(sqlite3 PRIVATE -w -g0)
add_library(SQLite::SQLite3 ALIAS sqlite3)
