# JUCE's modules, compiled once into the static library juce_static that the
# framework, the application and every test binary link.

find_package(JUCE CONFIG REQUIRED)
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)

# The modules that cmake/juce-string-bytes.patch changes (it says what it
# mends and why) are copied into the build folder with the patch applied
# (cmake/ApplyJucePatch.cmake), so that every file that includes them,
# JUCE's other modules and our own code alike, is compiled against the
# patched copy: its folder comes first on the include path. Every other
# module is Debian's as installed. Configure fails when the patch does not
# apply exactly. The build makes the copy anew when the patch or Debian's
# sources changed, or when the copy is gone, with every file of it newer
# than what was built from the last copy, so all that includes it is built
# again; an unchanged copy rebuilds nothing.
set(KESTRIN_JUCE_PATCH "${CMAKE_CURRENT_LIST_DIR}/juce-string-bytes.patch")
set(KESTRIN_PATCHED_JUCE "${CMAKE_BINARY_DIR}/juce-patched")
set(KESTRIN_PATCHED_JUCE_MODULES juce_core juce_gui_basics)

file(SHA256 "${KESTRIN_JUCE_PATCH}" kestrin_patch_stamp)
set(kestrin_patched_sources)
set(kestrin_module_dirs)
foreach(module IN LISTS KESTRIN_PATCHED_JUCE_MODULES)
    get_target_property(module_sources ${module} INTERFACE_SOURCES)
    set(module_cpp ${module_sources})
    list(FILTER module_cpp INCLUDE REGEX "/${module}\\.cpp$")
    list(LENGTH module_cpp module_cpp_count)
    if(NOT module_cpp_count EQUAL 1)
        message(FATAL_ERROR "Expected one ${module}.cpp among JUCE's ${module} sources, found: ${module_sources}")
    endif()
    get_filename_component(module_dir "${module_cpp}" DIRECTORY)
    # Debian's ${module}.cpp out, the patched copy in.
    list(REMOVE_ITEM module_sources "${module_cpp}")
    set_target_properties(${module} PROPERTIES INTERFACE_SOURCES "${module_sources}")
    list(APPEND kestrin_patched_sources "${KESTRIN_PATCHED_JUCE}/${module}/${module}.cpp")
    list(APPEND kestrin_module_dirs "${module_dir}")
    # Any change to Debian's files of the module configures and copies again.
    file(GLOB_RECURSE module_files "${module_dir}/*")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${module_files})
    foreach(module_file IN LISTS module_files)
        file(TIMESTAMP "${module_file}" module_file_time "%s" UTC)
        string(APPEND kestrin_patch_stamp ";${module_file}@${module_file_time}")
    endforeach()
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${KESTRIN_JUCE_PATCH}")

set(kestrin_stamp_file "${KESTRIN_PATCHED_JUCE}/.stamp")
# (A list on a command line is passed with '|' between its items.)
string(REPLACE ";" "|" kestrin_module_dir_arg "${kestrin_module_dirs}")
set(kestrin_apply_patch
    "${CMAKE_COMMAND}" "-DPATCH=${KESTRIN_JUCE_PATCH}" "-DMODULE_DIRS=${kestrin_module_dir_arg}")
set(kestrin_apply_script -P "${CMAKE_CURRENT_LIST_DIR}/ApplyJucePatch.cmake")
execute_process(COMMAND ${kestrin_apply_patch} -DCHECK=ON ${kestrin_apply_script}
                RESULT_VARIABLE kestrin_patch_result)
if(NOT kestrin_patch_result EQUAL 0)
    message(FATAL_ERROR "cmake/juce-string-bytes.patch must apply exactly (see above)")
endif()
# What the copy is made from, rewritten only when it changes, so that the
# build makes the copy again then.
file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/juce-patch-inputs.txt" CONTENT "${kestrin_patch_stamp}\n")
add_custom_command(
    OUTPUT "${kestrin_stamp_file}" ${kestrin_patched_sources}
    COMMAND ${kestrin_apply_patch} "-DDEST=${KESTRIN_PATCHED_JUCE}" ${kestrin_apply_script}
    DEPENDS "${KESTRIN_JUCE_PATCH}" "${CMAKE_CURRENT_LIST_DIR}/ApplyJucePatch.cmake"
            "${CMAKE_BINARY_DIR}/juce-patch-inputs.txt"
    COMMENT "Making the patched copy of JUCE's modules"
    VERBATIM)

add_library(juce_static STATIC ${kestrin_patched_sources} "${kestrin_stamp_file}")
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
target_include_directories(juce_static BEFORE PUBLIC "${KESTRIN_PATCHED_JUCE}")
target_include_directories(juce_static
    INTERFACE $<TARGET_PROPERTY:juce_static,INCLUDE_DIRECTORIES>)
set_target_properties(juce_static PROPERTIES POSITION_INDEPENDENT_CODE ON)
# JUCE's own sources are not ours to lint.
target_compile_options(juce_static PRIVATE -w)
