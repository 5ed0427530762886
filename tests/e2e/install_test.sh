#!/usr/bin/env bash
# cmake --install into a prefix: the program, its help, a desktop entry and the icons in
# the hicolor sizes. Then the installed program, run by a user who cannot write the prefix,
# still remembers the last document and opens links, through the per-user directory.
# Arguments: the program, the fixtures folder, the build directory.
source "$(dirname "$0")/lib.sh" "$1" "$2"
build=$3
prefix=$WORK/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install failed"
for f in bin/corvana share/applications/corvana.desktop share/doc/corvana/corvana.html \
         share/icons/hicolor/16x16/apps/corvana.png share/icons/hicolor/32x32/apps/corvana.png \
         share/icons/hicolor/48x48/apps/corvana.png; do
  [ -f "$prefix/$f" ] || fail "$f was not installed"
done
[ -x "$prefix/bin/corvana" ] || fail "the installed program is not executable"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$prefix/share/applications/corvana.desktop" || fail "invalid desktop entry"
fi
grep -qx 'Exec=corvana %f' "$prefix/share/applications/corvana.desktop" || fail "Exec does not take a file"
grep -qx 'MimeType=text/html;application/xhtml+xml;' "$prefix/share/applications/corvana.desktop" || fail "no MimeType"
grep -q '^Icon=corvana$' "$prefix/share/applications/corvana.desktop" || fail "Icon is not corvana"

if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: the read-only install needs root to run the program as another user"
  exit 77
fi

# The prefix belongs to root; the program runs as nobody.
user=65534
chmod 755 "$WORK" "$WORK/home"
userhome=$WORK/userhome
mkdir -p "$userhome/runtime" "$WORK/docs" "$WORK/shared"
cp "$FIXTURES/bookmarks.html" "$WORK/docs/bookmarks.html"
chmod -R a+rX "$WORK/docs" "$prefix" "$WORK/bin"
chown -R "$user" "$userhome" "$WORK/shared"
chmod 700 "$userhome/runtime"
chmod -R a+rX "$WORK/shared"
OPENED=$WORK/shared/opened.txt
# A sanitizer build reads its suppressions as that user too.
if [[ "${LSAN_OPTIONS:-}" =~ suppressions=([^:]+) ]]; then
  cp "${BASH_REMATCH[1]}" "$WORK/shared/lsan.supp"
  export LSAN_OPTIONS=${LSAN_OPTIONS/${BASH_REMATCH[1]}/$WORK/shared/lsan.supp}
fi
install_opener_stub
chmod a+rx "$WORK/bin/xdg-open"
APP_CMD=(setpriv --reuid="$user" --regid="$user" --clear-groups
         env HOME="$userhome" XDG_DATA_HOME="$userhome/.local/share" XDG_CONFIG_HOME="$userhome/.config"
         XDG_CACHE_HOME="$userhome/.cache" XDG_RUNTIME_DIR="$userhome/runtime" PATH="$PATH" DISPLAY="$DISPLAY" "$prefix/bin/corvana")

start_app
open_through_dialog "$WORK/docs/bookmarks.html"
click_row 0 1 2
wait_opened 1
[ "$(opened_url 1)" = "https://www.debian.org/" ] || fail "opener got '$(opened_url 1)'"
exit_through_menu

[ -f "$userhome/.config/corvana/Corvana.ini" ] || fail "no settings file in ~/.config/corvana"
[ -f "$userhome/.cache/corvana/temper.url" ] || fail "no shortcut file in ~/.cache/corvana"
[ ! -e "$prefix/bin/Corvana.ini" ] || fail "a settings file was written into the prefix"

start_app
expect_caption "Corvana-$WORK/docs/bookmarks.html"
exit_through_menu

# A settings file where older versions kept it is read while there is no new one.
old=$userhome/.local/share/corvana
mkdir -p "$old"
mv "$userhome/.config/corvana/Corvana.ini" "$old/Corvana.ini"
chown -R "$user" "$userhome"
start_app
expect_caption "Corvana-$WORK/docs/bookmarks.html"
exit_through_menu
echo PASS
