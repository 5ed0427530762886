#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: unit and widget tests on Qt's
# offscreen platform, and end-to-end tests of the real program in Xvfb.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh" test
"$root/scripts/build.sh" "$root/build"
(cd "$root/build" && ctest --output-on-failure --parallel 2 --timeout 300)
