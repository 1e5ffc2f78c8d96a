# Fuzz targets. Each target is one source defining LLVMFuzzerTestOneInput.
# In a fuzzing build (KESTRIN_FUZZ, clang; see cmake/fuzz.sh) it becomes a
# libFuzzer program <name>_fuzzer. In every other build it becomes
# <name>_replay, which runs the stored inputs of tests/fuzz/corpus/<name>/
# (a seed corpus plus every input that ever failed) as the CTest
# fuzz_replay_<name>; under the sanitizer build that replay runs with
# AddressSanitizer and UndefinedBehaviorSanitizer.
#
#   kestrin_fuzz_target(name SOURCE file.cpp LIBS lib...)
function(kestrin_fuzz_target name)
    cmake_parse_arguments(ARG "" "SOURCE" "LIBS" ${ARGN})
    if(KESTRIN_FUZZ)
        add_executable(${name}_fuzzer ${ARG_SOURCE})
        target_link_libraries(${name}_fuzzer PRIVATE ${ARG_LIBS})
        target_link_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer)
    else()
        add_executable(${name}_replay ${ARG_SOURCE} ${PROJECT_SOURCE_DIR}/tests/fuzz/ReplayMain.cpp)
        target_link_libraries(${name}_replay PRIVATE ${ARG_LIBS})
        add_test(NAME fuzz_replay_${name}
                 COMMAND ${name}_replay ${PROJECT_SOURCE_DIR}/tests/fuzz/corpus/${name})
        set_tests_properties(fuzz_replay_${name} PROPERTIES TIMEOUT 600)
    endif()
endfunction()
