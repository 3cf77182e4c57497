#!/usr/bin/env bash
# Installs dependencies, builds everything with the sanitizers and runs all
# tests; then builds the optimised release and runs the tests there too (the
# optimiser finds warnings and faults the debug build does not).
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
