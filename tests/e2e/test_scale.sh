#!/usr/bin/env bash
# The main window and the help window lie inside the screen at twice the scale on a
# 1280 x 800 screen; at the normal scale the main window keeps its designed place and size.
SCREEN=1280x800x24
source "$(dirname "$0")/lib.sh" "$@"

# The window's frame (client area grown by the window manager's frame) as "x y w h".
frame_of() {
  local id=$1 x y w h left right top bottom
  x=$(xwininfo -id "$id" | sed -n 's/.*Absolute upper-left X: *//p')
  y=$(xwininfo -id "$id" | sed -n 's/.*Absolute upper-left Y: *//p')
  w=$(xwininfo -id "$id" | sed -n 's/.*Width: *//p')
  h=$(xwininfo -id "$id" | sed -n 's/.*Height: *//p')
  read -r left right top bottom < <(xprop -id "$id" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,/ /g')
  echo "$((x - ${left:-0})) $((y - ${top:-0})) $((w + ${left:-0} + ${right:-0})) $((h + ${top:-0} + ${bottom:-0}))"
}

# A window the window manager is done placing: its frame has held for a tick.
placed() {
  local at
  at=$(frame_of "$1")
  sleep 0.2
  [ "$at" = "$(frame_of "$1")" ]
}

inside_screen() {
  local what=$1 x y w h
  read -r x y w h <<<"$2"
  [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le 1280 ] && [ $((y + h)) -le 800 ] ||
    fail "$what is not inside the 1280 x 800 screen: $x $y $w $h"
}

# Normal scale: left 1170, top 2775, width 4545, height 5505 twips at 96 dpi.
start_app
read -r fx fy fw fh <<<"$(frame_of "$WID")"
[ "$fx $fy" = "78 185" ] || fail "designed place 78 185, got $fx $fy"
[ "$(xwininfo -id "$WID" | sed -n 's/.*Width: *//p')" = 303 ] || fail "designed width 303, got $fw"
[ "$(xwininfo -id "$WID" | sed -n 's/.*Height: *//p')" = 367 ] || fail "designed height 367, got $fh"
exit_through_menu

export QT_SCALE_FACTOR=2
start_app
wait_until "the main window placed" placed "$WID"
inside_screen "the main window" "$(frame_of "$WID")"
screenshot 2x-main
key F1
help=$(wait_window '^Corvana Help$') || fail "F1 did not open the help"
wait_until "the help window placed" placed "$help"
inside_screen "the help window" "$(frame_of "$help")"
screenshot 2x
wait_active '^Corvana-' "$WID" || fail "the main window did not get the focus back"
exit_through_menu
echo PASS
