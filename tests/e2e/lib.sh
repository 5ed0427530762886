# Shared by the end-to-end tests: a private X server with a window manager, the real
# program copied into a throwaway program directory, and helpers that act like a user.
# Usage from a test: source lib.sh "$@"   (arguments: the program, the fixtures folder)
set -euo pipefail

PROGRAM=$1
FIXTURES=$2
WORK=$(mktemp -d /tmp/corvana-e2e.XXXXXX)
ARTIFACTS=${CORVANA_ARTIFACTS:-$(dirname "$PROGRAM")/e2e-artifacts}
TEST_NAME=$(basename "$0" .sh)
APP_DIR=$WORK/app
mkdir -p "$APP_DIR" "$WORK/home" "$WORK/bin" "$ARTIFACTS"
cp "$PROGRAM" "$APP_DIR/corvana"

export HOME=$WORK/home
export XDG_DATA_HOME=$WORK/home/.local/share
export XDG_CONFIG_HOME=$WORK/home/.config
export XDG_CACHE_HOME=$WORK/home/.cache
export XDG_STATE_HOME=$WORK/home/.local/state
export XDG_RUNTIME_DIR=$WORK/runtime
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export PATH=$WORK/bin:$PATH
unset QT_QPA_PLATFORM WAYLAND_DISPLAY SESSION_MANAGER DBUS_SESSION_BUS_ADDRESS
export QT_QPA_PLATFORMTHEME=  # Qt's own dialogs, the same on every machine

XVFB_PID= WM_PID= APP_PID= SERVER_PID=

source "$(dirname "${BASH_SOURCE[0]}")/waits.sh" # wait_for, not

# How many link-check results the store holds. Results are committed when a check ends, so
# the rows in the store say it has.
stored_results() {
  python3 - "$XDG_CACHE_HOME/corvana/linkcheck.sqlite" <<'PY' 2>/dev/null
import sqlite3, sys
print(sqlite3.connect(sys.argv[1]).execute("select count(*) from results").fetchone()[0])
PY
}

# wait_until WHAT COMMAND...: waits for the command to succeed (its output dropped), or fails
# naming what it waited for.
wait_until() {
  local what=$1
  shift
  wait_for "$@" >/dev/null 2>&1 || fail "waited ${WAIT_CAP} s for: $what"
}

# wait_file FILE [TICKS]: waits until a file is there, not empty, and its size has held for a
# tick of half a second (or the ticks given).
wait_file() {
  local file=$1 ticks=${2:-1} size=-1 now held=0 end=$((SECONDS + WAIT_CAP))
  while [ "$SECONDS" -lt "$end" ]; do
    now=$(stat -c %s "$file" 2>/dev/null || echo 0)
    if [ "$now" -gt 0 ] && [ "$now" = "$size" ]; then
      held=$((held + 1))
      [ "$held" -ge "$ticks" ] && return 0
    else
      held=0
    fi
    size=$now
    sleep 0.5
  done
  fail "$file was not written"
}

fail() {
  echo "FAIL: $*" >&2
  [ -s "$WORK/app.log" ] && { echo "--- program output:" >&2; tail -40 "$WORK/app.log" >&2; }
  screenshot "failure" || true
  exit 1
}

screenshot() {
  [ -n "${DISPLAY:-}" ] && import -display "$DISPLAY" -window root "$ARTIFACTS/$TEST_NAME-$1.png" 2>/dev/null
}

# A test may define before_cleanup to end what it started in the background.
cleanup() {
  local rc=$?
  if declare -F before_cleanup >/dev/null; then before_cleanup || true; fi
  [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null || true
  [ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null || true
  [ -n "$WM_PID" ] && kill "$WM_PID" 2>/dev/null || true
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$WORK"
  exit $rc
}
trap cleanup EXIT

x_up() { [ -s "$WORK/display" ] || ! kill -0 "$XVFB_PID" 2>/dev/null; }
wm_up() {
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' || ! kill -0 "$WM_PID" 2>/dev/null
}
display_answers() { xprop -root >/dev/null 2>&1; }
start_x() {
  # The server picks a free display itself and writes its number: tests that start at the
  # same moment never share one.
  exec 7>"$WORK/display"
  Xvfb -displayfd 7 -screen 0 "${SCREEN:-1280x1024x24}" -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
  XVFB_PID=$!
  exec 7>&-
  wait_for x_up && [ -s "$WORK/display" ] || { cat "$WORK/xvfb.log" >&2; fail "no X server could be started"; }
  export DISPLAY=":$(head -1 "$WORK/display")"
  # A busy machine may say the number before the server takes connections.
  wait_for display_answers || { cat "$WORK/xvfb.log" >&2; fail "the X server does not answer"; }
  local attempt
  for attempt in 1 2; do
    openbox --sm-disable >"$WORK/openbox.log" 2>&1 &
    WM_PID=$!
    wait_for wm_up && kill -0 "$WM_PID" 2>/dev/null && return 0
    kill "$WM_PID" 2>/dev/null || true
    cat "$WORK/openbox.log" >&2
  done
  fail "openbox did not start"
}

# Starts the program (or the command in APP_CMD); sets APP_PID and WID (its main window).
APP_CMD=()
start_app() {
  [ ${#APP_CMD[@]} -gt 0 ] || APP_CMD=("$APP_DIR/corvana")
  (cd "$WORK" && exec "${APP_CMD[@]}" >"$WORK/app.log" 2>&1) &
  APP_PID=$!
  WID=$(wait_window '^Corvana-') || fail "the main window did not appear"
  # A message box over it may keep the focus; the test then deals with the box.
  xdotool windowactivate --sync "$WID" >/dev/null 2>&1 || true
}

# Waits for a visible window of this program whose title matches a regular expression.
window_of() {
  local ids
  ids=$(xdotool search --onlyvisible --pid "$APP_PID" --name "$1" 2>/dev/null) || return 1
  [ -n "$ids" ] && echo "${ids%%$'\n'*}"
}
wait_window() { wait_for window_of "$1"; }
# Whether the window that has the focus is titled as the regular expression says. Keys typed
# into a window before it has the focus are lost. The focus is read by getwindowfocus, which
# names Qt's file dialogs too.
active_titled() { [[ "$(xdotool getwindowfocus getwindowname 2>/dev/null)" =~ $1 ]]; }
# wait_active TITLE [WINDOW]: asks for WINDOW to have the focus where one is given, else
# waits for a window titled TITLE to appear; then waits until a window so titled has it.
wait_active() {
  if [ -n "${2:-}" ]; then
    xdotool windowactivate --sync "$2" >/dev/null 2>&1 || true
  else
    wait_window "$1" >/dev/null || return 1
  fi
  wait_for active_titled "$1"
}
window_gone() { ! xdotool search --onlyvisible --pid "$APP_PID" --name '.*' 2>/dev/null | grep -x "$1" >/dev/null; }
# A box titled CORVANA other than the main window (whose name a search may match as well).
message_box() {
  local ids
  ids=$(xdotool search --onlyvisible --pid "$APP_PID" --name '^CORVANA$' 2>/dev/null | grep -vx "${WID:-}") ||
    return 1
  [ -n "$ids" ] && echo "${ids%%$'\n'*}"
}
# answer_question [KEY]: answers the program's question box with KEY (its default button,
# Enter, unless given) once it has the focus, and waits until that box has gone, so that the
# next box is not taken for it.
answer_question() {
  local box
  box=$(wait_for message_box) || return 1
  wait_active '^CORVANA$' "$box" || return 1
  key "${1:-Return}"
  wait_for window_gone "$box"
}

title_of() { xdotool getwindowname "$1"; }

program_ended() { ! kill -0 "$APP_PID" 2>/dev/null; }

# Waits until the program has ended and checks its exit status.
expect_exit() {
  local want=$1 rc=0
  wait_for program_ended || fail "the program is still running"
  wait "$APP_PID" || rc=$?
  APP_PID=
  [ "$rc" = "$want" ] || fail "exit status $rc, expected $want"
}

# A stand-in for the desktop's URL opener that records each URL it is given.
OPENED=$WORK/opened.txt
install_opener_stub() {
  cat >"$WORK/bin/xdg-open" <<STUB
#!/bin/sh
printf '%s\n' "\$1" >> "$OPENED"
STUB
  chmod +x "$WORK/bin/xdg-open"
}

# Waits for the stand-in opener to have been called n times.
opened_count_at_least() { [ -f "$OPENED" ] && [ "$(wc -l < "$OPENED")" -ge "$1" ]; }
wait_opened() {
  local n=$1
  wait_for opened_count_at_least "$n" && return 0
  fail "the URL opener was called $( [ -f "$OPENED" ] && wc -l < "$OPENED" || echo 0) times, expected $n"
}

# Makes the program remember a document, as a previous File, Open would have.
remember() {
  printf '[LastFile]\r\nLastFile=%s\r\n' "$1" > "$APP_DIR/Corvana.ini"
}

# Clicks inside the main window at (x, y) of its client area.
click_at() {
  local x=$1 y=$2 button=${3:-1} repeat=${4:-1}
  xdotool mousemove --sync --window "$WID" "$x" "$y"
  xdotool click --repeat "$repeat" --delay 80 "$button"
}

# Where the current row is, read from a picture of the window: the first band of scanlines
# that are mostly blue, the light blue of the current row or the selection's. Prints the x and
# y of its middle and its height, the height of every row.
rows_of() {
  import -window "$1" -depth 8 ppm:- 2>/dev/null | python3 -c '
import sys
data = sys.stdin.buffer.read()
fields, at = [], 0
while len(fields) < 4:
    while data[at:at + 1].isspace():
        at += 1
    end = at
    while not data[end:end + 1].isspace():
        end += 1
    fields.append(data[at:end])
    at = end
at += 1
w, h = int(fields[1]), int(fields[2])
def chosen(y):
    line = data[at + 3 * w * y: at + 3 * w * (y + 1)]
    xs = [x for x in range(w) if line[3 * x + 2] > 150 and line[3 * x + 2] - line[3 * x] >= 12]
    return xs[0] if len(xs) * 2 >= w else None
band = []
for y in range(h):
    left = chosen(y)
    if left is not None:
        band.append((y, left))
    elif band:
        break
if len(band) < 8:
    sys.exit(1)
print(band[0][1] + 20, (band[0][0] + band[-1][0]) // 2, len(band))
'
}

# click_row N [BUTTON] [REPEAT]: clicks the N-th row of the list (0 the first). Where the rows
# are is found once a window, from the first row, which is the current one once the list is
# filled.
ROWS_WID=
click_row() {
  if [ "$ROWS_WID" != "$WID" ]; then
    wait_until "the first row marked current" rows_of "$WID"
    read -r ROW_X FIRST_ROW_Y ROW_HEIGHT <<<"$(rows_of "$WID")"
    ROWS_WID=$WID
  fi
  click_at "$ROW_X" $((FIRST_ROW_Y + $1 * ROW_HEIGHT)) "${2:-1}" "${3:-1}"
}

# expect_shown N: with the find field holding a find, moves to the list and checks that it
# shows N rows: the first row current, End must bring the current row N - 1 rows lower.
last_row_at() { local y; read -r _ y _ <<<"$(rows_of "$WID")" && [ "$y" = "$1" ]; }
expect_shown() {
  local x y0 h
  key Down
  key Home
  wait_until "the first row marked current" rows_of "$WID"
  read -r x y0 h <<<"$(rows_of "$WID")"
  key End
  wait_for last_row_at $((y0 + ($1 - 1) * h)) ||
    fail "the find shows other than $1 rows (the last row is at $(rows_of "$WID"), the first at $y0)"
}

# remove_duplicates_keeping FOLDER COPIES: reviews is:duplicate (COPIES rows), chooses FOLDER
# in the folder tree (Window, Folders; F6 to the tree, its name typed), then Edit, Remove
# Duplicate Links... keeping the copy in that folder, and Edit, Remove Empty Folders; the
# tree is put out of sight again.
remove_duplicates_keeping() {
  key ctrl+f
  type_text is:duplicate
  expect_shown "$2"
  key Escape
  with_menu key alt+w
  key f
  key F6
  type_text "$1"
  key F6
  with_menu key alt+e
  key d
  local box
  box=$(wait_for message_box) || fail "no dialog after Remove Duplicate Links..."
  wait_active '^CORVANA$' "$box" || fail "the duplicates dialog did not get the focus"
  key alt+c
  screenshot duplicates # the count of copies that will go
  key Return
  wait_for window_gone "$box" || fail "the duplicates dialog stayed"
  with_menu key alt+e
  key p
  answer_question || fail "no message after Remove Empty Folders"
  with_menu key alt+w # the tree out of sight again, as the next start finds it
  key f
}

# serve LIFE SERVER...: starts the loopback HTTP server of server.py, a port for each SERVER
# (its routes and answers; see server.py), which logs each request to $WORK/requests.log and
# ends by itself after LIFE seconds; sets PORTS to its ports. The server ends with the test at
# the latest.
serve() {
  python3 "$(dirname "${BASH_SOURCE[0]}")/server.py" "$WORK/ports" "$WORK/requests.log" "$@" &
  SERVER_PID=$!
  wait_file "$WORK/ports"
  read -r -a PORTS < "$WORK/ports" || true
  [ ${#PORTS[@]} -gt 0 ] || fail "the test server wrote no port"
}

# The program's visible windows; a menu that pops up adds one.
visible_windows() { xdotool search --onlyvisible --pid "$APP_PID" --name '.*' 2>/dev/null | wc -l; }

# Runs an action (a command and its arguments) that pops up a menu, and waits until the
# menu is on screen, so that the keys that follow reach it.
more_windows_than() { [ "$(visible_windows)" -gt "$1" ]; }
with_menu() {
  local before
  before=$(visible_windows)
  "$@"
  wait_for more_windows_than "$before" || fail "no menu appeared after: $*"
}

# File, Open from the keyboard, a path typed into the real dialog, Enter; then waits for
# the caption to name the document. With "discard", the list has unsaved removals and the
# question before opening is answered Discard.
open_through_dialog() {
  local doc=$1
  with_menu key alt+f
  key o
  if [ "${2:-}" = discard ]; then
    wait_window '^CORVANA$' >/dev/null || fail "no question before opening over unsaved removals"
    key alt+d
  fi
  wait_active '^Open$' || fail "the Open dialog did not appear"
  type_text "$doc"
  key Return
  expect_caption "Corvana-$doc"
  # The caption is set before the dialog has gone: keys sent meanwhile would reach it, and a
  # menu's window could be counted against the dialog's.
  wait_for active_titled '^Corvana-' || fail "the window did not take the focus back from the Open dialog"
}

# Links, Save Links through the real dialog into $1; waits for the file.
save_links() {
  with_menu key alt+l
  key s
  wait_active '^Save As$' || fail "the Save dialog did not appear"
  type_text "$1"
  key Return
  wait_file "$1"
  [ -s "$1" ] || fail "nothing was saved to $1"
}

caption_is() { [ "$(title_of "$WID")" = "$1" ]; }
expect_caption() {
  wait_for caption_is "$1" && return 0
  fail "the caption is '$(title_of "$WID")', expected '$1'"
}

# File, Exit from the keyboard, and a clean end.
exit_through_menu() {
  with_menu key alt+f
  key x
  expect_exit 0
}

# The stand-in opener, the fixture export remembered as the last document, and the
# program started with it listed. Sets DOC.
start_with_fixture() {
  install_opener_stub
  DOC=$WORK/bookmarks.html
  cp "$FIXTURES/bookmarks.html" "$DOC"
  remember "$DOC"
  start_app
  expect_caption "Corvana-$DOC"
}

# The n-th URL the stand-in opener was given.
opened_url() { sed -n "${1}p" "$OPENED"; }

key() { xdotool key --clearmodifiers --delay 60 "$@"; }
type_text() { xdotool type --clearmodifiers --delay 20 "$1"; }

start_x
