#!/usr/bin/env bash
# Runs a command with libzip hidden from pkg-config, as on a machine without
# it: pkg-config searches only a temporary folder of links to every other
# .pc file of its usual search path. Nothing is uninstalled.
#
#   tests/cmake/without-libzip.sh COMMAND [ARGS...]
set -euo pipefail
overlay="$(mktemp -d)"
trap 'rm -rf "$overlay"' EXIT
search="${PKG_CONFIG_PATH:+$PKG_CONFIG_PATH:}${PKG_CONFIG_LIBDIR:-$(pkg-config --variable pc_path pkg-config)}"
IFS=: read -ra dirs <<<"$search"
for dir in "${dirs[@]}"; do
  [ -d "$dir" ] || continue
  for pc in "$dir"/*.pc; do
    [ -e "$pc" ] || continue
    name="$(basename "$pc")"
    # The first of a name wins, as in pkg-config's own search.
    [ "$name" = libzip.pc ] || [ -e "$overlay/$name" ] || ln -s "$pc" "$overlay/$name"
  done
done
export PKG_CONFIG_LIBDIR="$overlay"
unset PKG_CONFIG_PATH
if pkg-config --exists libzip; then
  echo "without-libzip: pkg-config still finds libzip" >&2
  exit 1
fi
"$@"
