#!/usr/bin/env bash
# Enter on a selected title reaches the desktop's opener with the raw URL, character
# references and all, as a double-click would.
source "$(dirname "$0")/lib.sh" "$@"

start_with_fixture

key Return # nothing selected yet: nothing happens
# Nothing is selected after the list is filled; the first Down selects the first title.
key Down
key Down
key Return
wait_opened 1
# The first Return came three keys earlier: had it opened anything, that would be here first.
[ "$(wc -l < "$OPENED")" -eq 1 ] || fail "Enter without a selection opened something"
# The document's "&amp;" is "&" in the address, as a browser reads it.
want='https://www.qt.io/product/framework?utm_source=x&utm_medium=y'
[ "$(opened_url 1)" = "$want" ] || fail "opener got '$(opened_url 1)'"
screenshot entered
exit_through_menu
echo PASS
