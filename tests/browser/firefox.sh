#!/usr/bin/env bash
# firefox.sh PROFILE_DIR STEP... : a real Firefox ESR, headless, runs the steps on the profile
# (created when missing) and quits. Steps: import IN.html | restore IN.json | export OUT.html |
# backup OUT.json, each replacing or writing whole. Exit 1 with Firefox's words on a failed step.
# firefox.sh PROFILE_DIR while COMMAND... : runs the command while Firefox runs on the profile
# with its bookmarks database open, then stops that Firefox; exits with the command's status.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
prof=$1; shift
[[ ${1:-} == while ]] || (( $# % 2 == 0 )) || { echo "usage: firefox.sh PROFILE_DIR [import|restore|export|backup PATH]..." >&2; exit 2; }
command -v firefox-esr >/dev/null || {
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends firefox-esr >/dev/null; }
ffdir=/usr/lib/firefox-esr
for f in autoconfig.js:defaults/pref/autoconfig.js corvana-steps.cfg:corvana-steps.cfg; do
  src=$here/firefox-autoconfig/${f%%:*} dst=$ffdir/${f#*:}
  cmp -s "$src" "$dst" || cp "$src" "$dst"
done
exec 9>/tmp/corvana-firefox.lock; flock 9
home=$(mktemp -d); trap 'rm -rf "$home"' EXIT
start() { HOME=$home CORVANA_FF_STEPS=${1:-} timeout 180 firefox-esr --headless --profile "$prof" about:blank >"$home/log" 2>&1 || true; }
if [[ ! -f $prof/places.sqlite ]]; then
  mkdir -p "$prof"
  cat >"$prof/user.js" <<'PREFS'
user_pref("browser.shell.checkDefaultBrowser", false);
user_pref("network.proxy.type", 1);
user_pref("network.proxy.http", "127.0.0.1"); user_pref("network.proxy.http_port", 9);
user_pref("network.proxy.ssl", "127.0.0.1"); user_pref("network.proxy.ssl_port", 9);
user_pref("network.proxy.socks", "127.0.0.1"); user_pref("network.proxy.socks_port", 9);
user_pref("network.proxy.socks_remote_dns", true);
user_pref("network.proxy.no_proxies_on", "");
user_pref("network.proxy.allow_hijacking_localhost", true);
user_pref("network.dns.disabled", true);
user_pref("network.captive-portal-service.enabled", false);
user_pref("network.connectivity-service.enabled", false);
user_pref("network.prefetch-next", false);
user_pref("network.predictor.enabled", false);
user_pref("app.update.enabled", false);
user_pref("app.normandy.enabled", false);
user_pref("extensions.update.enabled", false);
user_pref("extensions.getAddons.cache.enabled", false);
user_pref("toolkit.telemetry.enabled", false);
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("datareporting.healthreport.uploadEnabled", false);
user_pref("browser.safebrowsing.malware.enabled", false);
user_pref("browser.safebrowsing.phishing.enabled", false);
user_pref("browser.safebrowsing.downloads.enabled", false);
user_pref("browser.places.speculativeConnect.enabled", false);
user_pref("services.settings.server", "http://127.0.0.1:9/");
user_pref("browser.newtabpage.enabled", false);
user_pref("browser.startup.page", 0);
user_pref("browser.dom.window.dump.enabled", true);
PREFS
  # The first start imports Firefox's default bookmarks; let it finish before any step.
  start "backup:$home/first.json"; sleep 1; start "backup:$home/second.json"
  [[ -f $prof/places.sqlite ]] || { echo "firefox.sh: the profile got no places.sqlite" >&2; tail -5 "$home/log" >&2; exit 1; }
fi
if [[ ${1:-} == while ]]; then
  shift
  rm -f "$prof/lock" "$prof/.parentlock"
  HOME=$home firefox-esr --headless --profile "$prof" about:blank >"$home/log" 2>&1 &
  ff=$!
  trap 'kill $ff 2>/dev/null; wait $ff 2>/dev/null || true; rm -rf "$home"' EXIT
  # Up once the profile's lock names it and its database is open (its log file exists).
  up() { [[ $(readlink "$prof/lock" 2>/dev/null) == *:+$ff && -e $prof/places.sqlite-wal ]]; }
  for ((i = 0; i < 120; i++)); do
    up || ! kill -0 $ff 2>/dev/null && break
    sleep 1
  done
  up || { echo "firefox.sh: Firefox did not come up" >&2; tail -5 "$home/log" >&2; exit 1; }
  rc=0; "$@" || rc=$?
  kill -0 $ff 2>/dev/null || { echo "firefox.sh: Firefox quit while the command ran" >&2; exit 1; }
  exit $rc
fi
steps= outputs=()
while (( $# )); do
  p=$2; [[ $1 == import || $1 == restore ]] && p=$(readlink -f "$p")
  [[ $1 == export || $1 == backup ]] && { p=$(readlink -f "$(dirname "$p")")/$(basename "$p"); rm -f "$p"; outputs+=("$p"); }
  steps+="$1:$p"$'\n'; shift 2
done
[[ -z $steps ]] && exit 0
rm -f "$prof/lock" "$prof/.parentlock"
start "$steps"
if grep -aq 'STEP-ERROR\|CFG-ERROR' "$home/log"; then grep -a 'STEP-ERROR\|CFG-ERROR' "$home/log" >&2; exit 1; fi
for o in "${outputs[@]}"; do
  [[ -s $o ]] || { echo "firefox.sh: Firefox wrote no $o" >&2; tail -5 "$home/log" >&2; exit 1; }
done
