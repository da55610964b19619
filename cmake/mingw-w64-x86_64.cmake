# Cross-building for 64-bit Windows with Debian's MinGW-w64 (GCC 12, posix threads). The tests
# and build-time tools run through wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(VELTMOOR_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER   ${VELTMOOR_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELTMOOR_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER  ${VELTMOOR_MINGW}-windres)
set(CMAKE_AR           ${VELTMOOR_MINGW}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB       ${VELTMOOR_MINGW}-gcc-ranlib-posix CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${VELTMOOR_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Debian's JUCE config lives on the build machine (JUCE_DIR); the MinGW libraries under the root.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# Static: the binaries import Windows' own DLLs only, no MinGW runtime beside them.
foreach(kind SHARED MODULE EXE)
    set(CMAKE_${kind}_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -static")
    set(CMAKE_${kind}_LINKER_FLAGS_RELEASE_INIT "-s")
endforeach()

# scripts/build-windows.sh gives a wrapper that runs each program in a Wine prefix of its own.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    set(CMAKE_CROSSCOMPILING_EMULATOR wine)
endif()

# GCC on Win64 keeps the stack 16-byte aligned and does not realign it for 32- and 64-byte
# vectors (GCC bug 54412): an AVX2 or AVX-512 spill with an aligned move faults. The assembler
# writes every aligned vector move as an unaligned one, which costs nothing on aligned data.
# Everything gets it, Highway's dispatched kernels wherever they live included.
set(CMAKE_C_FLAGS_INIT   "-Wa,-muse-unaligned-vector-move")
set(CMAKE_CXX_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")
