#!/usr/bin/env bash
# File, Open from the keyboard with a path typed into the real dialog; the caption names
# the document; after a restart the document is listed again.
source "$(dirname "$0")/lib.sh" "$@"

doc="$WORK/docs/My Bookmarks.html"
mkdir -p "$WORK/docs"
cp "$FIXTURES/bookmarks.html" "$doc"

start_app
key alt+f
key o
dialog=$(wait_window '^Open$') || fail "the Open dialog did not appear"
type_text "$doc"
key Return
for _ in $(seq 50); do
  [ "$(title_of "$WID")" = "Corvana-$doc" ] && break
  sleep 0.1
done
[ "$(title_of "$WID")" = "Corvana-$doc" ] || fail "caption is '$(title_of "$WID")'"
cmp -s "$doc" "$doc.backup" || fail "no backup copy"
grep -q "LastFile=$doc" "$APP_DIR/Corvana.ini" || fail "settings file does not name the document"
screenshot opened

key alt+f
key x
expect_exit 0

start_app
[ "$(title_of "$WID")" = "Corvana-$doc" ] || fail "after a restart the caption is '$(title_of "$WID")'"
screenshot restarted
key alt+f
key x
expect_exit 0
echo PASS
