# Cross-building for 64-bit Windows with the MinGW-w64 compilers (Debian's
# g++-mingw-w64-x86-64 and binutils-mingw-w64-x86-64):
#
#   cmake -S winreader -B build-win -DCMAKE_TOOLCHAIN_FILE=$PWD/cmake/mingw-w64.cmake
#
# Programs are linked statically, so they need no DLL but Windows' own. Where Wine is
# installed, the tests of a cross-built project run under it.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TW_MINGW_TRIPLET x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${TW_MINGW_TRIPLET}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${TW_MINGW_TRIPLET}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${TW_MINGW_TRIPLET}-windres REQUIRED)
find_program(CMAKE_AR NAMES ${TW_MINGW_TRIPLET}-gcc-ar ${TW_MINGW_TRIPLET}-ar)
find_program(CMAKE_RANLIB NAMES ${TW_MINGW_TRIPLET}-gcc-ranlib ${TW_MINGW_TRIPLET}-ranlib)
find_program(CMAKE_STRIP NAMES ${TW_MINGW_TRIPLET}-strip)

# Headers and libraries come from the target's tree only; programs from the host's.
set(CMAKE_FIND_ROOT_PATH /usr/${TW_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Static archives before import libraries: libz.a, not libz.dll.a.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a .lib .dll.a)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

find_program(TW_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(NOT TW_WINE)
  find_program(TW_WINE NAMES wine64 wine)
endif()
if(TW_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TW_WINE})
endif()
