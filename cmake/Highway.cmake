# Highway, compiled in every tree from its source with that tree's compiler and flags (sanitizers,
# cross compilers) and linked statically with hidden symbols: the plug-ins load on machines
# without libhwy, and their dispatch state is their own, not shared with another plug-in in the
# same host process that uses Highway. Only the run-time part is compiled (target detection and
# the aligned allocator); the rest of Highway, its contrib maths included, is headers.
#
# scripts/fetch-sources.sh unpacks Debian's source package there (scripts/setup.sh runs it).
# The engine's output follows this version's contrib maths (expm1): another version is refused.

set(VELTMOOR_HIGHWAY_VERSION 1.0.3)

if(DEFINED ENV{VELTMOOR_SOURCES_DIR} AND NOT "$ENV{VELTMOOR_SOURCES_DIR}" STREQUAL "")
    set(veltmoor_sources_dir "$ENV{VELTMOOR_SOURCES_DIR}")
elseif(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set(veltmoor_sources_dir "$ENV{XDG_CACHE_HOME}/veltmoor/sources")
else()
    set(veltmoor_sources_dir "$ENV{HOME}/.cache/veltmoor/sources")
endif()
set(VELTMOOR_HIGHWAY_SOURCE_DIR "${veltmoor_sources_dir}/highway-${VELTMOOR_HIGHWAY_VERSION}"
    CACHE PATH "Unpacked source of Highway ${VELTMOOR_HIGHWAY_VERSION} (scripts/fetch-sources.sh)")

set(veltmoor_highway_header "${VELTMOOR_HIGHWAY_SOURCE_DIR}/hwy/highway.h")
if(NOT EXISTS "${veltmoor_highway_header}" OR NOT EXISTS "${VELTMOOR_HIGHWAY_SOURCE_DIR}/hwy/targets.cc")
    message(FATAL_ERROR
        "No Highway ${VELTMOOR_HIGHWAY_VERSION} source at VELTMOOR_HIGHWAY_SOURCE_DIR="
        "'${VELTMOOR_HIGHWAY_SOURCE_DIR}'. Run scripts/fetch-sources.sh (scripts/setup.sh runs "
        "it), or set VELTMOOR_HIGHWAY_SOURCE_DIR to an unpacked Highway ${VELTMOOR_HIGHWAY_VERSION} "
        "source (Debian's source package highway, or the upstream release).")
endif()

file(STRINGS "${veltmoor_highway_header}" veltmoor_highway_version_lines
     REGEX "^#define HWY_(MAJOR|MINOR|PATCH) ")
set(veltmoor_highway_found_version "")
foreach(part IN ITEMS MAJOR MINOR PATCH)
    string(REGEX MATCH "#define HWY_${part} ([0-9]+)" match "${veltmoor_highway_version_lines}")
    list(APPEND veltmoor_highway_found_version "${CMAKE_MATCH_1}")
endforeach()
list(JOIN veltmoor_highway_found_version "." veltmoor_highway_found_version)
if(NOT veltmoor_highway_found_version VERSION_EQUAL VELTMOOR_HIGHWAY_VERSION)
    message(FATAL_ERROR
        "The Highway source at '${VELTMOOR_HIGHWAY_SOURCE_DIR}' is version "
        "'${veltmoor_highway_found_version}', not ${VELTMOOR_HIGHWAY_VERSION}.")
endif()

add_library(veltmoor_highway STATIC
    "${VELTMOOR_HIGHWAY_SOURCE_DIR}/hwy/aligned_allocator.cc"
    "${VELTMOOR_HIGHWAY_SOURCE_DIR}/hwy/per_target.cc"
    "${VELTMOOR_HIGHWAY_SOURCE_DIR}/hwy/targets.cc")
add_library(hwy::hwy ALIAS veltmoor_highway)
# SYSTEM: the headers are searched before /usr/include (where a libhwy-dev may be), and our
# warnings stay off for them as they were for the installed headers.
target_include_directories(veltmoor_highway SYSTEM PUBLIC "${VELTMOOR_HIGHWAY_SOURCE_DIR}")
# Highway's own static build defines this; HWY_SHARED_DEFINE, which would give its functions
# default visibility, stays undefined.
target_compile_definitions(veltmoor_highway PUBLIC HWY_STATIC_DEFINE)
target_compile_features(veltmoor_highway PUBLIC cxx_std_11)
set_target_properties(veltmoor_highway PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)

message(STATUS "VeltmoorV2: Highway ${veltmoor_highway_found_version} from ${VELTMOOR_HIGHWAY_SOURCE_DIR}")
