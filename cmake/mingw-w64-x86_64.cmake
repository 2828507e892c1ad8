# Cross build for 64-bit Windows with Debian's MinGW-w64 toolchain (the posix
# threading flavour, whose libstdc++ has std::mutex and std::thread).
# Everything is linked statically against its runtime, so each library loads
# on a plain Windows without libstdc++/libgcc/winpthread DLLs beside it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(PANELO_STATIC_RUNTIME "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${PANELO_STATIC_RUNTIME}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${PANELO_STATIC_RUNTIME}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${PANELO_STATIC_RUNTIME}")

# The test programs run under Wine (Debian's wine64 installs its loader
# outside PATH).
find_program(PANELO_WINE NAMES wine64 wine PATHS /usr/lib/wine /usr/lib/wine64)
find_program(PANELO_WINESERVER NAMES wineserver PATHS /usr/lib/wine /usr/lib/wine64)
if(PANELO_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PANELO_WINE})
endif()
