# Applies cmake/juce-string-bytes.patch to JUCE's modules (see
# JuceStatic.cmake), run as
#   cmake -DPATCH=<patch> -DMODULE_DIRS=<dir|dir> -DDEST=<folder> -P ApplyJucePatch.cmake
# by the build, which makes the patched copy in DEST from Debian's module
# folders; or with -DCHECK=ON instead of DEST at configure time, which only
# tries the patch on Debian's folders (writing nothing). The patch must
# apply exactly as written (no hunk matched loosely, nothing left beside
# the files), else no copy is left and this fails naming the file and the
# hunks that do not apply. Every file of a new copy is made newer than
# anything built from an earlier copy (file(COPY) keeps Debian's times), so
# that every object whose recorded dependencies include one of them is
# built again.

foreach(var PATCH MODULE_DIRS)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "ApplyJucePatch.cmake needs -D${var}=...")
    endif()
endforeach()
find_program(PATCH_PROGRAM patch REQUIRED)
string(REPLACE "|" ";" module_dirs "${MODULE_DIRS}")
get_filename_component(patch_name "${PATCH}" NAME)

# Tries the patch on the folder that holds the modules; fails saying why.
function(apply_patch folder)
    set(patch_args --batch --forward --fuzz=0 --no-backup-if-mismatch -p1 -d "${folder}" -i "${PATCH}")
    execute_process(
        COMMAND "${PATCH_PROGRAM}" --dry-run ${patch_args}
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(result EQUAL 0 AND NOT ARGN STREQUAL "DRY_RUN")
        execute_process(
            COMMAND "${PATCH_PROGRAM}" --quiet ${patch_args}
            RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    endif()
    if(NOT result EQUAL 0)
        if(DEFINED DEST)
            file(REMOVE_RECURSE "${DEST}")
        endif()
        message(FATAL_ERROR "${patch_name} does not apply exactly to Debian's JUCE modules in ${folder}:\n${output}")
    endif()
endfunction()

if(CHECK)
    list(GET module_dirs 0 first_module)
    get_filename_component(modules_folder "${first_module}" DIRECTORY)
    apply_patch("${modules_folder}" DRY_RUN)
    return()
endif()

message(STATUS "Copying Debian's JUCE modules into ${DEST} and applying ${patch_name}")
file(REMOVE_RECURSE "${DEST}")
file(MAKE_DIRECTORY "${DEST}")
file(COPY ${module_dirs} DESTINATION "${DEST}")
apply_patch("${DEST}")

file(GLOB_RECURSE copied_files "${DEST}/*")
file(TOUCH ${copied_files})
file(TOUCH "${DEST}/.stamp")
