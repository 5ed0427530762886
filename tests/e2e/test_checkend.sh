#!/usr/bin/env bash
# Ending the program while a check waits on a slow server: File, Exit ends it at once and
# cleanly, with what was checked kept in the result store; SIGTERM ends it at once by the signal.
source "$(dirname "$0")/lib.sh" "$@"

# /ok answers at once; /slow/N only after a minute (or when the server ends). Each request is
# logged as it comes in.
serve 150 "/slow*=200 after 60, *=200"
base="http://127.0.0.1:${PORTS[0]}"

doc=$WORK/links.html
printf '%s\n' "<a href=\"$base/ok\">Quick</a>" "<a href=\"$base/slow/1\">Slow</a>" \
  "<a href=\"$base/slow/2\">Slower</a>" > "$doc"

export CORVANA_CHECK_TIMEOUT_MS=15000
slow_asked() { [ -f "$WORK/requests.log" ] && [ "$(grep -c ' /slow/' "$WORK/requests.log")" -ge 2 ]; }
start_check() {
  : > "$WORK/requests.log"
  with_menu key alt+l
  key k
  wait_until "the slow links asked" slow_asked
}
crashed() { grep -Eq 'AddressSanitizer|runtime error|QObject::|Segmentation' "$WORK/app.log"; }

start_app
open_through_dialog "$doc"
start_check
exit_through_menu
crashed && fail "the program did not end cleanly: $(cat "$WORK/app.log")"
[ "$(stored_results)" = 1 ] || fail "the quick link's result was not kept (the store holds $(stored_results))"

start_app
open_through_dialog "$doc"
start_check
kill -TERM "$APP_PID"
expect_exit 143
crashed && fail "SIGTERM did not end the program cleanly: $(cat "$WORK/app.log")"
kill "$SERVER_PID" 2>/dev/null || true
