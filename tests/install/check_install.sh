#!/usr/bin/env bash
# Installs a build into a temporary prefix and uses it as an application
# would, from that prefix alone: the README's C++ example built once with
# find_package and once with pkg-config, both run, and the README's Python
# blocks run with PYTHONPATH set to the installed site-packages only.
#
#   tests/install/check_install.sh BUILD_DIR
set -euo pipefail
src="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${1:?usage: check_install.sh BUILD_DIR}" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
fail() { echo "install check: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

# The layout, and nothing internal.
for f in lib/libQenCore.so lib/libQenCore.so.3 lib/libQenKWFx.so lib/libQenKWFx.so.3 \
         include/qen/CoreComponent.h include/qen/PtrRef.h include/qen/kwfx/File.h \
         lib/cmake/QenKWFx/QenKWFxConfig.cmake lib/cmake/QenKWFx/QenKWFxConfigVersion.cmake \
         lib/pkgconfig/qencore.pc lib/pkgconfig/qenkwfx.pc; do
  [ -e "$prefix/$f" ] || fail "missing $f"
done
[ "$(find "$prefix/include" -mindepth 1 -maxdepth 1)" = "$prefix/include/qen" ] || fail "more than include/qen installed"
site="$(dirname "$(find "$prefix" -name kwfx.py)")"
for f in kwfx.py qencore.py; do [ -f "$site/$f" ] || fail "missing $f in $site"; done
for m in _kwfx _qencore; do ls "$site"/$m*.so >/dev/null 2>&1 || fail "missing $m in $site"; done
# No run path into the build tree: none, or one relative to the file.
while IFS= read -r so; do
  runpath="$(readelf -d "$so" | sed -n 's/.*(\(RPATH\|RUNPATH\)).*\[\(.*\)\]/\2/p')"
  case "$runpath" in ""|'$ORIGIN'*) ;; *) fail "$so has the run path $runpath" ;; esac
done < <(find "$prefix" -name '*.so*' -type f)

# File names in the binaries are relative to the source folder: no path of
# the machine that built them (the run path is checked above).
while IFS= read -r so; do
  found="$(strings -a "$so" | grep -cF "$src/" || true)"
  [ "$found" = 0 ] || fail "$so holds $found texts with the source folder's path, as: $(strings -a "$so" | grep -F "$src/" | head -3 | tr '\n' ' ')"
done < <(find "$prefix" -name '*.so*' -type f)

mkdir "$work/app"
python3 "$src/tests/install/readme_blocks.py" "$src/README.md" "$work/app"
cd "$work/app"
for f in CMakeLists.txt beam_example.cpp build-with-pkg-config.sh beam_example.py; do
  [ -f "$f" ] || fail "README has no block named $f"
done

# find_package, with the prefix as the only place to look.
cmake -S . -B build-cmake -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-cmake >/dev/null
(mkdir run-cmake && cd run-cmake && ../build-cmake/beam_example) || fail "the find_package build failed to run"

# The package refuses a version it does not provide.
mkdir newer
printf 'cmake_minimum_required(VERSION 3.18)\nproject(newer NONE)\nfind_package(QenKWFx 4.0 REQUIRED)\n' \
  > newer/CMakeLists.txt
if cmake -S newer -B newer/build -DCMAKE_PREFIX_PATH="$prefix" >/dev/null 2>&1; then
  fail "find_package(QenKWFx 4.0) was satisfied"
fi

# pkg-config, as the README has it.
PKG_CONFIG_PATH="$prefix/lib/pkgconfig" bash build-with-pkg-config.sh
(mkdir run-pkg-config && cd run-pkg-config && ../beam_example) || fail "the pkg-config build failed to run"

# Python, from the installed modules only, in the interpreter they were built for.
python="$(sed -n 's/^Python3_EXECUTABLE:[A-Z]*=//p' "$build/CMakeCache.txt")"
mkdir run-python
(cd run-python && PYTHONPATH="$site" PYTHONNOUSERSITE=1 "${python:-python3}" ../beam_example.py > out.txt) \
  || fail "the Python example failed"
if grep -q "memory leak" run-python/out.txt; then fail "the Python example leaks"; fi
echo "install check passed: find_package, pkg-config and Python against $prefix"
