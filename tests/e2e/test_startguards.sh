#!/usr/bin/env bash
# Everything after "--" is a document name and never one of Qt's own options. A settings
# file beside the program that is a pipe does not stop the start: it is left alone, the user
# is told once, and the settings go to the per-user file.
source "$(dirname "$0")/lib.sh" "$@"
prog=$APP_DIR/corvana

# The message box's window id; its title is exactly the program's title.
message_box() {
  local id
  for id in $(xdotool search --onlyvisible --pid "$APP_PID" --name '^CORVANA$' 2>/dev/null); do
    [ "$(xdotool getwindowname "$id")" = CORVANA ] && { echo "$id"; return 0; }
  done
  return 1
}

# A style sheet that would make the window huge, and a document named like Qt's option.
printf 'QMainWindow { min-width: 1100px; min-height: 900px; }\n' >"$WORK/big.css"
cp "$FIXTURES/bookmarks.html" "$WORK/-stylesheet=big.css"
APP_CMD=("$prog" -- "-stylesheet=big.css")
start_app
expect_caption "Corvana-$WORK/-stylesheet=big.css"
width=$(xdotool getwindowgeometry --shell "$WID" | sed -n 's/^WIDTH=//p')
[ "$width" -lt 1000 ] || fail "the style sheet was applied: the window is $width pixels wide"
screenshot stylesheet
exit_through_menu
grep -q "LastFile=$WORK/-stylesheet=big.css" "$APP_DIR/Corvana.ini" || fail "the document was not remembered"

# A pipe where the settings file was.
rm "$APP_DIR/Corvana.ini"
mkfifo "$APP_DIR/Corvana.ini"
mkdir -p "$WORK/docs"
cp "$FIXTURES/bookmarks.html" "$WORK/docs/bookmarks.html"
APP_CMD=()
start_app
wait_until "the message about the settings file" message_box
screenshot pipe
box=$(message_box)
wait_active '^CORVANA$' "$box" || fail "the message did not get the focus"
key Return
wait_until "the message to close" eval '! message_box'
open_through_dialog "$WORK/docs/bookmarks.html"
exit_through_menu
[ -p "$APP_DIR/Corvana.ini" ] || fail "the pipe was replaced"
grep -q "LastFile=$WORK/docs/bookmarks.html" "$XDG_CONFIG_HOME/corvana/Corvana.ini" \
  || fail "the per-user settings file does not name the document"
echo PASS
