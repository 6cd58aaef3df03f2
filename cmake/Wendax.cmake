# Shared target helpers. Every folder under Code/ declares its library with
# wendax_library(); every folder under Tests/ its test program with wendax_test().

# The subsystem folders in build order; Code/, Tests/ and Bench/ mirror it.
set(WENDAX_CODE_FOLDERS
    Platform/Host
    Platform/Dialogs
    Platform/Threads
    Platform/Files
    Core/Foundation
    Core/Geometry
    Core/File
    Core/VM/Lua
    Core/VM
    Vozeru/Agents
    Vozeru/ContainerAgent
    Core/Networking
    Vozeru/Libraries
    Vozeru/Neural
    Platform/Window
    Platform/Input
    Platform/Net
    Platform/Http
    Platform/Serial
    Platform/Midi
    Platform/Sound
    Platform/OpenGL
    Platform/Gpu
    Platform/RenderKit
    Platform/Physics
    Core/RWVisual
    Core/KarmaSimulator
    Vozeru/Genome
    Vozeru/Terrain
    Vozeru/Components
    Vozeru/WindowMaker
    Atmosphere/Wendax
    Crust
)

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

# Flags for the project's own code only; third-party headers come in as SYSTEM.
set(WENDAX_WARNINGS -Wall -Wextra -Werror -Wno-unused-parameter -Wformat=2)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # g++ 12 reports false overlaps in std::string concatenation at -O3 (GCC bug 105651).
    list(APPEND WENDAX_WARNINGS -Wno-restrict)
endif()

# lld links the many test and fuzz programs in a third of the processor time the default
# linker takes, which matters most where CI builds on two cores.
include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=lld" WENDAX_HAVE_LLD)
if(WENDAX_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
endif()

if(WENDAX_SANITIZE)
    # Line tables are all the sanitizers' reports need, and -O1 builds faster.
    set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O1 -gline-tables-only -DNDEBUG" CACHE STRING "" FORCE)
    set(CMAKE_C_FLAGS_RELWITHDEBINFO "-O1 -gline-tables-only -DNDEBUG" CACHE STRING "" FORCE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()

if(WENDAX_THREAD_SANITIZE)
    if(WENDAX_SANITIZE)
        message(FATAL_ERROR "ThreadSanitizer cannot be combined with AddressSanitizer")
    endif()
    set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O1 -gline-tables-only -DNDEBUG" CACHE STRING "" FORCE)
    set(CMAKE_C_FLAGS_RELWITHDEBINFO "-O1 -gline-tables-only -DNDEBUG" CACHE STRING "" FORCE)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()

# Adds a folder only once it holds a CMakeLists.txt, so the build order can list
# every subsystem before all of them exist.
function(wendax_subdirectory dir)
    if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt")
        add_subdirectory(${dir})
    endif()
endfunction()

# wendax_library(<name> SOURCES ... [PUBLIC_DEPS ...] [PRIVATE_DEPS ...])
# The include root is Code/, so headers are included as "Core/Foundation/GCPtr.h".
function(wendax_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/Code)
    target_compile_options(${name} PRIVATE ${WENDAX_WARNINGS})
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    # Every library a fuzz target reaches gives it coverage feedback.
    if(WENDAX_FUZZ)
        target_compile_options(${name} PRIVATE -fsanitize=fuzzer-no-link)
    endif()
endfunction()

# The flags of every test program's own files. Their code is calls into the libraries, which
# keep their own optimisation: unoptimised, a test file compiles in two thirds of the time it
# takes at -O1, and the test programs are a third of what CI compiles.
function(wendax_test_flags target)
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/Tests)
    target_compile_options(${target} PRIVATE ${WENDAX_WARNINGS})
    # SDL's flags define _REENTRANT for the programs that link it, and a precompiled header is
    # taken only where the macros it was made with are the same; glibc does nothing with it.
    target_compile_definitions(${target} PRIVATE _REENTRANT)
    target_compile_options(${target} PRIVATE -O0)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        # g++ 12 reports false bounds errors inside std::string concatenation. In a unity file a
        # fixture in one file's anonymous namespace counts as a header's type.
        target_compile_options(${target} PRIVATE -Wno-array-bounds -Wno-stringop-overflow -Wno-subobject-linkage)
    endif()
endfunction()

# Every test file parses GoogleTest: one precompiled header, made once with the test flags, serves
# every test program.
function(wendax_test_precompiled_header)
    if(TARGET wendax_test_pch)
        return()
    endif()
    set(source ${PROJECT_BINARY_DIR}/wendax_test_pch.cpp)
    if(NOT EXISTS ${source})
        file(WRITE ${source} "// The translation unit that makes the test programs' precompiled header.\n")
    endif()
    add_library(wendax_test_pch STATIC ${source})
    wendax_test_flags(wendax_test_pch)
    target_link_libraries(wendax_test_pch PRIVATE GTest::gtest)
    target_precompile_headers(wendax_test_pch PRIVATE <gtest/gtest.h> <string> <vector>)
endfunction()

# wendax_test(<name> SOURCES ... DEPS ...): one GoogleTest program, one CTest entry. Its files are
# compiled eight to a unity file, so names in a file's anonymous namespace must not repeat those
# of other files of the same program.
function(wendax_test name)
    cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS" ${ARGN})
    if(NOT TARGET GTest::gtest_main)
        find_package(GTest REQUIRED)
    endif()
    wendax_test_precompiled_header()
    add_executable(${name} ${ARG_SOURCES})
    wendax_test_flags(${name})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gmock GTest::gtest_main)
    target_precompile_headers(${name} REUSE_FROM wendax_test_pch)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    add_test(NAME ${name} COMMAND ${name})
    # A guard against hangs only: under the sanitizers at a load of 25 on 8 cores a whole suite
    # took over 200 s.
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 900)
    endif()
    # Tests never wait for a person: dialogs answer with their default.
    set(environment "CI=1;SDL_VIDEODRIVER=offscreen;WENDAX_TEST_DATA=${PROJECT_SOURCE_DIR}/Tests/Data")
    # The software rasteriser's own threads may still be ending when the leak checker stops the
    # process's threads at its exit, and its tracer then faults ("LeakSanitizer has encountered
    # a fatal error", seen under load); under the sanitizers it rasterises on the drawing thread.
    if(WENDAX_SANITIZE)
        string(APPEND environment ";LP_NUM_THREADS=0")
    endif()
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${environment}")
endfunction()

# wendax_benchmark(<name> SOURCES ... DEPS ... [OWN_MAIN]): OWN_MAIN for a benchmark that must
# tear down what it made once the runs are over, before the engine's statics go.
function(wendax_benchmark name)
    cmake_parse_arguments(ARG "OWN_MAIN" "" "SOURCES;DEPS" ${ARGN})
    if(NOT TARGET benchmark::benchmark)
        find_package(benchmark REQUIRED)
    endif()
    add_executable(${name} ${ARG_SOURCES})
    # Bench/ for the helpers the benchmarks share ("Support/...").
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/Bench)
    target_compile_options(${name} PRIVATE ${WENDAX_WARNINGS})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
    if(NOT ARG_OWN_MAIN)
        target_link_libraries(${name} PRIVATE benchmark::benchmark_main)
    endif()
    add_dependencies(wendax_benchmarks ${name})
endfunction()

# wendax_fuzzer(<name> SOURCES ... DEPS ... [SEEDS dir] [SECONDS n] [SEEDS_ONLY]): a libFuzzer
# target that CTest runs for a bounded time over its seed corpus, ten seconds unless it says
# otherwise: CI runs every target on two processors, so each second of every target is a second
# of CI. SEEDS_ONLY runs each seed once and fuzzes nothing new: for a target that finds faults
# still open within its seconds, whose kept seeds CI must hold while they are mended.
function(wendax_fuzzer name)
    cmake_parse_arguments(ARG "SEEDS_ONLY" "SEEDS;SECONDS" "SOURCES;DEPS" ${ARGN})
    if(NOT WENDAX_FUZZ)
        return()
    endif()
    if(NOT ARG_SECONDS)
        set(ARG_SECONDS 10)
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_compile_options(${name} PRIVATE ${WENDAX_WARNINGS} -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE ${ARG_DEPS})
    set(corpus ${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus)
    add_test(NAME ${name}
        COMMAND ${CMAKE_COMMAND} -E env CI=1
            ${CMAKE_COMMAND} -DFUZZER=$<TARGET_FILE:${name}> -DCORPUS=${corpus}
            -DSEEDS=${ARG_SEEDS} -DSECONDS=${ARG_SECONDS} -DSEEDS_ONLY=${ARG_SEEDS_ONLY}
            -P ${PROJECT_SOURCE_DIR}/cmake/RunFuzzer.cmake)
    set_tests_properties(${name} PROPERTIES TIMEOUT 600 LABELS fuzz)
endfunction()
