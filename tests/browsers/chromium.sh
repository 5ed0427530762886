# Sourced: a real Chromium on a user-data folder, under a private Xvfb, sending nothing off this
# machine. Needs root: a first-run import is set up through /etc/chromium/initial_preferences,
# which Debian's build reads there.
#   chromium_start UDD [IMPORT.html]   start it (a fresh UDD imports the file at first run)
#   chromium_stop                      end it as a user would, by SIGTERM, and wait
# Sourced after tests/e2e/lib.sh, whose wait_for it uses.
CHROMIUM=${CHROMIUM:-/usr/lib/chromium/chromium}
chromium_tmp=$(mktemp -d)
chromium_pid='' chromium_xvfb=''
chromium_prefs=/etc/chromium/initial_preferences
# One Chromium at a time on this machine: the preferences file is shared.
exec 9>/tmp/corvana-chromium.lock
flock 9

chromium_cleanup() {
  [[ -n $chromium_pid ]] && kill -9 "$chromium_pid" 2>/dev/null
  [[ -n $chromium_xvfb ]] && kill "$chromium_xvfb" 2>/dev/null
  chromium_pid='' chromium_xvfb=''
  rm -f "$chromium_prefs"
  rm -rf "$chromium_tmp"
}
trap chromium_cleanup EXIT

chromium_start() {
  local udd=$1 import=${2:-}
  rm -f "$chromium_prefs"
  if [[ -n $import ]]; then
    mkdir -p /etc/chromium
    python3 - "$(readlink -f "$import")" >"$chromium_prefs" <<'PY'
import json, sys
print(json.dumps({
  "distribution": {"import_bookmarks_from_file": sys.argv[1], "import_bookmarks": True,
                   "skip_first_run_ui": True, "make_chrome_default_for_user": False,
                   "suppress_first_run_default_browser_prompt": True},
  "browser": {"check_default_browser": False, "has_seen_welcome_page": True},
  "safebrowsing": {"enabled": False}, "signin": {"allowed": False}}))
PY
  fi
  if [[ -z $chromium_xvfb ]]; then
    exec 8>"$chromium_tmp/display"
    Xvfb -displayfd 8 -screen 0 1280x800x24 -nolisten tcp >"$chromium_tmp/xvfb.log" 2>&1 &
    chromium_xvfb=$!
    wait_for test -s "$chromium_tmp/display" || { echo "Xvfb did not start" >&2; return 1; }
  fi
  DISPLAY=:$(head -1 "$chromium_tmp/display") HOME=$chromium_tmp \
    env -u DBUS_SESSION_BUS_ADDRESS "$CHROMIUM" --user-data-dir="$udd" \
    --no-sandbox --proxy-server=127.0.0.1:9 --proxy-bypass-list='<-loopback>' \
    --host-resolver-rules='MAP * ~NOTFOUND, EXCLUDE localhost' \
    --disable-background-networking --disable-component-update --disable-sync --no-pings \
    --disable-domain-reliability --no-default-browser-check --password-store=basic \
    --disable-features=MediaRouter,OptimizationHints,Translate --use-mock-keychain \
    --disable-gpu --disable-extensions about:blank >>"$chromium_tmp/chromium.log" 2>&1 &
  chromium_pid=$!
}

chromium_stop() {
  [[ -n $chromium_pid ]] || return 0
  kill "$chromium_pid" 2>/dev/null || true
  wait_for not kill -0 "$chromium_pid" 2>/dev/null || true
  kill -9 "$chromium_pid" 2>/dev/null || true
  wait "$chromium_pid" 2>/dev/null || true
  chromium_pid=''
  rm -f "$chromium_prefs"
}

chromium_log() { tail -5 "$chromium_tmp/chromium.log" >&2; }
