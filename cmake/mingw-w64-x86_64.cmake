# Cross-building the Windows game on Debian with MinGW-w64: the compilers of
# the POSIX thread model, whose libstdc++ has std::thread and std::mutex.
# The libraries the game links come only from the prefix the build made
# (scripts/build-windows-libs.sh, passed as CMAKE_FIND_ROOT_PATH), never from
# the machine's own MinGW packages.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(PIGMENT_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${PIGMENT_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PIGMENT_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${PIGMENT_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
