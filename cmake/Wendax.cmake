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

# wendax_test(<name> SOURCES ... DEPS ...): one GoogleTest program, one CTest entry.
function(wendax_test name)
    cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS" ${ARGN})
    if(NOT TARGET GTest::gtest_main)
        find_package(GTest REQUIRED)
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/Tests)
    target_compile_options(${name} PRIVATE ${WENDAX_WARNINGS})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gmock GTest::gtest_main)
    # Test programs need no heavy optimisation, and every one of their files parses
    # GoogleTest: a precompiled header and -O1 keep CI builds short.
    target_precompile_headers(${name} PRIVATE <gtest/gtest.h> <string> <vector>)
    if(CMAKE_BUILD_TYPE STREQUAL "Release")
        target_compile_options(${name} PRIVATE -O1)
    endif()
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        # g++ 12 at -O1 reports false bounds errors inside std::string concatenation.
        target_compile_options(${name} PRIVATE -Wno-array-bounds -Wno-stringop-overflow)
    endif()
    add_test(NAME ${name} COMMAND ${name})
    # A guard against hangs only: under the sanitizers at a load of 25 on 8 cores a whole suite
    # took over 200 s.
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 900)
    endif()
    # Tests never wait for a person: dialogs answer with their default.
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT}
        ENVIRONMENT "CI=1;SDL_VIDEODRIVER=offscreen;WENDAX_TEST_DATA=${PROJECT_SOURCE_DIR}/Tests/Data")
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

# wendax_fuzzer(<name> SOURCES ... DEPS ... [SEEDS dir]): a libFuzzer target that CTest
# runs for a bounded time over its seed corpus.
function(wendax_fuzzer name)
    cmake_parse_arguments(ARG "" "SEEDS;SECONDS" "SOURCES;DEPS" ${ARGN})
    if(NOT WENDAX_FUZZ)
        return()
    endif()
    if(NOT ARG_SECONDS)
        set(ARG_SECONDS 20)
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_compile_options(${name} PRIVATE ${WENDAX_WARNINGS} -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE ${ARG_DEPS})
    set(corpus ${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus)
    add_test(NAME ${name}
        COMMAND ${CMAKE_COMMAND} -E env CI=1
            ${CMAKE_COMMAND} -DFUZZER=$<TARGET_FILE:${name}> -DCORPUS=${corpus}
            -DSEEDS=${ARG_SEEDS} -DSECONDS=${ARG_SECONDS}
            -P ${PROJECT_SOURCE_DIR}/cmake/RunFuzzer.cmake)
    set_tests_properties(${name} PROPERTIES TIMEOUT 600 LABELS fuzz)
endfunction()
