#!/usr/bin/env bash
# Documents and addresses read as a browser reads them, on the real program: a UTF-8 export
# with one windows-1252 byte lists every other title as written; a UTF-16LE file with a
# byte-order mark lists its links and Links, Save Links writes them; Links, Check Links asks
# a loopback server for a path that holds a lone "%" exactly as the document writes it.
source "$(dirname "$0")/lib.sh" "$@"

mkdir -p "$WORK/docs"

# Every request's target is logged as it arrived.
serve 120 "*=200"
base="http://127.0.0.1:${PORTS[0]}"

# Links, Export to a .csv name: the titles as the list shows them, in UTF-8.
export_csv() {
  with_menu key alt+l
  key x
  wait_window '^Save As$' >/dev/null || fail "the Export dialog did not appear"
  type_text "$1"
  key Return
  wait_file "$1"
}

export CORVANA_CHECK_TIMEOUT_MS=5000
start_app

# A browser's UTF-8 export, one title holding a stray windows-1252 byte (0x93).
utf8=$WORK/docs/merged.html
printf '%s\r\n' '<!DOCTYPE NETSCAPE-Bookmark-file-1>' \
  '<META HTTP-EQUIV="Content-Type" CONTENT="text/html; charset=UTF-8">' '<DL><p>' \
  '    <DT><A HREF="https://a.example/">Café 日本</A>' \
  $'    <DT><A HREF="https://b.example/">\x93Quoted</A>' \
  '    <DT><A HREF="https://c.example/">Tom &amp Jerry &lang;x&rang;</A>' '</DL>' > "$utf8"
open_through_dialog "$utf8"
export_csv "$WORK/docs/merged.csv"
printf '%s\r\n' url,title,folder 'https://a.example/,Café 日本,' \
  'https://b.example/,�Quoted,' 'https://c.example/,Tom & Jerry ⟨x⟩,' > "$WORK/merged.expected"
cmp "$WORK/merged.expected" "$WORK/docs/merged.csv" ||
  fail "the titles are not shown as written: $(cat "$WORK/docs/merged.csv")"

# What a Windows editor saves as "Unicode": UTF-16LE after a byte-order mark.
utf16=$WORK/docs/unicode.html
{
  printf '\xFF\xFE'
  printf '%s\r\n' '<A HREF="https://d.example/x">Straße</A>' '<A HREF="https://e.example/">日本</A>' |
    iconv -f UTF-8 -t UTF-16LE
} > "$utf16"
open_through_dialog "$utf16"
with_menu key alt+l
key s
wait_window '^Save As$' >/dev/null || fail "the Save dialog did not appear"
type_text "$WORK/docs/unicode.txt"
key Return
wait_file "$WORK/docs/unicode.txt"
printf '<A HREF="%s" > %s</A><BR>\r\n\r\n' https://d.example/x Straße https://e.example/ 日本 \
  > "$WORK/unicode.expected"
cmp "$WORK/unicode.expected" "$WORK/docs/unicode.txt" ||
  fail "Save Links did not write the UTF-16 document's links: $(cat "$WORK/docs/unicode.txt")"

# Percent signs as written: a lone "%" is not turned into "%25", nor "%20" into "%2520".
percent=$WORK/docs/percent.html
printf '<a href="%s">Percent</a>\n' "$base/a%20b/100%/x?q=50%25off&r=%zz" > "$percent"
open_through_dialog "$percent"
with_menu key alt+l
key k
asked() { [ -s "$WORK/requests.log" ]; }
wait_until "the server to be asked" asked
grep -qxF 'HEAD /a%20b/100%/x?q=50%25off&r=%zz' "$WORK/requests.log" ||
  grep -qxF 'GET /a%20b/100%/x?q=50%25off&r=%zz' "$WORK/requests.log" ||
  fail "another resource was asked for: $(cat "$WORK/requests.log")"

exit_through_menu
echo PASS
