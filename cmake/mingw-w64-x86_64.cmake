# Builds for 64-bit Windows on Linux with Debian's MinGW-w64 cross compiler
# (g++-mingw-w64-x86-64-posix: the POSIX thread model, which std::thread needs):
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# scripts/test-windows builds this way and runs the results under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ORUFAX_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ORUFAX_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ORUFAX_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${ORUFAX_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${ORUFAX_MINGW_TRIPLET}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${ORUFAX_MINGW_TRIPLET}-gcc-ranlib-posix CACHE FILEPATH "")

# Headers and libraries of the target only; programs of the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${ORUFAX_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C++ runtime, libgcc and winpthreads linked in: a program runs without MinGW's DLLs
# beside it (on Windows as under Wine).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Wine runs the test programs where CMake or ctest would run them.
find_program(ORUFAX_WINE NAMES wine wine-stable wine64)
if(ORUFAX_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ORUFAX_WINE})
endif()
