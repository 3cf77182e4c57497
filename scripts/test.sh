#!/usr/bin/env bash
# Installs dependencies, builds everything with the sanitizers and runs all
# tests; then builds the optimised release libraries with the Python modules,
# the example program and the benchmarks (the optimiser finds warnings the
# debug build does not), runs the example as a user would and checks an
# installed SDK; then the ThreadSanitizer program and the fuzz targets.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# Let clones in other folders share the compiler cache.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
jobs="$(nproc)"
# Ninja schedules single files across all targets: a test program compiles
# while the libraries below it still link, and no single large file (the
# Python module's wrapper) waits for a whole target before it starts.
# A build folder made before with another generator is made anew.
configure() {
  local dir="$1"
  shift
  if [ -f "$dir/CMakeCache.txt" ] && ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$dir/CMakeCache.txt"; then
    rm -rf "$dir"
  fi
  ${wrap:-} cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
}
# The sanitized programs are large (line tables, instrumentation): lld links
# them in a third of the time ld takes. The release libraries keep ld.
lld=(-DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld
  -DCMAKE_MODULE_LINKER_FLAGS=-fuse-ld=lld)
# The rendering tests must find the headless OpenGL (Mesa over EGL), not skip.
export QEN_REQUIRE_OPENGL=1

# Line tables are all the sanitizers' reports need, and cost far less to
# build and link than full debug information.
configure build-test -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG="-g1" -DCMAKE_CXX_FLAGS_DEBUG="-g1" \
  -DQEN_SANITIZE=ON -DQEN_WERROR=ON "${lld[@]}"
cmake --build build-test -j"$jobs"
ctest --test-dir build-test --output-on-failure -j"$jobs"

# The release libraries, the Python modules, the example program and the
# benchmarks in one build (the benchmarks are run by hand); the example runs
# as the README has a user run it. The libraries, the Python modules and the
# example are configured and built first with libzip hidden from pkg-config,
# as on a machine without it: only the tests and the benchmarks read with it.
# Then the SDK is installed into a temporary prefix and used from there
# alone: the README's example built with find_package and with pkg-config,
# and its Python example.
release=(-DCMAKE_BUILD_TYPE=Release -DQEN_WERROR=ON -DQEN_BUILD_TESTS=OFF -DQEN_BUILD_PYTHON=ON)
wrap=tests/cmake/without-libzip.sh configure build-release "${release[@]}" -DQEN_BUILD_BENCH=OFF
tests/cmake/without-libzip.sh cmake --build build-release -j"$jobs" --target QenCore QenKWFx qen_example _kwfx _qencore
configure build-release "${release[@]}" -DQEN_BUILD_BENCH=ON
cmake --build build-release -j"$jobs" --target qen_bench qen_bench_archive qen_bench_add_state qen_bench_killed_writes qen_bench_open qen_bench_scan \
  qen_check_zip64 qen_bench_alloc_failures qen_bench_many_cases qen_check_thread_locals qen_py_sweep
bash scripts/run-example.sh build-release
# Again on a path as users on a UTF-8 host write it.
./build-release/examples/qen_example "build-release/Jürgen Müller 数据 Ωmega 🚀.kwfx"
bash tests/install/check_install.sh build-release
# Archive writes killed at random points leave the old archive or the
# complete new one (20 rounds, some seconds).
./build-release/bench/qen_bench_killed_writes
# Allocations of any size made to fail, one in turn and every one from the
# N-th on, in small creates, reads, appends and opens: every allocation at
# least once, those of the set-up and of a write's close in both ways (with a
# password: a sample, then, with no worker threads, every allocation of the
# close and of a read's last entry but key derivation's rounds): every run
# ends normally, with the archive, its folder and what was read judged (some
# minutes on 2 cores; a fork a run, so it slows most where other cores fork).
./build-release/bench/qen_bench_alloc_failures
# Memory running out on a new thread's first use of the libraries' and
# libstdc++'s thread-local storage, the libraries loaded at run time by a C
# program as Python loads them, and in a close that starts the archive's
# workers, exhausted from each of its allocations on: every run ends
# normally (some seconds).
./build-release/bench/qen_check_thread_locals
# Allocations failing in the Python modules: each kind of call (constructors and
# drops, Str, Variant and image arguments and results, vector and map
# conversions and pop, the accessors that keep their owner, dispatchers, a
# container class's first use), then every callable flat function of both
# modules (enumerated from them: each covered or left out with its reason),
# with its k-th C allocation and its k-th allocation of Python's own
# failing, once and from then on: no signal or abort, MemoryError or the
# ordinary result, the objects as they were, memory flat over repeated
# failing runs of the calls that kept memory, and the importing thread's
# first JPEG call. CI runs a fixed slice (--slice): every kind in the four
# modes at 3 k, every flat function once under a failing allocation (the
# modes in turn along the table), the memory checks whole (about 2,300
# runs, each a forked child: 25 s of CPU on 2 cores where a fork is cheap,
# 2.7 million page faults against the whole sweep's 33 million, so some 5
# to 7 minutes where page faults are costly). The whole sweep (1,191 functions,
# some 47,000 runs: about 4 minutes of CPU where a fork is cheap, an hour
# where page faults are costly) runs on demand, the same line without
# --slice (README.md, "Writing archives").
# The interpreter the modules were built for.
python="$(sed -n 's/^Python3_EXECUTABLE:[A-Z]*=//p' build-release/CMakeCache.txt)"
"$python" bench/oom/python/alloc_failures.py build-release --slice
# The sweep's --parts: each part alone runs something, a choice that runs
# nothing fails (some seconds).
QEN_SWEEP_BUILD="$PWD/build-release" PYTHONDONTWRITEBYTECODE=1 "$python" -m pytest -q -p no:cacheprovider \
  bench/oom/python/test_parts.py
# The Python calls whose native copies run out of memory under an
# address-space limit, which the sanitized run cannot set (about a second).
PYTHONPATH="$PWD/build-release/python" PYTHONDONTWRITEBYTECODE=1 "$python" -m pytest -q -p no:cacheprovider \
  tests/Bindings/Python/test_memory_containers.py -k native_memory

# What the libraries promise to be thread-safe, and the ZIP layer's worker
# threads, under ThreadSanitizer (small programs in a build of their own;
# they run in a few seconds).
configure build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQEN_TSAN=ON -DQEN_WERROR=ON -DQEN_BUILD_TESTS=OFF
cmake --build build-tsan -j"$jobs" --target qen_tsan_threads qen_tsan_zip
TSAN_OPTIONS="halt_on_error=1" ./build-tsan/qen_tsan_threads
TSAN_OPTIONS="halt_on_error=1" ./build-tsan/qen_tsan_zip

# The fuzz targets (libFuzzer, a clang build of its own): each runs over its
# checked-in corpus and a fixed number of new inputs (tests/fuzz/README.md).
configure build-fuzz -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS_DEBUG="-g1 -O1" -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1" -DQEN_FUZZ=ON -DQEN_WERROR=ON \
  -DQEN_BUILD_TESTS=OFF -DQEN_BUILD_PYTHON=OFF "${lld[@]}"
cmake --build build-fuzz -j"$jobs" --target qen_fuzz_all
ctest --test-dir build-fuzz --output-on-failure -j2
