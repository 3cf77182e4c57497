#!/usr/bin/env bash
# Installs every Debian package the project needs to build and test.
# Idempotent: when everything is present it does nothing and prints nothing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config
  # The libraries (libQenCore: libjpeg, LodePNG; libQenKWFx: the rest).
  libjpeg62-turbo-dev liblodepng-dev libtinyxml-dev
  zlib1g-dev libbz2-dev libdeflate-dev libisal-dev libssl-dev
  # The Python modules.
  swig python3-dev
  # Only the tests and the benchmarks: libzip reads archives back in both;
  # lld links the sanitized programs, clang builds the fuzz targets.
  libzip-dev clang libclang-rt-14-dev lld
  googletest libgtest-dev libgmock-dev python3-pytest python3-numpy
  unzip zip 7zip libjpeg-turbo-progs
  libegl-dev libgl-dev libegl-mesa0 libgl1-mesa-dri libglu1-mesa-dev
  locales
  libbenchmark-dev libhdf5-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

if [ ${#missing[@]} -ne 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The tests convert numbers under a decimal-comma locale.
if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
  $SUDO sed -i 's/^# *\(de_DE\.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -qx 'de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
  $SUDO locale-gen >/dev/null
fi
