#!/usr/bin/env bash
# A real Chromium and the real window: Chromium imports a generated bookmark file at first run;
# its checksum matches ours. With Chromium closed, Corvana opens the profile with --browser,
# every third bookmark is removed from the keyboard, copies across folders are reviewed and
# removed keeping those in a folder chosen in the tree, empty folders are removed, and Links,
# Write Back to Browser rewrites Bookmarks; started again, Chromium loads and saves exactly the kept set. While it runs, the
# same Write Back is refused with a message and changes nothing.
#   chromium_test.sh PROGRAM FIXTURES CHROMIUM_STORE_TOOL
source "$(dirname "$0")/../e2e/lib.sh" "$@"
tool=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/chromium.sh"
# Both end what they started: Chromium and its display first, then the window's.
before_cleanup() { chromium_cleanup; }
trap cleanup EXIT
log_fail() { chromium_log; fail "$@"; }

[[ -x $CHROMIUM ]] || fail "Chromium is not installed ($CHROMIUM); scripts/deps.sh test installs it"
[[ $(id -u) == 0 ]] || fail "a first-run import needs root (/etc/chromium)"

# Titles that test the checksum's UTF-16 and the reader's decoding.
python3 - "$WORK/in.html" "$WORK/expected-titles" <<'PY'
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
lines.append('</DL><p>')
# Copies across folders.
folders = [('Reading', [('Dup one', 'https://dup.example/1'), ('Dup two', 'https://dup.example/2'),
                        ('Dup three again', 'https://site2.example/p?q=2')]),
           ('Keeper', [('Dup two kept', 'https://dup.example/2'), ('Dup one kept', 'https://dup.example/1')])]
for name, links in folders:
    lines += ['<DT><H3 ADD_DATE="1600000200">%s</H3>' % name, '<DL><p>']
    for title, url in links:
        titles.append(title)
        lines.append('<DT><A HREF="%s" ADD_DATE="1600000300">%s</A>' % (url, title))
    lines.append('</DL><p>')
lines += ['</DL><p>', '</DL><p>']
open(sys.argv[1], 'w').write('\n'.join(lines) + '\n')
open(sys.argv[2], 'w').write('\n'.join(sorted(titles)) + '\n')
PY

# The user-data folder where Chromium keeps its own, so that Corvana finds it.
udd=$HOME/.config/chromium
bm=$udd/Default/Bookmarks
chromium_start "$udd" "$WORK/in.html"
WAIT_CAP=120 wait_file "$bm" 6 # the import has settled once the file holds for 3 s
chromium_stop

"$tool" read "$bm" >"$WORK/read" || fail "our reader refused Chromium's file"
cut -f3 "$WORK/read" | sort | diff - "$WORK/expected-titles" || fail "titles read differ from imported"
grep -q $'\tBookmarks bar/Sub ✓\tEmoji 𝄞 note 25\thttps://site25.example/p?q=25$' "$WORK/read" ||
  fail "the subfolder's bookmark was not read with its folder"
read -r ours theirs < <("$tool" checksum "$bm")
[[ -n $ours && $ours == "$theirs" ]] || fail "checksum $ours, Chromium's $theirs"

# One kept bookmark loses its guid first: Chromium gives it a new one when it loads the file
# and saves its own model, which shows that it took our file. An empty folder is added at the
# end of the bar, as Chromium's import leaves empty folders out.
mapfile -t ids < <(cut -f1 "$WORK/read")
((${#ids[@]} == 35)) || fail "read ${#ids[@]} bookmarks, Chromium imported 35"
# The folders under the browser's own, one path a line.
folders_of() {
  python3 - "$1" <<'PY'
import json, sys
data = json.load(open(sys.argv[1], encoding='utf-8'))
def walk(node, path):
    for child in node.get('children', []):
        if child.get('type') == 'folder':
            print(path + '/' + child['name'])
            walk(child, path + '/' + child['name'])
for key in ('bookmark_bar', 'other', 'synced'):
    walk(data['roots'][key], key)
PY
}
printf '%s\n' 'bookmark_bar/Sub ✓' bookmark_bar/Reading bookmark_bar/Keeper >"$WORK/folders"
folders_of "$bm" | diff "$WORK/folders" - || fail "Chromium did not import the folders"
marker=${ids[1]}
python3 - "$bm" "$marker" <<'PY' || fail "could not prepare the marker"
import json, sys, uuid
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
ids = []
def collect(node):
    ids.append(int(node.get('id', 0)))
    for child in node.get('children', []):
        collect(child)
for root in data['roots'].values():
    if isinstance(root, dict):
        collect(root)
bar = data['roots']['bookmark_bar']
bar['children'].append({'children': [], 'date_added': bar['date_added'], 'date_modified': '0',
                        'guid': str(uuid.uuid4()), 'id': str(max(ids) + 1), 'name': 'Empty',
                        'type': 'folder'})
json.dump(data, open(path, 'w', encoding='utf-8'), ensure_ascii=False, indent=3)
PY
folders_of "$bm" | grep -qx bookmark_bar/Empty || fail "could not add the empty folder"
cp "$bm" "$WORK/before"

"$APP_DIR/corvana" --browsers >"$WORK/browsers.txt" || fail "corvana --browsers failed"
grep -qx $'chromium:Default\tChromium — .*\t'"$bm" "$WORK/browsers.txt" ||
  fail "corvana --browsers listed: $(cat "$WORK/browsers.txt")"
caption="Corvana-$(cut -f2 "$WORK/browsers.txt")"

# Every third bookmark goes, from the keyboard: Delete leaves the next one current, Down passes
# one by.
APP_CMD=("$APP_DIR/corvana" --browser chromium:Default)
start_app
xdotool mousemove 0 0 # no tooltip window in the way of the message
expect_caption "$caption"
key Down
for ((i = 0; i < 30; i++)); do
  if ((i % 3 == 0)); then key Delete; else key Down; fi
done
expect_caption "$caption*"
# Those in Keeper stay, the first of the rest; Reading, emptied by the removals, and Empty,
# empty from the start, go.
remove_duplicates_keeping Keeper 6
with_menu key alt+l
key w
answer_question || fail "no question before Write Back"
wait_window '^CORVANA$' >/dev/null || fail "no message after Write Back"
screenshot written
key Return
expect_caption "$caption"
exit_through_menu

cmp -s "$bm.corvana-backup" "$WORK/before" || fail "Bookmarks.corvana-backup is not the old file"
awk -F'\t' 'NR <= 30 ? NR % 3 != 1 : $3 !~ /^Dup (one|two|three again)$/' "$WORK/read" >"$WORK/expected"
"$tool" read "$bm" | diff - "$WORK/expected" || fail "the written file does not hold the kept set"
printf '%s\n' 'bookmark_bar/Sub ✓' bookmark_bar/Keeper >"$WORK/folders"
folders_of "$bm" | diff "$WORK/folders" - || fail "the written file holds other folders"

# Chromium again on that profile.
chromium_start "$udd"
has_marker_guid() {
  python3 - "$bm" "$marker" <<'PY'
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
hit = find(data['roots']['bookmark_bar'])
sys.exit(0 if hit and hit.get('guid') else 1)
PY
}
WAIT_CAP=90 wait_for test -L "$udd/SingletonLock" || log_fail "Chromium did not start on the profile"
WAIT_CAP=120 wait_for has_marker_guid || log_fail "Chromium did not load and save the written bookmarks"

# While it runs: Write Back is refused with the message, and nothing changes.
cp "$bm" "$WORK/running"
start_app
expect_caption "$caption"
key Down
key Delete
expect_caption "$caption*"
with_menu key alt+l
key w
answer_question || fail "no question before Write Back"
wait_window '^CORVANA$' >/dev/null || fail "no message after Write Back"
screenshot refused # "Close Chromium first; nothing was changed."
key Return
expect_caption "$caption*" # a refused write-back is no save: the removal is still unsaved
with_menu key alt+f
key x
wait_window '^CORVANA$' >/dev/null || fail "no question on leaving unsaved removals"
key alt+d
expect_exit 0
cmp -s "$bm" "$WORK/running" || fail "the refused write-back changed Bookmarks"
cmp -s "$bm.corvana-backup" "$WORK/before" || fail "the refused write-back changed the backup"
chromium_stop

# What Chromium kept: exactly the kept set, same ids, folders, titles and addresses, with a
# checksum it computed itself that ours matches.
"$tool" read "$bm" | diff - "$WORK/expected" || fail "Chromium's bookmarks differ from the kept set"
folders_of "$bm" | diff "$WORK/folders" - || fail "Chromium holds other folders than those kept"
read -r ours theirs < <("$tool" checksum "$bm")
[[ -n $ours && $ours == "$theirs" ]] || fail "after Chromium saved: checksum $ours, Chromium's $theirs"
echo "PASS: $(wc -l <"$WORK/expected") of ${#ids[@]} kept"
