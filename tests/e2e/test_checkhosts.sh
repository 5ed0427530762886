#!/usr/bin/env bash
# A check people can finish with, through the real window: a host that answers fast but has
# three pages that never answer, a host that never answers HEAD, a moved page and a gone page,
# on servers this test starts on 127.0.0.1. Check Links: no fast page is Unreachable, the
# HEAD-silent host's pages are OK, the moved one Moved, the gone one Dead. Update Moved Links:
# Save as Bookmark File holds the new address; Undo gives the old one back.
source "$(dirname "$0")/lib.sh" "$@"

# Port one: /fast/N 200, /hang/N never, /moved 301 to /fast/0, /gone 404. Port two: HEAD never
# answered, GET 200. Each request logged; both end by themselves.
serve 170 "fast:/hang/*=silent, /moved=301 /fast/0, /gone=404, *=200" \
  "quiet:HEAD *=silent, *=200"
fast_port=${PORTS[0]} quiet_port=${PORTS[1]}
fast="http://127.0.0.1:$fast_port"
quiet="http://127.0.0.1:$quiet_port"

doc=$WORK/links.html
{
  for i in 1 2 3; do echo "<a href=\"$fast/hang/$i\">Hanging $i</a>"; done
  for i in $(seq 1 12); do echo "<a href=\"$fast/fast/$i\">Fast $i</a>"; done
  for i in $(seq 1 6); do echo "<a href=\"$quiet/page/$i\">Quiet $i</a>"; done
  echo "<a href=\"$fast/moved\">Moved</a>"
  echo "<a href=\"$fast/gone\">Gone</a>"
} > "$doc"
total=23

store=$XDG_CACHE_HOME/corvana/linkcheck.sqlite
# Results are committed when a check ends, so the rows in the store say it has.
stored() {
  python3 - "$store" "$1" <<'PY' 2>/dev/null
import sqlite3, sys
rows = sqlite3.connect(sys.argv[1]).execute("select count(*) from results").fetchone()[0]
sys.exit(0 if rows == int(sys.argv[2]) else 1)
PY
}
# The states stored for the addresses matching a LIKE pattern, one per line.
states_of() {
  python3 - "$store" "$1" <<'PY'
import sqlite3, sys
for (state,) in sqlite3.connect(sys.argv[1]).execute(
        "select state from results where url like ?", (sys.argv[2],)):
    print(state)
PY
}
OK=2 MOVED=3 DEAD=4 UNREACHABLE=6
all_are() { [ -n "$(states_of "$1")" ] && [ -z "$(states_of "$1" | grep -vx "$2")" ]; }

export CORVANA_CHECK_TIMEOUT_MS=2000
start_app
open_through_dialog "$doc"

with_menu key alt+l
key k
WAIT_CAP=120 wait_for stored $total || fail "the check did not end with $total results stored"
screenshot checked
all_are "%/fast/%" $OK || fail "a fast page is not OK: $(states_of '%/fast/%' | tr '\n' ' ')"
all_are "%/hang/%" $UNREACHABLE || fail "a hanging page is not Unreachable"
all_are "%/page/%" $OK || fail "a page of the HEAD-silent host is not OK"
all_are "%/moved" $MOVED || fail "the moved page is not Moved"
all_are "%/gone" $DEAD || fail "the gone page is not Dead"
# After the first HEAD that got no answer, the HEAD-silent host is asked with GET.
[ "$(grep -c '^quiet HEAD' "$WORK/requests.log")" -le 2 ] ||
  fail "the HEAD-silent host was asked HEAD for every link"

kill "$SERVER_PID" 2>/dev/null || true

# Links, Save as Bookmark File into $1 (named without .html, which the dialog adds).
save_bookmarks() {
  with_menu key alt+l
  key b
  wait_window '^Save As$' >/dev/null || fail "the Save dialog did not appear"
  type_text "${1%.html}"
  key Return
  wait_file "$1"
}
with_menu key alt+l
key u
updated=$WORK/updated.html
save_bookmarks "$updated"
screenshot updated
grep -qF "<DT><A HREF=\"$fast/fast/0\">Moved</A>" "$updated" ||
  fail "the saved file lacks the new address: $(grep -F Moved "$updated")"
! grep -qF "$fast/moved" "$updated" || fail "the saved file still holds the old address"
[ "$(grep -c '<DT><A ' "$updated")" -eq $total ] || fail "the saved file lost entries"

key ctrl+z
undone=$WORK/undone.html
save_bookmarks "$undone"
grep -qF "<DT><A HREF=\"$fast/moved\">Moved</A>" "$undone" ||
  fail "Undo did not give the old address back: $(grep -F Moved "$undone")"
exit_through_menu
