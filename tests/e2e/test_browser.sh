#!/usr/bin/env bash
# A browser's own bookmarks in the real program, with fake profiles and no browser: a Chromium
# profile opened with --browser, one link removed, Links, Write Back to Browser rewrites its
# Bookmarks file and keeps the old one; a Firefox places.sqlite opened by File, Open, one link
# removed, and Write Back saves Firefox's JSON backup where its dialog suggests. Both keep the
# whole set as read in backups/.
source "$(dirname "$0")/lib.sh" "$@"

udd=$HOME/.config/chromium
bm=$udd/Default/Bookmarks
mkdir -p "$udd/Default"
printf '%s' '{"profile":{"info_cache":{"Default":{"name":"Person 1"}}}}' >"$udd/Local State"
cp "$FIXTURES/chromium/Bookmarks" "$bm"
backups=$XDG_DATA_HOME/corvana/backups

# The message box; Enter closes it (a box still open would stop the menus that follow). The
# pointer stays off the list, so that no tooltip window is taken for it.
message_shown() { wait_window '^CORVANA$' >/dev/null; }
close_message() { key Return; }
json_has() { grep -qF "$2" "$1"; }

# Chromium: open by identifier, remove the first link, write back.
APP_CMD=("$APP_DIR/corvana" --browser chromium:Default)
start_app
xdotool mousemove 0 0
expect_caption "Corvana-Chromium — Person 1"
ls "$backups"/Chromium-Person-1-*.html >/dev/null 2>&1 || fail "no backup of the set in $backups"
key Down
key Delete
expect_caption "Corvana-Chromium — Person 1*"
with_menu key alt+l
key w
answer_question || fail "no question before Write Back" # "Replace Chromium's 12 bookmarks with 11? ..."
message_shown || fail "no message after Write Back"
screenshot chromium-written
close_message
expect_caption "Corvana-Chromium — Person 1"
cmp -s "$bm.corvana-backup" "$FIXTURES/chromium/Bookmarks" || fail "Bookmarks.corvana-backup is not the old file"
json_has "$bm" 'https://site0.example/path?q=0' && fail "the removed bookmark is still in Bookmarks"
json_has "$bm" 'https://site1.example/path?q=1' || fail "a kept bookmark went missing"
grep -qF 'https://site0.example/path?q=0' "$backups"/Chromium-Person-1-*.html ||
  fail "the backup lacks the removed bookmark"
exit_through_menu

# Firefox: a places database opened through File, Open (told by its content).
places=$WORK/ff/places.sqlite
mkdir -p "$WORK/ff"
python3 - "$places" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.executescript("""
CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url LONGVARCHAR, title LONGVARCHAR, guid TEXT);
CREATE TABLE moz_bookmarks (id INTEGER PRIMARY KEY, type INTEGER, fk INTEGER, parent INTEGER,
  position INTEGER, title LONGVARCHAR, keyword_id INTEGER, folder_type TEXT, dateAdded INTEGER,
  lastModified INTEGER, guid TEXT UNIQUE, syncStatus INTEGER NOT NULL DEFAULT 0);
CREATE TABLE moz_keywords (id INTEGER PRIMARY KEY AUTOINCREMENT, keyword TEXT UNIQUE,
  place_id INTEGER, post_data TEXT);
PRAGMA user_version = 78;
INSERT INTO moz_bookmarks (id, type, parent, position, title, guid, dateAdded, lastModified)
VALUES (1, 2, 0, 0, '', 'root________', 1, 1), (2, 2, 1, 0, 'menu', 'menu________', 1, 1),
  (3, 2, 1, 1, 'toolbar', 'toolbar_____', 1, 1), (4, 2, 1, 2, 'tags', 'tags________', 1, 1),
  (5, 2, 1, 3, 'unfiled', 'unfiled_____', 1, 1), (6, 2, 1, 4, 'mobile', 'mobile______', 1, 1);
INSERT INTO moz_places (id, url, title) VALUES (100, 'https://a.example/', 'A'),
  (101, 'https://b.example/', 'B');
INSERT INTO moz_bookmarks (id, type, fk, parent, position, title, guid, dateAdded, lastModified)
VALUES (10, 1, 100, 2, 0, 'Ay', 'guidA_______', 5, 6), (11, 1, 101, 3, 0, 'Bee', 'guidB_______', 5, 6);
""")
db.commit()
PY
cp "$places" "$WORK/places.before"
APP_CMD=("$APP_DIR/corvana")
start_app
xdotool mousemove 0 0
with_menu key alt+f
key o
wait_window '^Open$' >/dev/null || fail "the Open dialog did not appear"
type_text "$places"
key Return
expect_caption "Corvana-Firefox — ff"
key Down
key Delete
expect_caption "Corvana-Firefox — ff*"
with_menu key alt+l
key w
answer_question || fail "no question before Write Back"
wait_window '^Write Back to Firefox$' >/dev/null || fail "no save dialog titled Write Back to Firefox"
screenshot firefox-dialog
key Return # the name suggested: firefox-ff-pruned.json in the home folder
message_shown || fail "no message after Write Back"
close_message
expect_caption "Corvana-Firefox — ff"
json=$HOME/firefox-ff-pruned.json
[ -s "$json" ] || fail "no $json"
json_has "$json" guidB_______ || fail "the kept bookmark is not in the JSON"
json_has "$json" guidA_______ && fail "the removed bookmark is in the JSON"
cmp -s "$places" "$WORK/places.before" || fail "the places database was changed"
[ ! -e "$places.backup" ] || fail "a backup was written beside the store"
ls "$backups"/Firefox-ff-*.html >/dev/null 2>&1 || fail "no backup of the Firefox set"
exit_through_menu
echo "PASS"
