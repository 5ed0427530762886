#!/usr/bin/env bash
# Start the real program, find its window by its caption, and leave through File, Exit.
source "$(dirname "$0")/lib.sh" "$@"

start_app
[ "$(title_of "$WID")" = "Corvana-" ] || fail "caption is '$(title_of "$WID")'"
screenshot started
key alt+f
key x
expect_exit 0
[ ! -e "$APP_DIR/Corvana.ini" ] || fail "Exit wrote the settings file"
echo PASS
