#!/usr/bin/env bash
# Configures and builds one of the project's builds, showing its progress.
#   Scripts/build.sh release [TARGET...]   optimised build in build/release; everything (tests and
#                                          benchmarks included) unless targets are named
#   Scripts/build.sh sanitize [TARGET...]  clang build with AddressSanitizer, UndefinedBehaviorSanitizer
#                                          and the fuzz targets, in build/sanitize
#   Scripts/build.sh thread [TARGET...]    clang build with ThreadSanitizer, in build/thread; run its
#                                          tests with TSAN_OPTIONS=halt_on_error=1 to stop at a race
#                                          and suppressions=$PWD/Scripts/thread-suppressions.txt for
#                                          the renderer's and the sound's libraries, and
#                                          atexit_sleep_ms=0 (otherwise every exit waits a second,
#                                          past what the signal tests allow); the suites that draw
#                                          also need detect_deadlocks=0: in a long run of frames
#                                          its lock-order checker stops with a failed CHECK once
#                                          it counts 64 locks held by one thread
set -euo pipefail
cd "$(dirname "$0")/.."

kind=${1:-release}
shift || true
targets=()
for target in "$@"; do
    targets+=(--target "$target")
done
# A build folder is configured once; after that the build itself runs CMake again when a
# CMakeLists.txt changes, so a build with nothing changed costs no configure.
configured() {
    [ -f "$1/build.ninja" ] && [ -f "$1/CMakeCache.txt" ]
}
case "$kind" in
    release)
        configured build/release ||
            cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DWENDAX_BENCH=ON
        cmake --build build/release "${targets[@]}"
        ;;
    sanitize)
        configured build/sanitize ||
            CC=clang CXX=clang++ cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
                -DWENDAX_SANITIZE=ON -DWENDAX_FUZZ=ON -DWENDAX_BENCH=OFF
        cmake --build build/sanitize "${targets[@]}"
        ;;
    thread)
        CC=clang CXX=clang++ cmake -S . -B build/thread -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
            -DWENDAX_THREAD_SANITIZE=ON -DWENDAX_BENCH=OFF
        cmake --build build/thread "${targets[@]}"
        ;;
    *)
        echo "usage: $0 release|sanitize|thread [TARGET...]" >&2
        exit 2
        ;;
esac
