#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, AddressSanitizer and UndefinedBehaviorSanitizer,
# and runs each for a while.  scripts/fuzz.sh [SECONDS] [TARGET...]
# Crashers land in build-fuzz/crashes/; add them to the tests as regression cases.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(load_scan settings)

"$root/scripts/deps.sh" fuzz
dir=$root/build-fuzz
CC=clang CXX=clang++ "$root/scripts/build.sh" "$dir" -DCORVANA_FUZZ=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo
mkdir -p "$dir/crashes"
for t in "${targets[@]}"; do
  corpus=$dir/corpus/$t
  mkdir -p "$corpus"
  echo "== fuzz_$t for ${seconds}s"
  rc=0
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "$dir/tests/fuzz/fuzz_$t" -max_total_time="$seconds" -max_len=65536 -timeout=10 \
    -artifact_prefix="$dir/crashes/$t-" -print_final_stats=1 \
    "$corpus" "$root/tests/fuzz/corpus/$t" $([ "$t" = load_scan ] && echo "$root/tests/fixtures") \
    >"$dir/fuzz_$t.log" 2>&1 || rc=$?
  grep -E 'stat::number_of_executed_units|Done [0-9]+ runs' "$dir/fuzz_$t.log" || true
  if [ $rc -ne 0 ]; then
    tail -40 "$dir/fuzz_$t.log" >&2
    echo "fuzz_$t failed; crashers in $dir/crashes" >&2
    exit 1
  fi
done
