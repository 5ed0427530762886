#!/usr/bin/env bash
# Runs every benchmark on the 100,000-bookmark export and prints one table.
#   bench/run_all.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
[ -x "$build/bench/bench_load_scan" ] || "$root/scripts/build.sh" "$build"
file=${CORVANA_BENCH_FILE:-/tmp/corvana-bench-100k.html}
"$build/bench/bench_generate" "$file"

field() { grep -E "^$1" <<<"$2" | head -1 | sed -E 's/^[^ ]+( [^ ]+)*  +//'; }
scan=$("$build/bench/bench_load_scan" "$file")
window=$(QT_QPA_PLATFORM=offscreen "$build/bench/bench_window" "$file" 2>/dev/null)
bad=$("$build/bench/bench_bad_input" 2>/dev/null | tail -1)
prune=$(QT_QPA_PLATFORM=offscreen "$build/bench/bench_prune" "$file" 2>/dev/null || true)
memory=$(QT_QPA_PLATFORM=offscreen "$build/bench/bench_open_memory" "$file" 2>/dev/null)
check=$("$build/bench/bench_linkcheck" 2>/dev/null)
firefox=$("$build/bench/bench_firefox_places" 2>/dev/null)
checked() { grep -E "^  $1" <<<"$check" | sed -E 's/^ +[a-z ]+  +//'; }

size=$(field size "$scan" | cut -d, -f1)
loadscan=$(field load.scan "$scan")
peak=$(field 'peak memory' "$scan")
folders=$(field 'scan . folders' "$scan" | sed -E 's/^[0-9.]+ s +\(([^;]+);.*/\1/')
grep_ratio=$(field 'grep -oiE \| wc' "$scan" | sed -E 's/.*is ([0-9.]+) x.*/\1 x/')
cat_ratio=$(field 'cat > /dev/null' "$scan" | sed -E 's/.*takes ([0-9.]+) x.*/\1 x/')
open=$(field 'open via window' "$window" | sed -E 's/ *\(([0-9.]+) x.*/ (\1 x load+scan)/')
save=$(field 'save links' "$window" | sed -E 's/ *\(.*; ([0-9.]+) x.*/ (\1 x load+scan)/')
wpeak=$(field 'peak memory' "$window")

printf '%-34s %s\n' \
  "file size" "$size" \
  "load + scan" "$loadscan" \
  "scan with folders vs without" "$folders" \
  "open through the window" "$open" \
  "save links" "$save" \
  "peak memory, load + scan" "$peak" \
  "peak memory, window" "$wpeak" \
  "peak over held, start-up" "$(field start-up "$memory" | sed -E 's/.*= //')" \
  "peak over held, Open" "$(field 'open, empty window' "$memory" | sed -E 's/.*= //')" \
  "grep ratio (load+scan is faster)" "$grep_ratio" \
  "cat ratio (load+scan takes longer)" "$cat_ratio" \
  "worst bad input" "$bad" \
  "find per keystroke" "$(field 'find per keystroke' "$prune")" \
  "find cache" "$(field 'find cache memory' "$prune")" \
  "remove duplicates" "$(field 'remove duplicates' "$prune")" \
  "check 2,000 links (50 ms each)" "$(checked 'whole check' | head -1)" \
  "check 2,000 links, one silent host" "$(checked 'whole check' | sed -n 2p)" \
  "check 100,000 unreachable links" "$(checked '(whole check|memory)' | tail -2 | paste -sd ';')" \
  "read a 100,000-bookmark Firefox" "$(field 'read' "$firefox")" \
  "its Firefox backup, 2/3 kept" "$(field 'backup JSON' "$firefox")"
