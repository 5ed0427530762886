#!/usr/bin/env bash
# Shows that the build holds the layers: builds each probe of cmake/layerprobes.cmake in the
# configured build directory given ($1, default build/). An include that runs upward, or
# across to a folder not linked, must fail because its header is not found; one that runs
# downward must build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$root/build}
list=$dir/layer_probes/probes.txt
[[ -f $list ]] || { echo "no $list: configure $dir with tests first" >&2; exit 1; }
bad=0
while read -r target header expect; do
  if log=$(cmake --build "$dir" --target "$target" -- -j1 2>&1); then
    if [[ $expect == fails ]]; then
      echo "FAIL: $target built, though $header lies above or beside its folder"
      bad=1
    else
      echo "ok: $target builds"
    fi
  elif [[ $expect == builds ]]; then
    echo "FAIL: $target did not build:"
    echo "$log" | tail -5
    bad=1
  elif grep -q "$header: No such file" <<<"$log"; then
    echo "ok: $target fails, $header not found"
  else
    echo "FAIL: $target failed for another reason:"
    echo "$log" | tail -5
    bad=1
  fi
done <"$list"
exit $bad
