#!/usr/bin/env bash
# Verdicts a person can delete on, through the real window: a document mixing a gone link, a
# slow one, one whose TLS handshake fails and healthy ones, against servers on 127.0.0.1 that
# this test starts. Check Links, Remove Dead Links, Save Links keeps exactly the entries that
# are not Dead; a second Check Links asks only what the result store does not hold.
source "$(dirname "$0")/lib.sh" "$@"

# HTTP: /ok and /ok2 200, /gone 404, /slow 200 after 3 s; each request logged. A plain-text
# port where a TLS handshake fails, each connection logged. Both end by themselves.
serve 170 "/slow=200 after 3, /gone=404, *=200" plain
http_port=${PORTS[0]} tls_port=${PORTS[1]}
base="http://127.0.0.1:$http_port"
tls="https://127.0.0.1:$tls_port/"
touch "$WORK/requests.log"

doc=$WORK/links.html
printf '%s\n' "<a href=\"$base/ok\">Healthy</a>" "<a href=\"$base/gone\">Gone</a>" \
  "<a href=\"$base/slow\">Slow</a>" "<a href=\"$tls\">Tls</a>" \
  "<a href=\"$base/ok2\">Healthy two</a>" > "$doc"

stored() { [ "$(stored_results)" = "$1" ]; }
requests() { grep -c "$1" "$WORK/requests.log" || true; }

export CORVANA_CHECK_TIMEOUT_MS=2000
start_app
open_through_dialog "$doc"

with_menu key alt+l
key k
WAIT_CAP=90 wait_for stored 5 || fail "the check did not end with five results stored"
# The slow link timed out in the first round (HEAD, then GET) and answered the second.
[ "$(requests ' /slow$')" -ge 3 ] || fail "the slow link was not asked again"
screenshot checked

with_menu key alt+e
key e
wait_window '^CORVANA$' >/dev/null || fail "no message after Remove Dead Links"
screenshot dead-removed
key Return

with_menu key alt+l
key s
wait_window '^Save As$' >/dev/null || fail "the Save dialog did not appear"
type_text "$WORK/kept.txt"
key Return
wait_file "$WORK/kept.txt"
printf '<A HREF="%s" > %s</A><BR>\r\n\r\n' "$base/ok" Healthy "$base/slow" Slow "$tls" Tls \
  "$base/ok2" "Healthy two" > "$WORK/kept.expected"
cmp "$WORK/kept.expected" "$WORK/kept.txt" || {
  diff <(cat -A "$WORK/kept.expected") <(cat -A "$WORK/kept.txt") >&2 || true
  fail "the saved list is not exactly the entries that are not dead"
}

# Again within the minute: the healthy and slow links stand from the store; only the TLS
# failure is asked, in both rounds.
http_before=$(grep -vc '^TLS$' "$WORK/requests.log" || true)
tls_before=$(requests '^TLS$')
with_menu key alt+l
key k
tls_asked_twice() { [ "$(requests '^TLS$')" -ge $((tls_before + 2)) ]; }
WAIT_CAP=90 wait_for tls_asked_twice || fail "the TLS link was not asked again in both rounds"
[ "$(grep -vc '^TLS$' "$WORK/requests.log" || true)" -eq "$http_before" ] ||
  fail "a link with a fresh stored result was asked again"

kill "$SERVER_PID" 2>/dev/null || true
exit_through_menu
