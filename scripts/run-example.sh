#!/usr/bin/env bash
# Installs dependencies, builds the release libraries and the example program
# (into build/, or the build folder given) and runs it: it writes a small
# model into <build>/example.kwfx, reads it back and prints what it found.
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${1:-build}"
bash scripts/install-deps.sh
if [ ! -f "$dir/CMakeCache.txt" ]; then
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DQEN_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$dir" -j"$(nproc)" --target qen_example
"$dir/examples/qen_example" "$dir/example.kwfx"
