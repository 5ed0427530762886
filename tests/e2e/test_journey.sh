#!/usr/bin/env bash
# A whole user journey on the real program, through the keyboard and the mouse only:
# open an export through the real dialog, open a link, remove one through the real context
# menu, save through the real dialog, keep the window on top and stop again, exit, restart.
source "$(dirname "$0")/lib.sh" "$@"

install_opener_stub
doc="$WORK/docs/Exported Bookmarks.html"
saved="$WORK/docs/pruned.txt"
mkdir -p "$WORK/docs"
cp "$FIXTURES/bookmarks.html" "$doc"

[ ! -e "$APP_DIR/Corvana.ini" ] || fail "a settings file exists before the first start"
start_app
expect_caption "Corvana-"

# File, Open through the real dialog.
open_through_dialog "$doc"
screenshot opened

# A double-click on the first title opens its URL.
click_row 0 1 2
wait_opened 1
[ "$(opened_url 1)" = "https://www.debian.org/" ] || fail "opener got '$(opened_url 1)'"

# Select the second title, then Remove Link from the context menu of a right click on the list
# (the right click does not select what is under it).
key Down
with_menu click_row 6 3
screenshot context-menu
key Down
key Return

# Links, Save Links through the real dialog.
with_menu key alt+l
key s
wait_window '^Save As$' >/dev/null || fail "the Save dialog did not appear"
type_text "$saved"
key Return
wait_file "$saved"
[ -s "$saved" ] || fail "nothing was saved"
# Every anchor of the export but the removed second one, byte for byte.
expected=$WORK/expected.txt
awk 'BEGIN { RS = "\r\n\r\n"; ORS = "\r\n\r\n" } NR != 2' "$FIXTURES/bookmarks.saved.txt" > "$expected"
cmp "$expected" "$saved" || fail "the saved file differs from the export's anchors less the removed one"

# Window, Always On Top, as the window manager sees it; then off again.
above() { xprop -id "$WID" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE; }
geometry() { xdotool getwindowgeometry "$WID" | tail -2 | tr -d '\n'; }
before=$(geometry)
with_menu key alt+w
key a
wait_for above || fail "the window is not above others: $(xprop -id "$WID" _NET_WM_STATE)"
[ "$(geometry)" = "$before" ] || fail "the window moved: $before -> $(geometry)"
xwininfo -id "$WID" | grep -q 'Map State: IsViewable' || fail "the window was hidden"
screenshot on-top
with_menu key alt+w
key a
wait_for not above || fail "the window is still above others"

# File, Exit.
exit_through_menu

# The next start lists the document again. After the context menu has been used, closing
# the window with the window manager (Alt+F4) ends the program too.
start_app
expect_caption "Corvana-$doc"
screenshot restarted
with_menu click_row 6 3
key Escape
key alt+F4
expect_exit 0
echo PASS
