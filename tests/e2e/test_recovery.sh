#!/usr/bin/env bash
# Removals survive a crash: three titles deleted, the program killed with SIGKILL once its
# recovery file holds them; the next start asks, Restore lists them as before the kill.
# SIGTERM ends the program at once and leaves the removals for the next start, where
# Discard lists the whole document again; a lost display leaves them too; a clean Exit leaves
# no recovery file.
source "$(dirname "$0")/lib.sh" "$@"

RECOVERY=$XDG_STATE_HOME/corvana

recovery_file() { ls "$RECOVERY"/recovery-*.json 2>/dev/null | head -1; }
recovery_file_there() { [ -n "$(recovery_file)" ]; }
# The recovery file lists exactly these source indexes as removed.
recovery_holds() {
  local file pattern=
  file=$(recovery_file) && [ -n "$file" ] || return 1
  for i in "$@"; do pattern+="${pattern:+,}\\[$i,\"[0-9a-f]{16}\"\\]"; done
  grep -Eq "\"removed\":\\[$pattern\\]" "$file"
}

# The question after a crash, answered with an access key.
answer_recovery() {
  wait_for message_box >/dev/null || fail "no question at the start after the crash"
  screenshot "question-$1"
  answer_question "alt+$1" || fail "the question after the crash stayed"
  kill -0 "$APP_PID" 2>/dev/null || fail "the program ended after the question"
  # The main window again, now that nothing stands over it.
  WID=$(wait_window '^Corvana-') || fail "the main window is gone after the question"
  wait_active '^Corvana-' "$WID" || fail "the main window did not get the focus after the question"
}

start_with_fixture
key Down
key Delete
key Delete
key Delete
expect_caption "Corvana-$DOC*"
wait_until "the recovery file with the three removals" recovery_holds 0 1 2
file=$(recovery_file)
[ "$(stat -c %a "$file")" = 600 ] || fail "the recovery file is $(stat -c %a "$file"), not 600"
[ "$(stat -c %a "$RECOVERY")" = 700 ] || fail "its folder is $(stat -c %a "$RECOVERY"), not 700"
kill -KILL "$APP_PID"
wait "$APP_PID" 2>/dev/null || true
APP_PID=

start_app
answer_recovery r
expect_caption "Corvana-$DOC*"
save_links "$WORK/restored.txt"
tail -n +7 "$FIXTURES/bookmarks.saved.txt" > "$WORK/restored.expected"
cmp "$WORK/restored.expected" "$WORK/restored.txt" || fail "Restore did not list the document as before the kill"

# SIGTERM right after a removal: the program ends at once, the removal written down first.
key Down
key Up
key Delete
kill -TERM "$APP_PID"
expect_exit 143
recovery_holds 0 1 2 3 || fail "SIGTERM did not leave the removals in the recovery file"

start_app
answer_recovery d
expect_caption "Corvana-$DOC"
recovery_file_there && fail "Discard left the recovery file"
save_links "$WORK/whole.txt"
cmp "$FIXTURES/bookmarks.saved.txt" "$WORK/whole.txt" || fail "Discard did not list the whole document"

# A lost display: the X server goes, the program with it, and the removal waits for the next
# start on a new server.
key Down
key Delete
wait_until "the recovery file before the display goes" recovery_file_there
kill "$WM_PID" "$XVFB_PID"
wait "$WM_PID" "$XVFB_PID" 2>/dev/null || true
wait_for program_ended || fail "the program outlived its display"
wait "$APP_PID" 2>/dev/null || true
APP_PID=
recovery_file_there || fail "the removal was lost with the display"
start_x
start_app
answer_recovery r
expect_caption "Corvana-$DOC*"
with_menu key alt+f
key x
wait_window '^CORVANA$' >/dev/null || fail "Exit did not ask about the unsaved removal"
key alt+d
expect_exit 0
recovery_file_there && fail "a clean Exit left the recovery file"
echo PASS
