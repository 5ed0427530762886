#!/usr/bin/env bash
# The window comes back where the user left it, per user and only where a screen shows it;
# Help, About Corvana names the version.
source "$(dirname "$0")/lib.sh" "$@"
MEMORY=$XDG_CONFIG_HOME/corvana/window.ini

# The main window's outer size and place as the X server sees it: "X Y WIDTH HEIGHT".
placed_at() {
  local X Y WIDTH HEIGHT
  eval "$(xdotool getwindowgeometry --shell "$WID" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
  echo "$X $Y $WIDTH $HEIGHT"
}
is_placed() { [ "$(placed_at)" = "$1" ]; }

install_opener_stub
start_app
first=$(placed_at)
[ ! -e "$MEMORY" ] || fail "the first start found a window memory already"
exit_through_menu
wait_until "the window memory" test -s "$MEMORY"
! grep -qis 'width' "$APP_DIR/Corvana.ini" || fail "the window's size went into Corvana.ini"

# Moved and resized, the window comes back there.
start_app
[ "$(placed_at)" = "$first" ] || fail "the second start placed it at $(placed_at), not $first"
xdotool windowsize "$WID" 520 440
xdotool windowmove "$WID" 300 200
wait_until "the resize" sh -c "xdotool getwindowgeometry --shell $WID | grep -q '^WIDTH=520'"
# Away from the first place, and held there for a tick: the window manager is done with it.
settled() {
  local at
  at=$(placed_at)
  sleep 0.2
  [ "$at" != "$first" ] && [ "$(placed_at)" = "$at" ]
}
wait_until "the move" settled
moved=$(placed_at)
exit_through_menu
start_app
wait_until "the window at $moved (it is at $(placed_at))" is_placed "$moved"

# Help, About Corvana.
with_menu key alt+h
key a
box=$(wait_window '^CORVANA$') || fail "no About box"
screenshot about
wait_active '^CORVANA$' "$box" || fail "the About box did not get the focus"
key Return
exit_through_menu

# Left on a screen that is gone: the designed place again.
printf '[Window]\nX=4000\nY=3000\nWidth=520\nHeight=440\nMaximized=false\n' >"$MEMORY"
start_app
[ "$(placed_at)" = "$first" ] || fail "an off-screen place gave $(placed_at), not $first"
exit_through_menu
echo PASS
