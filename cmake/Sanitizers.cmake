# Sanitizer builds: everything compiled after this point (JUCE's module sources included, since they
# are compiled as part of our targets) carries the same instrumentation.
#
#   -DVELTMOOR_SANITIZER=address   AddressSanitizer + UndefinedBehaviorSanitizer (and LeakSanitizer);
#                                  with clang also the libFuzzer targets in tests/fuzz
#   -DVELTMOOR_SANITIZER=thread    ThreadSanitizer
#
# Use clang (-DCMAKE_CXX_COMPILER=clang++-14): libFuzzer exists only there. scripts/sanitize.sh
# configures, builds and runs both trees.

set(VELTMOOR_SANITIZER "" CACHE STRING "Instrument the whole build: empty, address or thread")
set_property(CACHE VELTMOOR_SANITIZER PROPERTY STRINGS "" address thread)

set(VELTMOOR_FUZZ OFF)

if(VELTMOOR_SANITIZER STREQUAL "")
    return()
endif()

# Line tables keep the reports readable at a fraction of the cost of full debug info; frame
# pointers give the sanitizers' fast unwinder whole stacks.
add_compile_options(-gline-tables-only -fno-omit-frame-pointer)

# The vector kernels for AVX2 (what this machine runs) and the portable fallback only: clang
# takes minutes per instruction set over the instrumented kernels, and the others are covered,
# uninstrumented, by the main build's tests on every instruction set.
add_compile_definitions("HWY_DISABLED_TARGETS=(HWY_SSSE3|HWY_SSE4|HWY_AVX3|HWY_AVX3_DL)")

if(VELTMOOR_SANITIZER STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)

    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        # Coverage for libFuzzer in every object, so the fuzzers are guided through JUCE's stream
        # reader and file code as well as ours. It only adds counters: executables that are not
        # fuzz targets run as before. The fuzz targets add -fsanitize=fuzzer at their link.
        add_compile_options(-fsanitize=fuzzer-no-link)
        set(VELTMOOR_FUZZ ON)
    endif()
elseif(VELTMOOR_SANITIZER STREQUAL "thread")
    add_compile_options(-fsanitize=thread)
    add_link_options(-fsanitize=thread)
else()
    message(FATAL_ERROR "VELTMOOR_SANITIZER must be empty, address or thread, not '${VELTMOOR_SANITIZER}'")
endif()

message(STATUS "VeltmoorV2: ${VELTMOOR_SANITIZER} sanitizer on everything; fuzz targets: ${VELTMOOR_FUZZ}")
