#!/usr/bin/env bash
# Hostile files through the real program: planted links at the backup and shortcut names
# are replaced, never written through; the backup stays as private as the document; the
# desktop's opener gets exactly one argument that is never an option; a quote in a URL is
# saved as &quot;.
source "$(dirname "$0")/lib.sh" "$@"

# A stand-in opener that records how many arguments it got and the first one.
cat >"$WORK/bin/xdg-open" <<STUB
#!/bin/sh
printf '%s|%s\n' "\$#" "\$1" >> "$OPENED"
STUB
chmod +x "$WORK/bin/xdg-open"

dir=$WORK/docs
doc=$dir/links.html
saved=$dir/saved.txt
mkdir -p "$dir"
printf '%s\n' \
  '<a href="--help">Help</a>' \
  '<a href="sub/page two.htm">Page</a>' \
  "<a href='say \"hi\"'>Q</a>" \
  '<a href="HTTP://Example.COM/A%7eB?x=%41">E</a>' >"$doc"
chmod 600 "$doc"
printf 'precious' >"$WORK/victim"
printf 'also precious' >"$WORK/victim2"
ln -s "$WORK/victim" "$doc.backup"
ln -s "$WORK/victim2" "$APP_DIR/temper.url"

start_app
open_through_dialog "$doc"
[ "$(cat "$WORK/victim")" = precious ] || fail "File, Open wrote through the planted backup link"
[ -f "$doc.backup" ] && [ ! -L "$doc.backup" ] || fail "the backup is not a regular file"
cmp -s "$doc" "$doc.backup" || fail "the backup differs from the document"
[ "$(stat -c %a "$doc.backup")" = 600 ] || fail "backup mode $(stat -c %a "$doc.backup"), expected 600"

# Double-click the first title, then Enter on each of the others.
click_row 0 1 2
wait_opened 1
for n in 2 3 4; do
  key Down
  key Return
  wait_opened $n
done
[ "$(cat "$WORK/victim2")" = "also precious" ] || fail "opening a link wrote through the planted temper.url link"
[ -f "$APP_DIR/temper.url" ] && [ ! -L "$APP_DIR/temper.url" ] || fail "temper.url is not a regular file"
expected="1|file://$dir/--help
1|file://$dir/sub/page%20two.htm
1|file://$dir/say%20%22hi%22
1|HTTP://Example.COM/A%7eB?x=%41"
[ "$(cat "$OPENED")" = "$expected" ] || fail "the opener got:
$(cat "$OPENED")
expected:
$expected"
printf '[InternetShortcut]\r\nURL=HTTP://Example.COM/A%%7eB?x=%%41\r\n' | cmp -s - "$APP_DIR/temper.url" \
  || fail "temper.url does not hold the absolute URL byte for byte"

with_menu key alt+l
key s
wait_window '^Save As$' >/dev/null || fail "the Save dialog did not appear"
type_text "$saved"
key Return
wait_file "$saved"
grep -qF '<A HREF="say &quot;hi&quot;" > Q</A><BR>' "$saved" || fail "the quote was not saved as &quot;: $(cat "$saved")"
screenshot saved
exit_through_menu
echo PASS
