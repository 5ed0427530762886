#!/usr/bin/env bash
# A pruning session that loses nothing: after a removal the title shows the modified mark and
# File, Exit asks first (Cancel keeps the program running, Discard ends it writing nothing,
# Save writes the bookmark file through the real dialog and then ends it); an address with
# "&amp;" opens decoded; site: find, Select All, Delete and Save Links leave exactly the
# other sites' links; Esc in Find leaves the entry found current in the whole list.
source "$(dirname "$0")/lib.sh" "$@"

install_opener_stub
DOC=$WORK/links.html
printf '%s\n' '<!DOCTYPE NETSCAPE-Bookmark-file-1>' '<DL><p>' \
  '<DT><A HREF="https://x.example/search?q=a&amp;hl=en">Search</A>' \
  '<DT><A HREF="https://ja.wikipedia.org/wiki/Kyoto">Kyoto</A>' \
  '<DT><A HREF="https://blog.example/ja.wikipedia-notes">Notes on ja.wikipedia</A>' \
  '<DT><A HREF="https://en.wikipedia.org/wiki/Osaka">Osaka</A>' \
  '<DT><A HREF="https://c.example/found">Found</A>' \
  '<DT><A HREF="https://wikipedia.org/">Portal</A>' \
  '<DT><A HREF="https://notwikipedia.org/">Look-alike</A>' \
  '</DL><p>' >"$DOC"
remember "$DOC"

start_session() {
  start_app
  expect_caption "Corvana-$DOC"
}

question_shown() { wait_window '^CORVANA$' >/dev/null; }

# Remove the first link: the title shows the mark.
start_session
key Down
key Delete
expect_caption "Corvana-$DOC*"

# Exit asks; Esc is Cancel and the program goes on with the list as it was.
with_menu key alt+f
key x
question_shown || fail "File, Exit on a changed list did not ask"
screenshot question
key Escape
kill -0 "$APP_PID" || fail "Cancel ended the program"
expect_caption "Corvana-$DOC*"

# Discard ends it and writes nothing.
with_menu key alt+f
key x
question_shown || fail "the question did not come again"
key alt+d
expect_exit 0
[ "$(ls "$WORK"/*.html)" = "$DOC" ] || fail "Discard wrote a file: $(ls "$WORK")"

# Save writes the bookmark file without the removed link, then the program ends.
start_session
key Down
key Delete
with_menu key alt+f
key x
question_shown || fail "File, Exit on a changed list did not ask"
key alt+s
wait_active '^Save as Bookmark File$' || fail "Save... did not show the Save dialog"
type_text "$WORK/kept.html"
key Return
wait_file "$WORK/kept.html"
expect_exit 0
grep -qF 'search?q=a&amp;hl=en' "$WORK/kept.html" && fail "the removed link was saved"
[ "$(grep -c '<DT><A ' "$WORK/kept.html")" = 6 ] || fail "the saved file does not hold the six other links"

# Enter on the first link hands the opener the address with "&amp;" decoded.
start_session
key Down
key Return
wait_opened 1
[ "$(opened_url 1)" = "https://x.example/search?q=a&hl=en" ] || fail "the opener got '$(opened_url 1)'"

# site: matches hosts only: the notes page that mentions ja.wikipedia and the look-alike stay.
key ctrl+f
type_text "site:wikipedia.org"
key Down
key ctrl+a
key Delete
key Escape
screenshot site-removed
with_menu key alt+l
key s
wait_window '^Save As$' >/dev/null || fail "the Save dialog did not appear"
type_text "$WORK/others.txt"
key Return
wait_file "$WORK/others.txt"
printf '<A HREF="%s" > %s</A><BR>\r\n\r\n' 'https://x.example/search?q=a&amp;hl=en' Search \
  https://blog.example/ja.wikipedia-notes 'Notes on ja.wikipedia' https://c.example/found Found \
  https://notwikipedia.org/ Look-alike >"$WORK/others.expected"
cmp "$WORK/others.expected" "$WORK/others.txt" || fail "Save Links after site: removal saved:
$(cat "$WORK/others.txt")"

# Esc in Find keeps the entry found: Enter in the whole list opens it.
key ctrl+f
type_text "found"
key Down
key Escape
key Return
wait_opened 2
[ "$(opened_url 2)" = "https://c.example/found" ] || fail "after Esc in Find, Enter opened '$(opened_url 2)'"
exit_through_menu
echo PASS
