#!/usr/bin/env bash
# A double-click on a title hands its URL to the desktop's opener (a stand-in xdg-open
# first on PATH), through the shortcut file; Links, Connect does the same.
source "$(dirname "$0")/lib.sh" "$@"

install_opener_stub
doc=$WORK/bookmarks.html
cp "$FIXTURES/bookmarks.html" "$doc"
remember "$doc"
start_app
[ "$(title_of "$WID")" = "Corvana-$doc" ] || fail "the document was not listed"

click_at "$FIRST_ROW_X" "$FIRST_ROW_Y" 1 2
wait_opened 1
[ "$(sed -n 1p "$OPENED")" = "https://www.debian.org/" ] || fail "opener got '$(sed -n 1p "$OPENED")'"
printf '[InternetShortcut]\r\nURL=https://www.debian.org/\r\n' | cmp -s - "$APP_DIR/temper.url" \
  || fail "shortcut file differs"

key Down
key alt+l
key c
wait_opened 2
want='https://www.qt.io/product/framework?utm_source=x&amp;utm_medium=y'
[ "$(sed -n 2p "$OPENED")" = "$want" ] || fail "opener got '$(sed -n 2p "$OPENED")'"
screenshot connected

key alt+f
key x
expect_exit 0
echo PASS
