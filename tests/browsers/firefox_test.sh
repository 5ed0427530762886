#!/usr/bin/env bash
# A real Firefox ESR imports a bookmark file; Corvana reads that profile while Firefox runs and
# must list what Firefox's own backup lists, in Firefox's order. Corvana's JSON backup of the
# pruned set, restored by the same Firefox, must leave exactly the kept set, as Firefox's own
# backup and its HTML export show it.
#   firefox_test.sh FIREFOX_PLACES_TOOL
set -euo pipefail
tool=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
prof=$work/profile

fail() { echo "FAIL: $*" >&2; exit 1; }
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
    </DL><p>
</DL><p>
TAIL
} >"$work/in.html"

bash "$here/firefox.sh" "$prof" import "$work/in.html" backup "$work/imported.json"
"$tool" json "$work/imported.json" >"$work/firefox.txt"
grep -q $'\tItem 17\t' "$work/firefox.txt" || fail "Firefox did not import the file"
grep -q $'^toolbar/Bar folder\tbookmark\tBar inner\t' "$work/firefox.txt" ||
  fail "Firefox did not put the toolbar folder on its toolbar"

# While Firefox runs with the database open: read, check it is still up, write the pruned set.
cat >"$work/while.sh" <<EOF
set -euo pipefail
[[ -e "$prof/places.sqlite-wal" && -L "$prof/lock" ]] || { echo "Firefox holds no database" >&2; exit 1; }
"$tool" read "$prof" >"$work/read.txt"
"$tool" write "$prof" "$work/pruned.json" "Beta & Gamma" Deep "Item 5" "Item 40" "Other one" \
  "Bar inner" >"$work/kept.txt"
EOF
bash "$here/firefox.sh" "$prof" while bash "$work/while.sh"
same "Corvana's reading differs from Firefox's own backup" "$work/firefox.txt" "$work/read.txt"

# The pruning took out exactly what was asked, and only that.
diff "$work/read.txt" "$work/kept.txt" | grep '^<' | cut -f1-3 >"$work/gone.txt" || true
printf '%s\n' $'< menu/Projects\tbookmark\tBeta & Gamma' $'< menu/Projects\tfolder\tDeep' \
  $'< menu/Projects/Deep\tbookmark\tDeep one' $'< menu/Projects/Deep\tbookmark\tDeep two' \
  $'< menu/Many\tbookmark\tItem 5' $'< menu/Many\tbookmark\tItem 40' \
  $'< toolbar/Bar folder\tbookmark\tBar inner' $'< unfiled\tbookmark\tOther one' \
  | sort >"$work/gone.expected"
sort "$work/gone.txt" >"$work/gone.sorted"
same "the write left out something else" "$work/gone.expected" "$work/gone.sorted"

bash "$here/firefox.sh" "$prof" restore "$work/pruned.json" backup "$work/restored.json" \
  export "$work/restored.html"
"$tool" json "$work/restored.json" >"$work/restored.txt"
same "Firefox's bookmarks after the restore are not the kept set" "$work/kept.txt" "$work/restored.txt"

# The HTML export has no separators' or top folders' dates; compare what it holds.
"$tool" html "$work/restored.html" >"$work/exported.txt"
same "Firefox's export after the restore is not the kept set" "$work/kept.txt" "$work/exported.txt"
echo "ok: $(grep -c $'\tbookmark\t' "$work/kept.txt") bookmarks kept of $(grep -c $'\tbookmark\t' "$work/read.txt")"
