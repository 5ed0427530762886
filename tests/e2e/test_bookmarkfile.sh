#!/usr/bin/env bash
# Links, Save as Bookmark File on the real program: a browser's export with folders is
# listed, one link removed, the rest saved through the real dialog; Chrome's way of reading
# bookmark files and libxml2's HTML parser must both find every remaining link with its
# title and folder. Then Links, Export writes the same links as CSV.
source "$(dirname "$0")/lib.sh" "$@"

readers=${CORVANA_BOOKMARK_READERS:-$(dirname "$PROGRAM")/tests/bookmark_readers}
[ -x "$readers" ] || fail "no bookmark readers at $readers"
saved="$WORK/docs/for the browser.html"
mkdir -p "$WORK/docs"

start_with_fixture

# The second title (Qt Framework) selected and removed with Delete: the first Down selects
# the first title.
key Down
key Down
key Delete

with_menu key alt+l
key b
wait_window '^Save As$' >/dev/null || fail "the Save dialog did not appear"
type_text "${saved%.html}" # the dialog adds .html
key Return
wait_file "$saved"
[ -s "$saved" ] || fail "nothing was saved"
screenshot saved

head -c 36 "$saved" | grep -q '^<!DOCTYPE NETSCAPE-Bookmark-file-1>' || fail "not a bookmark file"
! grep -q $'\r' "$saved" || fail "the file has CR line ends"
want="$FIXTURES/bookmarks.imported.txt"
for reader in chrome libxml2; do
  "$readers" "$reader" "$saved" > "$WORK/$reader.txt" || fail "the $reader reader failed"
  diff -u "$want" "$WORK/$reader.txt" >&2 || fail "the $reader reader found other links"
done

# Links, Export to a name ending in .csv writes the CSV table.
csv="$WORK/docs/links.csv"
with_menu key alt+l
key x
wait_window '^Save As$' >/dev/null || fail "the Export dialog did not appear"
type_text "$csv"
key Return
wait_file "$csv"
[ -s "$csv" ] || fail "nothing was exported"
[ "$(head -1 "$csv")" = $'url,title,folder\r' ] || fail "the CSV file has no header row"
grep -qF $'"https://example.org/a,b","Commas, kept, as is",Other\r' "$csv" ||
  fail "the CSV file lacks a quoted row: $(cat "$csv")"
[ "$(wc -l < "$csv")" -eq 9 ] || fail "the CSV file has $(wc -l < "$csv") lines, expected 9"

exit_through_menu
echo PASS
