#!/usr/bin/env bash
# Ending the program while a check waits on a slow server: File, Exit ends it at once and
# cleanly, with what was checked kept in the result store; SIGTERM ends it at once by the signal.
source "$(dirname "$0")/lib.sh" "$@"

# /ok answers at once; /slow/N only after a minute (or when the server ends). Each request is
# logged as it comes in.
cat >"$WORK/server.py" <<'PY'
import http.server, sys, threading
done = threading.Event()
class Handler(http.server.BaseHTTPRequestHandler):
    def answer(self):
        with open(sys.argv[2], "a") as log:
            log.write(self.command + " " + self.path + "\n")
        if self.path.startswith("/slow"):
            done.wait(60)
        self.send_response(200)
        self.send_header("Content-Length", "0")
        self.end_headers()
    do_HEAD = answer
    do_GET = answer
    def log_message(self, *args):
        pass
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
with open(sys.argv[1], "w") as f:
    f.write(str(server.server_address[1]))
def end():
    done.set()
    server.shutdown()
threading.Timer(150, end).start()
server.serve_forever()
PY
serve "$WORK/server.py"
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
