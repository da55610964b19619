# The plug-in target: the JUCE wrappers (VST3, LV2, Standalone; AAX on Windows with an SDK)
# around one static library of our code, which the tests and benchmarks link as well.

set(VELTMOOR_FORMATS VST3 LV2 Standalone)
if(WIN32 AND VELTMOOR_AAX_SDK_PATH)
    juce_set_aax_sdk_path("${VELTMOOR_AAX_SDK_PATH}")
    list(APPEND VELTMOOR_FORMATS AAX)
endif()

set(VELTMOOR_LV2_URI "https://quorlane.com/plugins/VeltmoorV2")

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

if(VELTMOOR_BUILD_TESTS)
    # Test builds turn JUCE assertions into log lines that the test main fails on.
    target_compile_definitions(VeltmoorV2 PUBLIC JUCE_LOG_ASSERTIONS=1)
endif()

target_include_directories(VeltmoorV2 PUBLIC "${PROJECT_SOURCE_DIR}")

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

# Tests and benchmarks link the plug-in's static library directly, so JUCE is compiled once.
# They take its include paths and definitions (JUCE's module ones included) without its sources.
add_library(veltmoor_plugin_code INTERFACE)
target_link_libraries(veltmoor_plugin_code INTERFACE VeltmoorV2)
target_include_directories(veltmoor_plugin_code INTERFACE
    $<TARGET_PROPERTY:VeltmoorV2,INCLUDE_DIRECTORIES>)
target_compile_definitions(veltmoor_plugin_code INTERFACE
    $<TARGET_PROPERTY:VeltmoorV2,COMPILE_DEFINITIONS>)
