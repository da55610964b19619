# What Debian's JUCE needs to build for Windows (cmake/mingw-w64-x86_64.cmake): the image and
# compression libraries that its "+ds" modules leave to the system, built static by
# scripts/build-windows.sh into VELTMOOR_WINDOWS_DEPS.
if(NOT WIN32)
    return()
endif()

set(VELTMOOR_WINDOWS_DEPS "" CACHE PATH "Static MinGW builds of libpng and libjpeg (scripts/build-windows.sh)")

set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)
set(PNG_LIBRARY "${VELTMOOR_WINDOWS_DEPS}/lib/libpng16.a" CACHE FILEPATH "")
set(PNG_PNG_INCLUDE_DIR "${VELTMOOR_WINDOWS_DEPS}/include" CACHE PATH "")
find_package(PNG REQUIRED)
set(JPEG_LIBRARY "${VELTMOOR_WINDOWS_DEPS}/lib/libjpeg.a" CACHE FILEPATH "")
set(JPEG_INCLUDE_DIR "${VELTMOOR_WINDOWS_DEPS}/include" CACHE PATH "")
find_package(JPEG REQUIRED)

target_link_libraries(juce_core INTERFACE ZLIB::ZLIB)
target_link_libraries(juce_graphics INTERFACE PNG::PNG JPEG::JPEG)
target_include_directories(juce_graphics INTERFACE "${CMAKE_CURRENT_LIST_DIR}/windows-include")

# MinGW's <cmath> declares M_PI and friends only on request in strict C++17.
add_compile_definitions(_USE_MATH_DEFINES)
