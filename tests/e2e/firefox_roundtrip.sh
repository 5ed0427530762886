#!/usr/bin/env bash
# A round trip through the real window and a real Firefox ESR: a bookmark export holding a
# bookmarklet with an anchor in its address, separators and a title broken over two lines
# is opened, saved with Links, Save as Bookmark File, and imported by Firefox (headless,
# loopback-only profile). Firefox must end with exactly the source's bookmarks, separators
# and titles, each once.
source "$(dirname "$0")/lib.sh" "$@"
tool=$3 # reads Firefox's own backup

firefox=$(cd "$(dirname "$0")/../browsers" && pwd)/firefox.sh
docs=$WORK/docs
mkdir -p "$docs"
DOC=$docs/export.html
saved=$docs/for-firefox.html

cat >"$DOC" <<'HTML'
<!DOCTYPE NETSCAPE-Bookmark-file-1>
<META HTTP-EQUIV="Content-Type" CONTENT="text/html; charset=UTF-8">
<TITLE>Bookmarks</TITLE>
<H1>Bookmarks Menu</H1>
<DL><p>
    <DT><A HREF="javascript:document.body.innerHTML='<a href=https://inner.example/>go</a>'" ADD_DATE="1700000000">Bookmarklet</A>
    <HR>
    <DT><A HREF="https://two.example/">Title on
        two lines</A>
    <DT><H3 ADD_DATE="1700000000">Reading</H3>
    <DL><p>
        <DT><A HREF="https://a.example/?x=1&amp;y=2">Tom &amp; Jerry</A>
        <HR>
        <DT><A HREF="https://b.example/"><B>Bold</B> title</A>
    </DL><p>
    <HR>
    <DT><A HREF="https://last.example/">Last</A>
</DL><p>
HTML

# What Firefox must hold afterwards, in order: folder, kind, title, address.
want=$WORK/want.txt
{
  printf 'menu\tbookmark\tBookmarklet\t%s\n' \
    "javascript:document.body.innerHTML='<a href=https://inner.example/>go</a>'"
  printf 'menu\tseparator\t\t\n'
  printf 'menu\tbookmark\tTitle on two lines\thttps://two.example/\n'
  printf 'menu\tfolder\tReading\t\n'
  printf 'menu/Reading\tbookmark\tTom & Jerry\thttps://a.example/?x=1&y=2\n'
  printf 'menu/Reading\tseparator\t\t\n'
  printf 'menu/Reading\tbookmark\tBold title\thttps://b.example/\n'
  printf 'menu\tseparator\t\t\n'
  printf 'menu\tbookmark\tLast\thttps://last.example/\n'
} >"$want"

install_opener_stub
remember "$DOC"
start_app
expect_caption "Corvana-$DOC"

with_menu key alt+l
key b
wait_window '^(Save As|Save as Bookmark File)$' >/dev/null || fail "the Save dialog did not appear"
type_text "$saved"
key Return
wait_file "$saved" 2
exit_through_menu

# Every bookmark of the source once: the bookmarklet's inner anchor is not one of them.
[ "$(grep -c '<DT><A' "$saved")" -eq 5 ] || fail "the saved file has other bookmarks: $(cat "$saved")"

profile=$WORK/firefox-profile
backup=$WORK/firefox.json
bash "$firefox" "$profile" import "$saved" backup "$backup" >"$WORK/firefox.log" 2>&1 ||
  fail "Firefox did not import the file: $(tail -5 "$WORK/firefox.log")"

# Firefox's bookmarks in order as its own backup holds them, its own roots left out.
"$tool" json "$backup" | cut -f1-4 >"$WORK/got.txt" || fail "the Firefox backup could not be read"
diff -u "$want" "$WORK/got.txt" >&2 || fail "Firefox holds other bookmarks than the source"
echo PASS
