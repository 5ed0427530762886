#!/usr/bin/env bash
# cpack -G DEB builds the Debian package: its dependencies come from dpkg-shlibdeps,
# lintian finds no errors, the metainfo and desktop entry are valid; unpacked with
# dpkg-deb -x, the program prints its version and shows its window.
# Arguments: the program, the fixtures folder, the build directory.
source "$(dirname "$0")/lib.sh" "$1" "$2"
build=$3
for tool in cpack dpkg-deb dpkg-shlibdeps lintian appstreamcli desktop-file-validate; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/deps.sh test installs it)"
done

(cd "$WORK" && cpack -G DEB -B "$WORK/pkg" --config "$build/CPackConfig.cmake") >"$WORK/cpack.log" 2>&1 ||
  { cat "$WORK/cpack.log" >&2; fail "cpack failed"; }
deb=$(ls "$WORK"/pkg/corvana_*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || fail "no corvana_*.deb in $(ls "$WORK/pkg")"
cp "$deb" "$ARTIFACTS/"

depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libqt6core6 libqt6gui6 libqt6widgets6 libstdc++6; do
  grep -q "\b$lib\b" <<<"$depends" || fail "Depends lacks $lib: $depends"
done

lintian --tag-display-limit 0 "$deb" >"$WORK/lintian.txt" 2>&1 || true
cp "$WORK/lintian.txt" "$ARTIFACTS/lintian.txt"
if grep -q '^E:' "$WORK/lintian.txt"; then
  cat "$WORK/lintian.txt" >&2
  fail "lintian reports errors"
fi

root=$WORK/root
dpkg-deb -x "$deb" "$root"
for f in usr/bin/corvana usr/share/applications/corvana.desktop \
         usr/share/metainfo/org.corvana.Corvana.metainfo.xml usr/share/man/man1/corvana.1.gz \
         usr/share/doc/corvana/copyright usr/share/doc/corvana/corvana.html \
         usr/share/icons/hicolor/scalable/apps/corvana.svg; do
  [ -f "$root/$f" ] || fail "the package lacks /$f"
done
for size in 16 32 48 128 256; do
  f=$root/usr/share/icons/hicolor/${size}x${size}/apps/corvana.png
  [ -f "$f" ] || fail "the package lacks the $size pixel icon"
  [ "$(identify -format '%wx%h' "$f")" = "${size}x${size}" ] || fail "the $size pixel icon has another size"
done
appstreamcli validate --no-net "$root/usr/share/metainfo/org.corvana.Corvana.metainfo.xml" >&2 ||
  fail "the metainfo file is not valid"
desktop-file-validate "$root/usr/share/applications/corvana.desktop" || fail "invalid desktop entry"
zcat "$root/usr/share/man/man1/corvana.1.gz" | groff -man -Tutf8 -ww -z 2>"$WORK/man.txt" ||
  fail "the manual page does not format"
[ ! -s "$WORK/man.txt" ] || fail "the manual page has problems: $(cat "$WORK/man.txt")"

out=$(env -u DISPLAY "$root/usr/bin/corvana" --version) || fail "--version failed"
[ "$out" = "corvana $(dpkg-deb -f "$deb" Version)" ] || fail "--version printed '$out'"

APP_CMD=("$root/usr/bin/corvana")
start_app
expect_caption "Corvana-"
screenshot unpacked
exit_through_menu
echo PASS
