# JUCE settings that every JUCE target here needs with Debian's JUCE 7.0.5: Debian strips the
# FLAC/Ogg codecs and the VST2 headers, and there is no web view, curl or splash screen.
add_library(veltmoor_juce_options INTERFACE)
target_compile_definitions(veltmoor_juce_options INTERFACE
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0)
