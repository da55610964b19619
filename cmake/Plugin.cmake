# The plug-in target: the JUCE wrappers (VST3, LV2, Standalone; AAX on Windows with an SDK)
# around one static library of our code, which the tests and benchmarks link as well.

set(VELTMOOR_FORMATS VST3 LV2 Standalone)
if(WIN32 AND VELTMOOR_AAX_SDK_PATH)
    juce_set_aax_sdk_path("${VELTMOOR_AAX_SDK_PATH}")
    list(APPEND VELTMOOR_FORMATS AAX)
endif()

set(VELTMOOR_LV2_URI "https://quorlane.com/plugins/VeltmoorV2")

# The licence that hosts show for the plug-in (an SPDX URI such as
# https://spdx.org/licenses/GPL-3.0-or-later.html). Empty: the description names none.
set(VELTMOOR_LICENSE_URI "" CACHE STRING "Licence URI written into the LV2 description")

juce_add_plugin(VeltmoorV2
    COMPANY_NAME "Quorlane"
    PRODUCT_NAME "VeltmoorV2"
    DESCRIPTION "VeltmoorV2"
    VERSION 3.5.0
    BUNDLE_ID "com.Quorlane.VeltmoorV2"
    PLUGIN_MANUFACTURER_CODE Manu
    PLUGIN_CODE Elsf
    AAX_IDENTIFIER "com.Quorlane.VeltmoorV2"
    AAX_CATEGORY AAX_ePlugInCategory_Dynamics
    VST3_CATEGORIES Fx Dynamics
    LV2URI "${VELTMOOR_LV2_URI}"
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    DISABLE_AAX_BYPASS FALSE
    COPY_PLUGIN_AFTER_BUILD FALSE
    FORMATS ${VELTMOOR_FORMATS})

target_compile_definitions(VeltmoorV2
    PUBLIC
        # Debian's JUCE ignores LV2URI unless this is given too.
        JucePlugin_LV2URI="${VELTMOOR_LV2_URI}"
        JUCE_MODAL_LOOPS_PERMITTED=1)

# Off for a tree that only measures (bench/): the shipped plug-in has no assertions, and in the
# frame loops they cost time of their own.
option(VELTMOOR_LOG_ASSERTIONS "Test builds: JUCE assertions as log lines the tests fail on" ON)

if(VELTMOOR_BUILD_TESTS)
    # Test builds turn JUCE assertions into log lines that the test main fails on, and let each
    # test keep the window scale in a folder of its own (VELTMOOR_SETTINGS_FOLDER) instead of the
    # machine's shared settings file. Installed builds have neither.
    target_compile_definitions(VeltmoorV2 PUBLIC
        VELTMOOR_SETTINGS_FOLDER_FROM_ENVIRONMENT=1)

    if(VELTMOOR_LOG_ASSERTIONS)
        target_compile_definitions(VeltmoorV2 PUBLIC JUCE_LOG_ASSERTIONS=1)
    endif()
endif()

target_include_directories(VeltmoorV2 PUBLIC "${PROJECT_SOURCE_DIR}")

# No fused multiply-add, as in the engine: processor/dsp rounds step by step as JUCE's filters
# and oversampler do, and is held to their output bit for bit. Public, so that JUCE's own code in
# this target and the tests and tools that compare against it round the same way (GCC contracts
# by default wherever the target has FMA, as AArch64 always does).
target_compile_options(VeltmoorV2 PUBLIC
    $<$<CXX_COMPILER_ID:GNU,Clang,AppleClang>:-ffp-contract=off>)

add_subdirectory(resources)
add_subdirectory(processor)
add_subdirectory(presets)
add_subdirectory(editor)

target_link_libraries(VeltmoorV2
    PRIVATE
        VeltmoorV2Resources
        juce::juce_audio_utils
        juce::juce_dsp
    PUBLIC
        veltmoor_engine
        veltmoor_juce_options
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)

# Two plug-ins in one host process must not bind to each other's code or images: everything that
# goes into the binaries is compiled with hidden symbols (JUCE does so for its shared code), and
# the linker exports only the format's entry points (this also hides the standard library's
# template instances, which keep default visibility).
set_target_properties(VeltmoorV2 VeltmoorV2Resources veltmoor_engine PROPERTIES
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)

if(CMAKE_SYSTEM_NAME MATCHES "Linux|BSD")
    foreach(format IN ITEMS VST3 LV2)
        set(export_list "${PROJECT_SOURCE_DIR}/cmake/exports/${format}.map")
        target_link_options(VeltmoorV2_${format} PRIVATE "LINKER:--version-script=${export_list}")
        set_property(TARGET VeltmoorV2_${format} APPEND PROPERTY LINK_DEPENDS "${export_list}")
    endforeach()
endif()

# JUCE 7.0.5's LV2 wrapper writes the scale points of discrete parameters normalised (0..1)
# under a range in plain units, so a host that picks "8x" by its point sets 2x, and it gives the
# plug-in no class that hosts list under a category. Mend the description once juce_lv2_helper
# (an earlier step of the same target) has written it.
set(veltmoor_lv2_mend_arguments "$<TARGET_FILE_DIR:VeltmoorV2_LV2>/dsp.ttl")
if(VELTMOOR_LICENSE_URI)
    list(APPEND veltmoor_lv2_mend_arguments "${VELTMOOR_LICENSE_URI}")
endif()
add_custom_command(TARGET VeltmoorV2_LV2 POST_BUILD
    COMMAND veltmoor_lv2_scale_points ${veltmoor_lv2_mend_arguments}
    VERBATIM)
# A post-build step runs only when the target links: a changed mender links it again.
set_property(TARGET VeltmoorV2_LV2 APPEND PROPERTY LINK_DEPENDS $<TARGET_FILE:veltmoor_lv2_scale_points>)

# Tests and benchmarks link the plug-in's static library directly, so JUCE is compiled once.
# They take its include paths and definitions (JUCE's module ones included) without its sources.
add_library(veltmoor_plugin_code INTERFACE)
target_link_libraries(veltmoor_plugin_code INTERFACE VeltmoorV2)
target_include_directories(veltmoor_plugin_code INTERFACE
    $<TARGET_PROPERTY:VeltmoorV2,INCLUDE_DIRECTORIES>)
target_compile_definitions(veltmoor_plugin_code INTERFACE
    $<TARGET_PROPERTY:VeltmoorV2,COMPILE_DEFINITIONS>)
