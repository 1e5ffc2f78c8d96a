# Compiler settings shared by every target of the project.

# ccache sees paths relative to the checkout and ignores the build folder's
# name, so that every clone and build folder (CI clones afresh each run)
# shares one cache.
find_program(KESTRIN_CCACHE ccache)
if(KESTRIN_CCACHE)
    set(KESTRIN_CCACHE_LAUNCHER
        ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=true ${KESTRIN_CCACHE})
    set(CMAKE_C_COMPILER_LAUNCHER ${KESTRIN_CCACHE_LAUNCHER})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${KESTRIN_CCACHE_LAUNCHER})
endif()

if(KESTRIN_SANITIZE AND KESTRIN_TSAN)
    message(FATAL_ERROR "KESTRIN_SANITIZE and KESTRIN_TSAN exclude each other: use two build folders")
endif()
if(KESTRIN_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()
if(KESTRIN_TSAN)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()

# The analysis libraries must give the same numbers at every vector level:
# no fused multiply-add contraction, no fast-math reassociation, no -march.
function(kestrin_analysis_target target)
    target_compile_options(${target} PRIVATE -ffp-contract=off -fno-fast-math)
endfunction()

# Builds one static library from every .cpp of a folder (and its listed subfolders).
function(kestrin_glob_sources out)
    set(files)
    foreach(dir ${ARGN})
        file(GLOB found CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.c")
        list(APPEND files ${found})
    endforeach()
    set(${out} ${files} PARENT_SCOPE)
endfunction()

# One GoogleTest binary per test folder; every *.cpp in the folder is part of it.
# SKIP_TESTS takes a GoogleTest filter of tests that are not registered from
# the binary (because another CTest runs them in the environment they need).
function(kestrin_test_binary name)
    cmake_parse_arguments(ARG "" "SKIP_TESTS" "LIBS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
    if(NOT sources)
        return()
    endif()
    add_executable(${name} ${sources})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
    target_compile_options(${name} PRIVATE -ffp-contract=off)
    set(filter)
    if(ARG_SKIP_TESTS)
        set(filter TEST_FILTER "-${ARG_SKIP_TESTS}")
    endif()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 ${filter}
        WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
endfunction()

# kestrin_library(name FOLDERS dir... [EXCLUDE regex] [DEPS lib...]): a static
# library of every source in the folders (less those matching EXCLUDE), with the
# project root as its include root.
function(kestrin_library name)
    cmake_parse_arguments(ARG "" "EXCLUDE" "FOLDERS;DEPS" ${ARGN})
    kestrin_glob_sources(sources ${ARG_FOLDERS})
    if(ARG_EXCLUDE)
        list(FILTER sources EXCLUDE REGEX "${ARG_EXCLUDE}")
    endif()
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    target_compile_options(${name} PRIVATE -Wall -Wextra -Wno-unused-parameter)
endfunction()

# A fuzzing build (cmake/fuzz.sh, clang only) instruments every target for
# libFuzzer's coverage feedback; only the fuzz targets link the fuzzer itself.
if(KESTRIN_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "KESTRIN_FUZZ needs clang (CC=clang CXX=clang++)")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

include(KestrinFuzz)
