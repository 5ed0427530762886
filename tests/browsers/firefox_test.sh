#!/usr/bin/env bash
# A real Firefox ESR and the real window: Firefox imports a bookmark file; while that Firefox
# runs with its database open, Corvana opens the profile with --browser and must list every
# bookmark in Firefox's order with its folder; links removed from the keyboard, copies across
# folders reviewed and removed keeping those in a folder chosen in the tree, empty folders
# removed, Links, Write Back to Browser (its question answered with Enter) saves Firefox's JSON backup where its
# dialog suggests; the same Firefox restores it, and its own backup and HTML export then hold
# exactly the kept set with folders (less those the removals emptied), dates, tags and
# keywords.
#   firefox_test.sh PROGRAM FIXTURES FIREFOX_PLACES_TOOL
source "$(dirname "$0")/../e2e/lib.sh" "$@"
tool=$3
here=$(cd "$(dirname "$0")" && pwd)

# The profile where Firefox keeps its own, named in profiles.ini as a profile manager would.
ffdir=$HOME/.mozilla/firefox
prof=$ffdir/t3st0001.default-esr
mkdir -p "$ffdir"
printf '[General]\nStartWithLastProfile=1\n\n[Profile0]\nName=default-esr\nIsRelative=1\nPath=%s\nDefault=1\n' \
  "$(basename "$prof")" >"$ffdir/profiles.ini"

# Prints the differences and fails when the two listings are not the same.
same() { diff -u "$2" "$3" >&2 || fail "$1"; }

{
  cat <<'HEAD'
<!DOCTYPE NETSCAPE-Bookmark-file-1>
<META HTTP-EQUIV="Content-Type" CONTENT="text/html; charset=UTF-8">
<TITLE>Bookmarks</TITLE>
<H1>Bookmarks Menu</H1>
<DL><p>
    <DT><A HREF="https://alpha.example/" ADD_DATE="1500000001" LAST_MODIFIED="1500000101" TAGS="news,daily" SHORTCUTURL="al">Alpha</A>
    <HR>
    <DT><H3 ADD_DATE="1500000002" LAST_MODIFIED="1500000102">Projects</H3>
    <DL><p>
        <DT><A HREF="https://beta.example/?a=1&amp;b=2" ADD_DATE="1500000003" LAST_MODIFIED="1500000103">Beta &amp; Gamma</A>
        <DT><H3 ADD_DATE="1500000004" LAST_MODIFIED="1500000104">Deep</H3>
        <DL><p>
            <DT><A HREF="https://deep.example/one" ADD_DATE="1500000005" LAST_MODIFIED="1500000105" TAGS="daily">Deep one</A>
            <DT><A HREF="https://deep.example/two" ADD_DATE="1500000006" LAST_MODIFIED="1500000106">Deep two</A>
        </DL><p>
        <DT><A HREF="https://delta.example/" ADD_DATE="1500000007" LAST_MODIFIED="1500000107" TAGS="work">Delta</A>
        <DT><A HREF="https://dup.example/3" ADD_DATE="1500000016" LAST_MODIFIED="1500000116">Dup three</A>
    </DL><p>
    <DT><H3 ADD_DATE="1500000008" LAST_MODIFIED="1500000108">Many</H3>
    <DL><p>
HEAD
  # Titles whose order is not their sorted order, so that only Firefox's order fits.
  for i in $(seq 1 40); do
    n=$(( (i * 17) % 41 ))
    echo "        <DT><A HREF=\"https://many.example/$n\" ADD_DATE=\"$((1600000000 + i))\" LAST_MODIFIED=\"$((1600000100 + i))\">Item $n</A>"
  done
  cat <<'TAIL'
    </DL><p>
    <DT><H3 ADD_DATE="1500000017" LAST_MODIFIED="1500000117">Reading</H3>
    <DL><p>
        <DT><A HREF="https://dup.example/1" ADD_DATE="1500000018" LAST_MODIFIED="1500000118">Dup one</A>
        <DT><A HREF="https://dup.example/2" ADD_DATE="1500000019" LAST_MODIFIED="1500000119">Dup two</A>
    </DL><p>
    <DT><H3 ADD_DATE="1500000020" LAST_MODIFIED="1500000120">Keeper</H3>
    <DL><p>
        <DT><A HREF="https://dup.example/2" ADD_DATE="1500000021" LAST_MODIFIED="1500000121">Dup two kept</A>
        <DT><A HREF="https://dup.example/1" ADD_DATE="1500000022" LAST_MODIFIED="1500000122">Dup one kept</A>
    </DL><p>
    <DT><H3 ADD_DATE="1500000023" LAST_MODIFIED="1500000123">Empty</H3>
    <DL><p>
    </DL><p>
    <DT><H3 ADD_DATE="1500000009" LAST_MODIFIED="1500000109" PERSONAL_TOOLBAR_FOLDER="true">Bookmarks Toolbar</H3>
    <DL><p>
        <DT><A HREF="https://bar.example/" ADD_DATE="1500000010" LAST_MODIFIED="1500000110" TAGS="work,news">On the bar</A>
        <DT><H3 ADD_DATE="1500000011" LAST_MODIFIED="1500000111">Bar folder</H3>
        <DL><p>
            <DT><A HREF="https://bar.example/inner" ADD_DATE="1500000012" LAST_MODIFIED="1500000112">Bar inner</A>
        </DL><p>
    </DL><p>
    <DT><H3 ADD_DATE="1500000013" LAST_MODIFIED="1500000113" UNFILED_BOOKMARKS_FOLDER="true">Other Bookmarks</H3>
    <DL><p>
        <DT><A HREF="https://other.example/" ADD_DATE="1500000014" LAST_MODIFIED="1500000114" SHORTCUTURL="ot">Other one</A>
        <DT><A HREF="https://other.example/2" ADD_DATE="1500000015" LAST_MODIFIED="1500000115">Other two</A>
        <DT><A HREF="https://dup.example/3" ADD_DATE="1500000024" LAST_MODIFIED="1500000124">Dup three again</A>
    </DL><p>
</DL><p>
TAIL
} >"$WORK/in.html"

bash "$here/firefox.sh" "$prof" import "$WORK/in.html" backup "$WORK/imported.json" >"$WORK/firefox.log" 2>&1 ||
  fail "Firefox did not import the file: $(tail -5 "$WORK/firefox.log")"
"$tool" json "$WORK/imported.json" >"$WORK/firefox.txt"
grep -q $'\tItem 17\t' "$WORK/firefox.txt" || fail "Firefox did not import the file"
grep -q $'^toolbar/Bar folder\tbookmark\tBar inner\t' "$WORK/firefox.txt" ||
  fail "Firefox did not put the toolbar folder on its toolbar"

# Firefox runs on the profile, its database open, until the window's work is done.
up=$WORK/firefox-up go=$WORK/firefox-go
added=$WORK/firefox-add
CORVANA_FF_ADD=$added CORVANA_FF_BOOKMARK=$'https://added.example/\tAdded in Firefox' bash "$here/firefox.sh" "$prof" while bash -c 'source "$3"; touch "$1"; WAIT_CAP=900 wait_for test -e "$2"' \
  _ "$up" "$go" "$here/../e2e/waits.sh" >"$WORK/firefox-while.log" 2>&1 &
ff_pid=$!
before_cleanup() { touch "$go"; wait "$ff_pid" 2>/dev/null; }
firefox_up() { [ -e "$up" ] || ! kill -0 "$ff_pid" 2>/dev/null; }
WAIT_CAP=180 wait_for firefox_up
[ -e "$up" ] || fail "Firefox did not come up: $(tail -5 "$WORK/firefox-while.log")"

"$APP_DIR/corvana" --browsers >"$WORK/browsers.txt" || fail "corvana --browsers failed"
id=$(awk -F'\t' -v p="$prof/places.sqlite" '$3 == p { print $1 }' "$WORK/browsers.txt")
[ "$id" = firefox:t3st0001.default-esr ] || fail "corvana --browsers listed: $(cat "$WORK/browsers.txt")"
APP_CMD=("$APP_DIR/corvana" --browser "$id")
start_app
xdotool mousemove 0 0 # no tooltip window in the way of the dialogs
expect_caption "Corvana-Firefox ESR — default-esr"

# What the window lists, by Links, Export to CSV: every bookmark in Firefox's order, each with
# its folder.
with_menu key alt+l
key x
wait_window '^Export Links$' >/dev/null || fail "the Export dialog did not appear"
type_text "$WORK/listed.csv"
key Return
wait_file "$WORK/listed.csv"
python3 - "$WORK/listed.csv" >"$WORK/listed.txt" <<'PY'
import csv, sys
rows = list(csv.reader(open(sys.argv[1], encoding='utf-8', newline='')))
for url, title, folder in rows[1:]:
    print('\t'.join([folder, title, url]))
PY
awk -F'\t' '$2 == "bookmark" { print $1 "\t" $3 "\t" $4 }' "$WORK/firefox.txt" |
  sed -e 's#^menu\t#\t#; s#^menu/##; s#^toolbar#Bookmarks Toolbar#; s#^unfiled#Other Bookmarks#' \
  >"$WORK/firefox-listed.txt"
same "the window lists other bookmarks than Firefox holds" "$WORK/firefox-listed.txt" "$WORK/listed.txt"

# Removed from the keyboard: each found with Find, all found selected, Delete.
for term in 'title:"Beta & Gamma"' 'title:"Deep "' 'title:"Item 5"' 'title:"Item 40"' \
            'title:"Other one"' 'title:"Bar inner"'; do
  key ctrl+f
  type_text "$term"
  key Down
  key ctrl+a
  key Delete
  key Escape
done
expect_caption "Corvana-Firefox ESR — default-esr*"

# Copies across folders: those in Keeper stay, the first of the rest; Reading, emptied by the
# removals, and Empty, empty from the start, go.
remove_duplicates_keeping Keeper 6

# A bookmark added in Firefox after Corvana read the profile is carried into the backup.
touch "$added"
wait_for test -e "$added.done" || fail "Firefox did not add the bookmark: $(tail -5 "$WORK/firefox-while.log")"

with_menu key alt+l
key w
answer_question || fail "no question before Write Back"
wait_window '^Write Back to Firefox$' >/dev/null || fail "no save dialog titled Write Back to Firefox"
key Return # the name suggested in the home folder
wait_window '^CORVANA$' >/dev/null || fail "no message after Write Back"
screenshot written
key Return
expect_caption "Corvana-Firefox ESR — default-esr"
json=$HOME/firefox-default-esr-pruned.json
wait_file "$json"
kill -0 "$ff_pid" 2>/dev/null || fail "Firefox quit while Corvana worked on its profile"
exit_through_menu
touch "$go"
wait "$ff_pid" || fail "Firefox's run on the profile failed: $(tail -5 "$WORK/firefox-while.log")"
ls "$XDG_DATA_HOME"/corvana/backups/Firefox-ESR-default-esr-*.html >/dev/null 2>&1 ||
  fail "no backup of the whole set in backups/"

# Exactly the links removed went, with the folders they emptied (Deep, Bar folder, Reading)
# and the one empty from the start, and nothing else.
grep -v -e $'\tbookmark\tDup one\t' -e $'\tbookmark\tDup two\t' -e $'\tbookmark\tDup three again\t' \
  -e $'\tfolder\tReading\t' -e $'\tfolder\tEmpty\t' "$WORK/firefox.txt" |
  grep -v -e $'\tbookmark\tBeta & Gamma\t' -e $'\tbookmark\tDeep one\t' -e $'\tbookmark\tDeep two\t' \
  -e $'\tbookmark\tItem 5\t' -e $'\tbookmark\tItem 40\t' -e $'\tbookmark\tOther one\t' \
  -e $'\tbookmark\tBar inner\t' -e $'\tfolder\tDeep\t' -e $'\tfolder\tBar folder\t' \
  >"$WORK/kept.txt"
[ "$(($(wc -l <"$WORK/firefox.txt") - $(wc -l <"$WORK/kept.txt")))" = 14 ] ||
  fail "the removals do not match ten bookmarks and four folders"
grep -q $'^menu/Keeper\tbookmark\tDup one kept\thttps://dup.example/1\t' "$WORK/kept.txt" ||
  fail "Firefox did not import the copies in Keeper"

bash "$here/firefox.sh" "$prof" restore "$json" backup "$WORK/restored.json" \
  export "$WORK/restored.html" >"$WORK/firefox.log" 2>&1 ||
  fail "Firefox did not restore Corvana's file: $(tail -5 "$WORK/firefox.log")"
"$tool" json "$WORK/restored.json" >"$WORK/restored-all.txt"
grep -q $'^toolbar\tbookmark\tAdded in Firefox\thttps://added.example/\t' "$WORK/restored-all.txt" ||
  fail "the bookmark added in Firefox meanwhile was lost"
grep -v $'\tAdded in Firefox\t' "$WORK/restored-all.txt" >"$WORK/restored.txt"
same "Firefox's bookmarks after the restore are not the kept set" "$WORK/kept.txt" "$WORK/restored.txt"

# The HTML export has no separators' or top folders' dates; compare what it holds.
"$tool" html "$WORK/restored.html" | grep -v $'\tAdded in Firefox\t' >"$WORK/exported.txt"
same "Firefox's export after the restore is not the kept set" "$WORK/kept.txt" "$WORK/exported.txt"
echo "PASS: $(grep -c $'\tbookmark\t' "$WORK/kept.txt") bookmarks kept of $(grep -c $'\tbookmark\t' "$WORK/firefox.txt")"
