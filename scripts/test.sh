#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: unit and widget tests on Qt's
# offscreen platform and end-to-end tests of the real program in Xvfb; then all of them
# again built with AddressSanitizer and UndefinedBehaviorSanitizer; then a short run of the
# fuzzers over their corpus.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh" fuzz

echo "== build and test"
"$root/scripts/build.sh" "$root/build"
(cd "$root/build" && ctest --output-on-failure --parallel 2 --timeout 300)

echo "== build and test with AddressSanitizer and UndefinedBehaviorSanitizer"
"$root/scripts/build.sh" "$root/build-asan" -DCORVANA_SANITIZE=ON
(cd "$root/build-asan" &&
  LSAN_OPTIONS="suppressions=$root/tests/lsan.supp" \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --output-on-failure --parallel 2 --timeout 600)

echo "== fuzzing smoke run"
"$root/scripts/fuzz.sh" "${CORVANA_FUZZ_SECONDS:-15}"
