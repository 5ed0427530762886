#!/usr/bin/env bash
# Configures and builds into build/ (or the directory given as $1, with extra CMake options after it).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$root/build}
shift || true
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$dir" --parallel 2 -- --quiet 2>/dev/null || cmake --build "$dir" --parallel 2
