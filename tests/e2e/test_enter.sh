#!/usr/bin/env bash
# Enter on a selected title reaches the desktop's opener with the raw URL, character
# references and all, as a double-click would.
source "$(dirname "$0")/lib.sh" "$@"

install_opener_stub
doc=$WORK/bookmarks.html
cp "$FIXTURES/bookmarks.html" "$doc"
remember "$doc"
start_app
[ "$(title_of "$WID")" = "Corvana-$doc" ] || fail "the document was not listed"

key Return # nothing selected yet: nothing happens
# The list's current row starts on the first title without selecting it; Down selects the second.
key Down
key Return
wait_opened 1
sleep 0.5
[ "$(wc -l < "$OPENED")" -eq 1 ] || fail "Enter without a selection opened something"
want='https://www.qt.io/product/framework?utm_source=x&amp;utm_medium=y'
[ "$(cat "$OPENED")" = "$want" ] || fail "opener got '$(cat "$OPENED")'"
screenshot entered

key alt+f
key x
expect_exit 0
echo PASS
