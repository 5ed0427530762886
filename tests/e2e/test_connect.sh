#!/usr/bin/env bash
# A double-click on a title hands its URL to the desktop's opener (a stand-in xdg-open
# first on PATH), through the shortcut file; Links, Connect does the same.
source "$(dirname "$0")/lib.sh" "$@"

start_with_fixture

click_row 0 1 2
wait_opened 1
[ "$(opened_url 1)" = "https://www.debian.org/" ] || fail "opener got '$(opened_url 1)'"
printf '[InternetShortcut]\r\nURL=https://www.debian.org/\r\n' | cmp -s - "$APP_DIR/temper.url" \
  || fail "shortcut file differs"

key Down
with_menu key alt+l
key c
wait_opened 2
# The document's "&amp;" is "&" in the address, as a browser reads it.
want='https://www.qt.io/product/framework?utm_source=x&utm_medium=y'
[ "$(opened_url 2)" = "$want" ] || fail "opener got '$(opened_url 2)'"
screenshot connected
exit_through_menu
echo PASS
