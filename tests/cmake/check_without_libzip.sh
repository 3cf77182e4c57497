#!/usr/bin/env bash
# A machine without libzip configures the libraries, the Python modules and
# the example (nothing in their build names libzip); the tests and the
# benchmarks, which read archives back with it, refuse to configure and say
# why. Configures only, in temporary folders.
#
#   tests/cmake/check_without_libzip.sh SOURCE_DIR [CMAKE_ARGS...]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
src="$(cd "${1:?usage: check_without_libzip.sh SOURCE_DIR [CMAKE_ARGS...]}" && pwd)"
shift
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "without libzip: $*" >&2; exit 1; }

configure() {
  local dir="$1"
  shift
  "$here/without-libzip.sh" cmake -S "$src" -B "$work/$dir" -G Ninja "$@" >"$work/$dir.log" 2>&1
}

configure libs "$@" -DQEN_BUILD_TESTS=OFF -DQEN_BUILD_BENCH=OFF -DQEN_BUILD_PYTHON=ON -DQEN_BUILD_EXAMPLES=ON ||
  { cat "$work/libs.log" >&2; fail "the libraries do not configure"; }
for target in QenCore QenKWFx _kwfx _qencore qen_example; do
  grep -q "^build [^:]*: [A-Z_]*LINKER__$target[_ ]" "$work/libs/build.ninja" || fail "no $target in the build"
done
if grep -n -i 'libzip\|-lzip\b' "$work/libs/build.ninja"; then
  fail "the build of the libraries names libzip"
fi

# option, what the message names
for row in "QEN_BUILD_TESTS=ON QEN_BUILD_BENCH=OFF|the tests (QEN_BUILD_TESTS)" \
           "QEN_BUILD_TESTS=OFF QEN_BUILD_BENCH=ON|the benchmarks (QEN_BUILD_BENCH)"; do
  options="${row%%|*}"
  users="${row#*|}"
  dir="$(echo "$options" | tr ' =' '__')"
  args=()
  for o in $options; do args+=("-D$o"); done
  if configure "$dir" "$@" "${args[@]}" -DQEN_BUILD_PYTHON=OFF; then
    fail "$options configures without libzip"
  fi
  grep -qF "libzip is needed by $users" "$work/$dir.log" ||
    { cat "$work/$dir.log" >&2; fail "$options: no message that $users need libzip"; }
done
echo "without libzip ok"
