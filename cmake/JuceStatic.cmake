# JUCE's modules, compiled once into the static library juce_static that the
# framework, the application and every test binary link.

find_package(JUCE CONFIG REQUIRED)
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)

add_library(juce_static STATIC)
target_link_libraries(juce_static
    PRIVATE
        juce::juce_core
        juce::juce_events
        juce::juce_data_structures
        juce::juce_graphics
        juce::juce_gui_basics
        juce::juce_gui_extra
        juce::juce_audio_basics
        juce::juce_audio_devices
        juce::juce_audio_formats
        juce::juce_audio_processors
        juce::juce_audio_utils
    PUBLIC
        juce::juce_recommended_config_flags
        ZLIB::ZLIB PNG::PNG JPEG::JPEG)

target_compile_definitions(juce_static
    PUBLIC
        JUCE_STANDALONE_APPLICATION=1
        JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
        JUCE_MODAL_LOOPS_PERMITTED=1
        JUCE_USE_FLAC=0
        JUCE_USE_OGGVORBIS=0
        JUCE_USE_MP3AUDIOFORMAT=0
        JUCE_INCLUDE_ZLIB_CODE=0
        JUCE_INCLUDE_PNGLIB_CODE=0
        JUCE_INCLUDE_JPEGLIB_CODE=0
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_JACK=1
        JUCE_ALSA=1
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_PLUGINHOST_VST3=0
        JUCE_PLUGINHOST_LADSPA=0
        JUCE_PLUGINHOST_LV2=0
    INTERFACE
        $<TARGET_PROPERTY:juce_static,COMPILE_DEFINITIONS>)
target_include_directories(juce_static
    INTERFACE $<TARGET_PROPERTY:juce_static,INCLUDE_DIRECTORIES>)
set_target_properties(juce_static PROPERTIES POSITION_INDEPENDENT_CODE ON)
# JUCE's own sources are not ours to lint.
target_compile_options(juce_static PRIVATE -w)
