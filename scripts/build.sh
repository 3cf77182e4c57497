#!/usr/bin/env bash
# Installs dependencies and builds the release libraries into build/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DQEN_BUILD_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)"
