#!/usr/bin/env bash
# A real Chromium and our store code: Chromium imports a generated bookmark file at first run;
# we read its Bookmarks and match its checksum; we remove entries with Chromium closed; started
# again, Chromium loads and saves exactly the kept set; while it runs, a write-back is refused
# and changes nothing.
#   chromium_test.sh CHROMIUM_STORE_TOOL
set -uo pipefail
tool=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/chromium.sh"
work=$(mktemp -d)
trap 'chromium_cleanup; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; chromium_log; exit 1; }

# wait_for WHAT SECONDS COMMAND...: polls the command until it succeeds.
wait_for() {
  local what=$1 secs=$2; shift 2
  for _ in $(seq $((secs * 10))); do "$@" && return 0; sleep 0.1; done
  fail "waited ${secs}s for $what"
}

[[ -x $CHROMIUM ]] || fail "Chromium is not installed ($CHROMIUM); scripts/deps.sh test installs it"
[[ $(id -u) == 0 ]] || fail "a first-run import needs root (/etc/chromium)"

# Titles that test the checksum's UTF-16 and the reader's decoding.
python3 - "$work/in.html" "$work/expected-titles" <<'PY'
import sys, html
words = ['Ünïcode ☃', 'Emoji 𝄞 note', 'Tom &amp; Jerry', 'Ελληνικά', '日本語', 'plain']
lines = ['<!DOCTYPE NETSCAPE-Bookmark-file-1>',
         '<META HTTP-EQUIV="Content-Type" CONTENT="text/html; charset=UTF-8">',
         '<TITLE>Bookmarks</TITLE>', '<H1>Bookmarks</H1>', '<DL><p>',
         '<DT><H3 ADD_DATE="1600000000" PERSONAL_TOOLBAR_FOLDER="true">Bookmarks bar</H3>', '<DL><p>']
titles = []
for i in range(30):
    if i == 20:
        lines += ['<DT><H3 ADD_DATE="1600000100">Sub ✓</H3>', '<DL><p>']
    title = '%s %d' % (words[i % len(words)], i)
    titles.append(html.unescape(title))
    lines.append('<DT><A HREF="https://site%d.example/p?q=%d" ADD_DATE="%d">%s</A>'
                 % (i, i, 1600000000 + i, title))
lines += ['</DL><p>', '</DL><p>', '</DL><p>']
open(sys.argv[1], 'w').write('\n'.join(lines) + '\n')
open(sys.argv[2], 'w').write('\n'.join(sorted(titles)) + '\n')
PY

udd=$work/udd
bm=$udd/Default/Bookmarks
chromium_start "$udd" "$work/in.html"
stable() {
  [[ -s $bm ]] || return 1
  local size; size=$(stat -c %s "$bm")
  if [[ $size == "${last_size:-}" ]]; then ((++stable_ticks)); else stable_ticks=0 last_size=$size; fi
  ((stable_ticks >= 30))
}
stable_ticks=0
wait_for "the import to settle in $bm" 120 stable
chromium_stop

"$tool" read "$bm" >"$work/read" || fail "our reader refused Chromium's file"
cut -f3 "$work/read" | sort | diff - "$work/expected-titles" || fail "titles read differ from imported"
grep -q $'\tBookmarks bar/Sub ✓\tEmoji 𝄞 note 25\thttps://site25.example/p?q=25$' "$work/read" ||
  fail "the subfolder's bookmark was not read with its folder"
read -r ours theirs < <("$tool" checksum "$bm")
[[ -n $ours && $ours == "$theirs" ]] || fail "checksum $ours, Chromium's $theirs"

# Every third bookmark goes. One kept bookmark loses its guid first: Chromium gives it a new one
# when it loads the file and saves its own model, which shows that it took our file.
mapfile -t ids < <(cut -f1 "$work/read")
removed=() kept_ids=()
for i in "${!ids[@]}"; do
  if ((i % 3 == 0)); then removed+=("${ids[i]}"); else kept_ids+=("${ids[i]}"); fi
done
marker=${kept_ids[0]}
python3 - "$bm" "$marker" <<'PY' || fail "could not prepare the marker"
import json, sys
path, marker = sys.argv[1], sys.argv[2]
data = json.load(open(path, encoding='utf-8'))
def walk(node):
    if node.get('id') == marker:
        del node['guid']
    for child in node.get('children', []):
        walk(child)
for root in data['roots'].values():
    if isinstance(root, dict):
        walk(root)
json.dump(data, open(path, 'w', encoding='utf-8'), ensure_ascii=False, indent=3)
PY
cp "$bm" "$work/before"
"$tool" writeback "$bm" Chromium "${removed[@]}" || fail "write-back with Chromium closed failed"
cmp -s "$bm.corvana-backup" "$work/before" || fail "Bookmarks.corvana-backup is not the old file"
awk -F'\t' 'NR==FNR { gone[$1] = 1; next } !($1 in gone)' <(printf '%s\n' "${removed[@]}") \
  "$work/read" >"$work/expected"
"$tool" read "$bm" | diff - "$work/expected" || fail "our file does not hold the kept set"

# Chromium again on that profile.
chromium_start "$udd"
has_marker_guid() {
  python3 - "$bm" "$1" <<'PY'
import json, sys
try:
    data = json.load(open(sys.argv[1], encoding='utf-8'))
except Exception:
    sys.exit(1)
def find(node):
    if node.get('id') == sys.argv[2]:
        return node
    for child in node.get('children', []):
        hit = find(child)
        if hit:
            return hit
root = data['roots']['bookmark_bar']
hit = find(root)
sys.exit(0 if hit and hit.get('guid') else 1)
PY
}
wait_for "Chromium to start on the profile" 90 test -L "$udd/SingletonLock"
wait_for "Chromium to load and save the written bookmarks" 120 has_marker_guid "$marker"

# While it runs: refused, nothing changed.
cp "$bm" "$work/running"
if "$tool" writeback "$bm" Chromium "${kept_ids[1]}" 2>"$work/refusal"; then
  fail "write-back went ahead while Chromium ran"
fi
grep -qx "Close Chromium first; nothing was changed." "$work/refusal" ||
  fail "refusal message: $(cat "$work/refusal")"
cmp -s "$bm" "$work/running" || fail "the refused write-back changed Bookmarks"
cmp -s "$bm.corvana-backup" "$work/before" || fail "the refused write-back changed the backup"
chromium_stop

# What Chromium kept: exactly the kept set, same ids, folders, titles and addresses, with a
# checksum it computed itself that ours matches.
"$tool" read "$bm" | diff - "$work/expected" || fail "Chromium's bookmarks differ from the kept set"
read -r ours theirs < <("$tool" checksum "$bm")
[[ -n $ours && $ours == "$theirs" ]] || fail "after Chromium saved: checksum $ours, Chromium's $theirs"
echo "PASS: ${#removed[@]} removed, ${#kept_ids[@]} kept"
