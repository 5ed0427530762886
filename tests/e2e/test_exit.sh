#!/usr/bin/env bash
# Start the real program, find its window by its caption, and leave through File, Exit;
# Esc closes the help window that F1 opened; the help does not keep the program running.
source "$(dirname "$0")/lib.sh" "$@"

start_app
expect_caption "Corvana-"
screenshot started
key F1
help=$(wait_window '^Corvana Help$') || fail "F1 did not open the help"
screenshot help
# The help has the focus; Esc closes it, and F1 brings it back.
help_open() {
  local id
  for id in $(xdotool search --onlyvisible --name '^Corvana Help$' 2>/dev/null); do
    [ "$(xdotool getwindowname "$id")" = "Corvana Help" ] && return 0
  done
  return 1
}
wait_until "the help to take the focus" active_titled '^Corvana Help$'
key Escape
wait_for not help_open || fail "Esc left the help open"
key F1
wait_window '^Corvana Help$' >/dev/null || fail "F1 did not open the help again"
wait_active '^Corvana-' "$WID" || fail "the main window did not get the focus back"
exit_through_menu
[ ! -e "$APP_DIR/Corvana.ini" ] || fail "Exit wrote the settings file"
echo PASS
