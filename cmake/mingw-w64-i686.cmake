# Cross-compiling the 32-bit Windows console program with Debian's mingw-w64
# (g++-mingw-w64-i686). The POSIX-threads variant of the compiler is the one
# whose libstdc++ has std::thread.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(TOUR_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${TOUR_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOUR_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TOUR_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TOUR_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# SSE2, which every Windows since 8 requires of its CPU, lets the search's
# table be filled several values at a time.
set(CMAKE_CXX_FLAGS_INIT "-msse2")

# -O3 unrolls the search's 64-bit sums past the registers a 32-bit CPU has:
# the hardest input took a third longer than at -O2.
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "Flags for Release builds")

# One file that runs on a bare Windows: libstdc++, libgcc and winpthreads
# linked in, so only system DLLs are imported. A 32-bit process gets the
# whole 4 GB on 64-bit Windows when it says it can handle addresses above
# 2 GB, which the search's largest table needs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--large-address-aware")

# Built programs (the tests) are run through Wine, on a pseudo-terminal so
# that they have a console.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/run-under-wine)
