#!/usr/bin/env bash
# Checking links against a server on 127.0.0.1 that this test starts: Links, Check Links;
# Edit, Remove Dead Links; Links, Save Links saves exactly the live links.
source "$(dirname "$0")/lib.sh" "$@"

# 200, 301 to 200, 404 and 410; every request is logged, one line each. Ends by itself.
serve 120 "/ok=200, /moved=301 /ok, /old=410, *=404"
base="http://127.0.0.1:${PORTS[0]}"

doc=$WORK/links.html
printf '%s\n' "<a href=\"$base/ok\">Live</a>" "<a href=\"$base/gone\">Gone</a>" \
  "<a href=\"$base/moved\">Moved</a>" '<a href="mailto:a@example.org">Mail</a>' \
  "<a href=\"$base/old\">Old</a>" "<a href=\"$base/ok\">Live again</a>" > "$doc"

export CORVANA_CHECK_TIMEOUT_MS=5000
start_app
open_through_dialog "$doc"

with_menu key alt+l
key k
# /ok, /gone, /moved (and the /ok it leads to), /old: each URL once.
asked_at_least() { [ -f "$WORK/requests.log" ] && [ "$(grep -c . "$WORK/requests.log")" -ge "$1" ]; }
wait_for asked_at_least 5 || fail "the server was not asked for every link"
# The four web addresses have their results once the check has ended.
check_ended() { [ "$(stored_results)" -ge 4 ] 2>/dev/null; }
wait_for check_ended || fail "the check did not end"
[ "$(grep -c ' /ok$' "$WORK/requests.log")" -le 2 ] || fail "a URL listed twice was asked twice"
screenshot checked

with_menu key alt+e
key e
wait_window '^CORVANA$' >/dev/null || fail "no message after Remove Dead Links"
screenshot dead-removed
key Return

with_menu key alt+l
key s
wait_window '^Save As$' >/dev/null || fail "the Save dialog did not appear"
type_text "$WORK/live.txt"
key Return
wait_file "$WORK/live.txt"
printf '<A HREF="%s" > %s</A><BR>\r\n\r\n' "$base/ok" Live "$base/moved" Moved \
  mailto:a@example.org Mail "$base/ok" "Live again" > "$WORK/live.expected"
cmp "$WORK/live.expected" "$WORK/live.txt" || fail "the saved list is not exactly the live links"
kill "$SERVER_PID" 2>/dev/null || true
exit_through_menu
