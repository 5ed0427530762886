#!/usr/bin/env bash
# Start the real program, find its window by its caption, and leave through File, Exit;
# the help window that F1 opened does not keep the program running.
source "$(dirname "$0")/lib.sh" "$@"

start_app
expect_caption "Corvana-"
screenshot started
key F1
help=$(wait_window '^Corvana Help$') || fail "F1 did not open the help"
screenshot help
xdotool windowactivate --sync "$WID" >/dev/null 2>&1
sleep 0.3
exit_through_menu
[ ! -e "$APP_DIR/Corvana.ini" ] || fail "Exit wrote the settings file"
echo PASS
