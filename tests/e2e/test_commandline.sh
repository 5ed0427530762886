#!/usr/bin/env bash
# The command line: --help and --version need no display; a display that is missing or
# cannot be opened gets one line and status 1; `corvana FILE` opens FILE as File, Open
# would, and nothing else; a FILE that cannot be read gets the Open command's message.
source "$(dirname "$0")/lib.sh" "$@"
prog=$APP_DIR/corvana

out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$prog" --help) || fail "--help failed"
grep -q '^Usage: corvana \[FILE\]' <<<"$out" || fail "--help printed: $out"
out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$prog" --version) || fail "--version failed"
[[ "$out" =~ ^corvana\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "--version printed: $out"
rc=0; env -u DISPLAY "$prog" --bogus >/dev/null 2>&1 || rc=$?
[ "$rc" = 2 ] || fail "an unknown option gave status $rc"

# --browsers lists the profiles of the home folder without a display; --browser with an
# identifier that is not among them is one line and status 2, before any window.
home=$WORK/home
mkdir -p "$home/.config/chromium/Profile 1" "$home/.mozilla/firefox/x1.default-esr"
printf '{"profile":{"info_cache":{"Profile 1":{"name":"Wörk"}}}}' >"$home/.config/chromium/Local State"
echo '{}' >"$home/.config/chromium/Profile 1/Bookmarks"
printf '[Profile0]\nName=default-esr\nIsRelative=1\nPath=x1.default-esr\n' \
  >"$home/.mozilla/firefox/profiles.ini"
: >"$home/.mozilla/firefox/x1.default-esr/places.sqlite"
out=$(env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" "$prog" --browsers) || fail "--browsers failed"
expected="firefox:x1.default-esr	Firefox ESR — default-esr	$home/.mozilla/firefox/x1.default-esr/places.sqlite
chromium:Profile 1	Chromium — Wörk	$home/.config/chromium/Profile 1/Bookmarks"
[ "$out" = "$expected" ] || fail "--browsers printed: $out"
# Names with control characters come out escaped, one profile a line.
hostile=$WORK/hostile
mkdir -p "$hostile/.config/chromium/Default"
printf '{"profile":{"info_cache":{"Default":{"name":"\\u001b]0;x\\u0007\\u001b[2J\\t\\r\\nA\\u0000B"}}}}' \
  >"$hostile/.config/chromium/Local State"
echo '{}' >"$hostile/.config/chromium/Default/Bookmarks"
env -u DISPLAY -u WAYLAND_DISPLAY HOME="$hostile" "$prog" --browsers >"$WORK/hostile.txt" ||
  fail "--browsers failed on a hostile name"
printf 'chromium:Default\tChromium \xe2\x80\x94 \\x1b]0;x\\x07\\x1b[2J\\x09\\x0d\\x0aA\\x00B\t%s\n' \
  "$hostile/.config/chromium/Default/Bookmarks" >"$WORK/hostile.expected"
cmp -s "$WORK/hostile.txt" "$WORK/hostile.expected" ||
  fail "--browsers printed a hostile name as: $(od -c "$WORK/hostile.txt" | head -5)"
rc=0
env -u DISPLAY HOME="$home" "$prog" --browser chromium:Default >"$WORK/out.txt" 2>"$WORK/err.txt" || rc=$?
[ "$rc" = 2 ] || fail "an unknown profile gave status $rc"
[ "$(wc -l <"$WORK/err.txt")" = 1 ] || fail "an unknown profile printed: $(cat "$WORK/err.txt")"
grep -q '"chromium:Default"' "$WORK/err.txt" || fail "the message does not name the profile"
rc=0; env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" "$prog" --browser "chromium:Profile 1" \
  >/dev/null 2>"$WORK/err.txt" || rc=$?
[ "$rc" = 1 ] && grep -q display "$WORK/err.txt" || fail "a known profile was not accepted ($rc)"

# A display number nobody serves.
free=200
while [ -e "/tmp/.X11-unix/X$free" ] || [ -e "/tmp/.X$free-lock" ]; do free=$((free + 1)); done
for display in "" ":$free"; do
  rc=0
  env -u WAYLAND_DISPLAY DISPLAY="$display" "$prog" >"$WORK/out.txt" 2>"$WORK/err.txt" || rc=$?
  [ "$rc" = 1 ] || fail "display '$display': status $rc, expected 1"
  [ "$(wc -l <"$WORK/err.txt")" = 1 ] || fail "display '$display' printed: $(cat "$WORK/err.txt")"
  grep -q 'display' "$WORK/err.txt" || fail "display '$display' printed: $(cat "$WORK/err.txt")"
  [ ! -s "$WORK/out.txt" ] || fail "display '$display' wrote to standard output"
done

# A file given on the command line, relative to the current folder, replaces the
# remembered one: backup, settings, caption, list.
mkdir -p "$WORK/docs" "$WORK/old"
cp "$FIXTURES/bookmarks.html" "$WORK/old/remembered.html"
remember "$WORK/old/remembered.html"
doc="$WORK/docs/Given Bookmarks.html"
cp "$FIXTURES/bookmarks.html" "$doc"
install_opener_stub
APP_CMD=(sh -c 'cd docs && exec "$0" "Given Bookmarks.html"' "$prog")
start_app
expect_caption "Corvana-$doc"
cmp -s "$doc" "$doc.backup" || fail "no backup copy"
grep -q "LastFile=$doc" "$APP_DIR/Corvana.ini" || fail "settings file does not name the document"
click_row 0 1 2
wait_opened 1
[ "$(opened_url 1)" = "https://www.debian.org/" ] || fail "opener got '$(opened_url 1)'"
screenshot opened
exit_through_menu

# The next start without a file lists it again.
APP_CMD=()
start_app
expect_caption "Corvana-$doc"
exit_through_menu

# A file that does not exist: the Open command's message, nothing remembered.
APP_CMD=("$prog" "$WORK/docs/missing.html")
start_app
box=$(wait_window '^CORVANA$') || fail "no message for a missing file"
screenshot missing
wait_active '^CORVANA$' "$box" || fail "the message did not get the focus"
key Return
# The named file alone: the remembered one is not listed instead.
expect_caption "Corvana-"
grep -q "LastFile=$doc" "$APP_DIR/Corvana.ini" || fail "a missing file was remembered"
exit_through_menu
echo PASS
