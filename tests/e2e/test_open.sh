#!/usr/bin/env bash
# File, Open from the keyboard with a path typed into the real dialog; the caption names
# the document; after a restart the document is listed again.
source "$(dirname "$0")/lib.sh" "$@"

doc="$WORK/docs/My Bookmarks.html"
mkdir -p "$WORK/docs"
cp "$FIXTURES/bookmarks.html" "$doc"

start_app
open_through_dialog "$doc"
cmp -s "$doc" "$doc.backup" || fail "no backup copy"
grep -q "LastFile=$doc" "$APP_DIR/Corvana.ini" || fail "settings file does not name the document"
screenshot opened
exit_through_menu

start_app
expect_caption "Corvana-$doc"
screenshot restarted
exit_through_menu
echo PASS
