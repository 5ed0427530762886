#!/usr/bin/env bash
# Pruning from the keyboard: the first Down selects the first title; five titles selected
# with Shift+Down, deleted and brought back with Ctrl+Z save as the whole export again;
# Delete goes on with the entry that took the removed one's place; Edit, Remove Duplicate
# Links..., answered with Enter (Remove), then Save Links saves the list without its duplicates; the Menu key and Shift+F10
# open the context menu.
source "$(dirname "$0")/lib.sh" "$@"

start_with_fixture

key Down
for _ in 1 2 3 4; do key shift+Down; done
key Delete
screenshot deleted-five
key ctrl+z
save_links "$WORK/whole.txt"
cmp "$FIXTURES/bookmarks.saved.txt" "$WORK/whole.txt" || fail "undo did not bring back the whole list"

# The five are selected again, the first current; Down goes to the second alone.
key Down
key Delete # the second title
key Delete # the third, which took its place
key Return # opens the fourth, which took theirs
wait_opened 1
[ "$(opened_url 1)" = "https://de.wikipedia.org/wiki/Z%C3%BCrich" ] || fail "opener got '$(opened_url 1)'"

dup=$WORK/dups.html
printf '%s\n' '<a href="HTTP://A.example">one</a>' '<a href="https://b.example/x">two</a>' \
  '<a href="http://a.example/">three</a>' '<a href="https://b.example/X">four</a>' \
  '<a href="https://b.example/x">five</a>' > "$dup"
open_through_dialog "$dup" discard
with_menu key alt+e
key d
wait_window '^CORVANA$' >/dev/null || fail "no question after Remove Duplicate Links..."
screenshot duplicates-removed
key Return
save_links "$WORK/unique.txt"
printf '<A HREF="%s" > %s</A><BR>\r\n\r\n' HTTP://A.example one https://b.example/x two \
  https://b.example/X four > "$WORK/unique.expected"
cmp "$WORK/unique.expected" "$WORK/unique.txt" || fail "the saved list still holds duplicates"

# The context menu from the keyboard: the Menu key and Shift+F10.
key Down
with_menu key Menu
screenshot context-menu-key
key Escape
with_menu key shift+F10
key Escape

# Find: only "two" is shown; Down selects it, Delete removes it; Esc shows all again.
key ctrl+f
type_text "TW"
screenshot find
key Down
key Delete
key ctrl+f
key Escape
save_links "$WORK/found.txt"
printf '<A HREF="%s" > %s</A><BR>\r\n\r\n' HTTP://A.example one https://b.example/X four \
  > "$WORK/found.expected"
cmp "$WORK/found.expected" "$WORK/found.txt" || fail "the find did not remove the entry found"
exit_through_menu
echo PASS
