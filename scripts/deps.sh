#!/usr/bin/env bash
# Installs the Debian packages that Corvana needs and that are missing.
#   scripts/deps.sh build   what building and running the program needs
#   scripts/deps.sh test    that, plus what the tests need (X server, window manager, tools)
#   scripts/deps.sh fuzz    that, plus clang with libFuzzer and the sanitizers
set -euo pipefail

build=(cmake ninja-build g++ pkg-config qt6-base-dev libxcb1-dev libgl-dev libxml2-dev
       libcurl4-openssl-dev libsqlite3-dev)
test=(googletest libgtest-dev xvfb xauth openbox xdotool x11-utils imagemagick hyperfine desktop-file-utils
      appstream lintian dpkg-dev firefox-esr chromium python3 python3-cryptography util-linux iproute2)
fuzz=(clang libclang-rt-14-dev)

wanted=("${build[@]}")
case "${1:-build}" in
  build) ;;
  test) wanted+=("${test[@]}") ;;
  fuzz) wanted+=("${test[@]}" "${fuzz[@]}") ;;
  *) echo "usage: $0 build|test|fuzz" >&2; exit 2 ;;
esac

missing=()
for pkg in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
