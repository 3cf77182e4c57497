#!/usr/bin/env bash
# Installs dependencies, builds everything with the sanitizers and runs all
# tests; then builds the optimised release and runs the tests there too (the
# optimiser finds warnings and faults the debug build does not); then runs
# the example program as a user would, the ThreadSanitizer program, and
# builds the benchmarks.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# Let clones in other folders share the compiler cache.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
jobs="$(nproc)"
# The rendering tests must find the headless OpenGL (Mesa over EGL), not skip.
export QEN_REQUIRE_OPENGL=1

cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DQEN_SANITIZE=ON -DQEN_WERROR=ON >/dev/null
cmake --build build-test -j"$jobs"
ctest --test-dir build-test --output-on-failure -j"$jobs"

cmake -S . -B build-release-test -DCMAKE_BUILD_TYPE=Release -DQEN_WERROR=ON >/dev/null
cmake --build build-release-test -j"$jobs"
ctest --test-dir build-release-test --output-on-failure -j"$jobs"

# The example program, as the README has a user run it (on the release build).
bash scripts/run-example.sh build-release-test

# What the libraries promise to be thread-safe, under ThreadSanitizer (a
# small program in a build of its own; runs in about a second).
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQEN_TSAN=ON -DQEN_WERROR=ON -DQEN_BUILD_TESTS=OFF >/dev/null
cmake --build build-tsan -j"$jobs" --target qen_tsan_threads
TSAN_OPTIONS="halt_on_error=1" ./build-tsan/qen_tsan_threads

# The fuzz targets (libFuzzer, a clang build of its own): each runs over its
# checked-in corpus and a fixed number of new inputs (tests/fuzz/README.md).
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS_DEBUG="-g -O1" -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DQEN_FUZZ=ON -DQEN_WERROR=ON \
  -DQEN_BUILD_TESTS=OFF -DQEN_BUILD_PYTHON=OFF >/dev/null
cmake --build build-fuzz -j"$jobs" --target qen_fuzz_all
ctest --test-dir build-fuzz --output-on-failure -j2

# The benchmarks must keep building (they are run by hand).
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQEN_WERROR=ON -DQEN_BUILD_TESTS=OFF -DQEN_BUILD_BENCH=ON >/dev/null
cmake --build build-bench -j"$jobs" --target qen_bench qen_bench_archive
