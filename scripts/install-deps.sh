#!/usr/bin/env bash
# Installs the Debian packages the suite needs to build and test. Idempotent:
# does nothing when every package is already installed.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git clang-format clang-tidy
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-svg-dev libqcustomplot-dev libqcustomplot2.1-qt6
  libboost-dev libboost-filesystem-dev
  libfftw3-dev libgsl-dev libxml2-dev libxml2-utils
  libsleef-dev libhwy-dev
  zlib1g-dev liblzma-dev liblz4-dev libxxhash-dev libzstd-dev
  libgif-dev libcairo2-dev
  libpoppler-glib-dev poppler-utils ghostscript fonts-dejavu-core
  nlohmann-json3-dev
  python3 python3-numpy python3-iminuit
  nodejs
  tar gzip bzip2
  tzdata
  locales
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

# The tests of numbers in a comma-decimal locale need de_DE.UTF-8.
ensure_locale() {
  if command -v localedef >/dev/null && ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
    echo "install-deps: generating the locale de_DE.UTF-8"
    $SUDO localedef -i de_DE -f UTF-8 de_DE.UTF-8
  fi
}

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  ensure_locale
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
ensure_locale
