/*
 * Follows a document's bytes from the charset declaration to the text a reader sees.
 * DeclaredCharset is checked alone for the label it finds; then LoadDocument fills a TextBuffer,
 * whose storage and encoding are handed to a TextList, and both must decode the same title alike.
 * Positions and lengths passed to them are in bytes, while the expected strings and counts are in
 * characters. The last tests set the encoding directly to check cutting, encoding and counting in
 * multi-byte text.
 */
#include "extract/charset.h"
#include "extract/loader.h"
#include "text/textbuffer.h"
#include "text/textlist.h"

#include <gtest/gtest.h>

using namespace corvana;

namespace {

// The view borrows the array's memory, so the array must outlive it. Passing the size explicitly
// keeps zero bytes from ending the text early.
std::string_view View(const QByteArray& bytes)
{
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

struct DeclarationCase
{
    const char* name;
    QByteArray head;
    // The label as written in the tag, with its case kept and no check that such a charset exists;
    // empty when no declaration counts.
    std::string label;
};

class Declarations : public ::testing::TestWithParam<DeclarationCase>
{
};

TEST_P(Declarations, AreFoundAsHtmlFindsThem)
{
    EXPECT_EQ(DeclaredCharset(View(GetParam().head)), GetParam().label);
}

// A charset inside content counts only together with http-equiv, in either order. The search
// window is 1024 bytes: after 1000 spaces just 24 bytes of the last tag fit, ending in
// "windows-1", and such a partial name must not be returned. A tag that never closes gives nothing
// either.
INSTANTIATE_TEST_SUITE_P(
    Cases, Declarations,
    ::testing::Values(
        DeclarationCase{"meta_charset", "<html><head><meta charset=\"windows-1251\">",
                        "windows-1251"},
        DeclarationCase{"unquoted_upper_case", "<META CHARSET=KOI8-R>", "KOI8-R"},
        DeclarationCase{"single_quotes_self_closing", "<meta charset='iso-8859-2'/>", "iso-8859-2"},
        DeclarationCase{
            "http_equiv",
            "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=Shift_JIS\">",
            "Shift_JIS"},
        DeclarationCase{"http_equiv_after_content",
                        "<meta content='text/html;charset = \"big5\"' http-equiv=content-type>",
                        "big5"},
        DeclarationCase{"content_without_http_equiv",
                        "<meta content=\"text/html; charset=koi8-r\">", ""},
        DeclarationCase{"inside_a_comment", "<!-- <meta charset=koi8-r> -->", ""},
        DeclarationCase{"inside_another_tags_value", "<a title=\"<meta charset=koi8-r>\">x</a>",
                        ""},
        DeclarationCase{"first_one_counts",
                        "<meta name=x><meta charset=koi8-r><meta charset=windows-1251>", "koi8-r"},
        DeclarationCase{"not_meta", "<metadata charset=koi8-r>", ""},
        DeclarationCase{"bookmark_export_header",
                        "<!DOCTYPE NETSCAPE-Bookmark-file-1>\r\n<!-- This is an automatically "
                        "generated file. -->\r\n<META HTTP-EQUIV=\"Content-Type\" "
                        "CONTENT=\"text/html; charset=UTF-8\">\r\n<TITLE>Bookmarks</TITLE>",
                        "UTF-8"},
        DeclarationCase{"tag_not_closed", "<meta charset=koi8-r\n", ""},
        DeclarationCase{"beyond_the_first_1024_bytes",
                        QByteArray(1024, ' ') + "<meta charset=koi8-r>", ""},
        DeclarationCase{"cut_off_by_the_window",
                        QByteArray(1000, ' ') + "<meta charset=\"windows-1251 is long\">", ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct ShownCase
{
    const char* name;
    QByteArray document; // a declaration, if any, and one title
    // The test takes the first match in the loaded bytes, so these bytes must not occur earlier in
    // the document, for instance inside the declaration.
    QByteArray titleBytes;
    // This is the name of the encoding chosen, which may differ from the declared label:
    // "csisolatin5" leads to windows-1254 and "gb2312" to GBK.
    QByteArray encoding; // the converter's name
    QString shown;
};

class Shown : public ::testing::TestWithParam<ShownCase>
{
};

// The buffer and the link lists show the title in the document's encoding, and keep its bytes.
TEST_P(Shown, InTheDocumentsEncoding)
{
    const ShownCase& c = GetParam();
    TextBuffer buffer;
    LoadDocument(c.document, buffer);
    EXPECT_EQ(buffer.encoding().name(), c.encoding);
    // Searches the buffer's bytes rather than the input, because the offset is used below as a
    // position in the buffer.
    const qsizetype at = QByteArray(buffer.bytes().data(), buffer.size()).indexOf(c.titleBytes);
    // Stops the test here, since -1 would otherwise be passed on as the start of a span and a
    // selection.
    ASSERT_GE(at, 0);
    // Built on the buffer's own storage, so the offset found above means the same place in the
    // list.
    TextList titles(buffer.storage(), buffer.encoding());
    titles.appendSpan(at, c.titleBytes.size());
    EXPECT_EQ(titles.at(0), c.shown);
    // The limit is far longer than the titles in the table, so nothing may be cut and no ellipsis
    // added.
    EXPECT_EQ(titles.shortened(0, 1000), c.shown);
    // Decoding is for display only: a byte shown as U+FFFD must still come back from the list as
    // the original byte.
    EXPECT_EQ(QByteArray(titles.bytesAt(0).data(), c.titleBytes.size()), c.titleBytes);
    buffer.select(at, c.titleBytes.size());
    EXPECT_EQ(buffer.selText(), c.shown);
    // Takes a start and an end, unlike select, which takes a start and a length. The four
    // Shift_JIS bytes of the Japanese title must count as 2. QString::size counts UTF-16 units,
    // which equal characters here because the table stays within the Basic Multilingual Plane.
    EXPECT_EQ(buffer.charactersBetween(at, at + c.titleBytes.size()), c.shown.size());
}

const QByteArray kCyrillic1251 = "\xCF\xF0\xE8\xE2\xE5\xF2"; // Привет
// The plain letter d is written as \x64 because a hex escape takes in every hex digit after it, so
// "\xF3d" would be read as one number.
const QByteArray kPolish88592 = "\xA3\xF3\x64\xBC";          // Łódź
// Two characters of two bytes each. The last byte, 0x7B, is also the ASCII code of an opening
// brace, so a trail byte can't be told from ASCII by its value alone.
const QByteArray kJapaneseSjis = "\x93\xFA\x96\x7B";         // 日本

// Valid UTF-8 beyond ASCII beats a declaration: C3 A9 under windows-1251 still shows one é. With
// UTF-8 declared, a bad byte doesn't change the encoding; E6 97, F0 9F 98 and FF become one U+FFFD
// each, so a broken sequence counts once, not once per byte. Unknown labels are passed over, so
// "bogus" followed by "iso8859-2" gives ISO-8859-2, and with no usable label left the result is
// windows-1252. A utf-16 label is taken as UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Cases, Shown,
    ::testing::Values(
        ShownCase{"undeclared_is_windows_1252", "<a href=x>\x93Quotes\x94 \x80 \x85</a>",
                  "\x93Quotes\x94 \x80 \x85", "windows-1252", QString::fromUtf8("“Quotes” € …")},
        ShownCase{"windows_1251", "<meta charset=windows-1251><a href=x>" + kCyrillic1251 + "</a>",
                  kCyrillic1251, "windows-1251", QString::fromUtf8("Привет")},
        ShownCase{"iso_8859_2_by_http_equiv",
                  "<meta http-equiv=Content-Type content=\"text/html; charset=ISO-8859-2\">"
                  "<a href=x>" +
                      kPolish88592 + "</a>",
                  kPolish88592, "ISO-8859-2", QString::fromUtf8("Łódź")},
        ShownCase{"shift_jis", "<meta charset=Shift_JIS><a href=x>" + kJapaneseSjis + "</a>",
                  kJapaneseSjis, "Shift_JIS", QString::fromUtf8("日本")},
        ShownCase{"latin1_means_windows_1252", "<meta charset=iso-8859-1><a href=x>\x80</a>",
                  "\x80", "windows-1252", QString::fromUtf8("€")},
        ShownCase{"utf8_bytes_win_over_a_declaration",
                  "<meta charset=windows-1251><a href=x>\xC3\xA9</a>", "\xC3\xA9", "UTF-8",
                  QString::fromUtf8("é")},
        ShownCase{"declared_utf8_keeps_utf8_but_a_bad_byte",
                  "<meta charset=utf-8><a href=x>caf\xE9</a><a href=y>Caf\xC3\xA9 \xE6\x97\xA5</a>",
                  "Caf\xC3\xA9 \xE6\x97\xA5", "UTF-8", QString::fromUtf8("Café 日")},
        ShownCase{"each_bad_sequence_one_replacement",
                  "<meta charset=utf-8><a href=x>a\xE6\x97"
                  "b\xF0\x9F\x98\xFF</a>",
                  "a\xE6\x97"
                  "b\xF0\x9F\x98\xFF",
                  "UTF-8", QString::fromUtf8("a\uFFFDb\uFFFD\uFFFD")},
        ShownCase{"first_usable_declaration_counts",
                  "<meta charset=\"bogus\"><meta charset=\"iso8859-2\"><a href=x>" + kPolish88592 +
                      "</a>",
                  kPolish88592, "ISO-8859-2", QString::fromUtf8("Łódź")},
        ShownCase{"latin5_is_windows_1254", "<meta charset=csisolatin5><a href=x>\x80\xD0</a>",
                  "\x80\xD0", "windows-1254", QString::fromUtf8("€Ğ")},
        ShownCase{"iso_8859_16", "<meta charset=iso-8859-16><a href=x>\xA1\xAA</a>", "\xA1\xAA",
                  "ISO-8859-16", QString::fromUtf8("ĄȘ")},
        ShownCase{"windows_1253_aa_unassigned", "<meta charset=windows-1253><a href=x>\xAA\xE1</a>",
                  "\xAA\xE1", "windows-1253", QString::fromUtf8("\uFFFDα")},
        ShownCase{"koi8_u", "<meta charset=koi8-ru><a href=x>\xAE\xBE</a>", "\xAE\xBE", "KOI8-U",
                  QString::fromUtf8("ўЎ")},
        ShownCase{"gb18030_single_euro", "<meta charset=gb2312><a href=x>\x80\xA2\xE3</a>",
                  "\x80\xA2\xE3", "GBK", QString::fromUtf8("€€")},
        ShownCase{"unknown_name", "<meta charset=no-such-thing><a href=x>\xE9</a>", "\xE9",
                  "windows-1252", QString::fromUtf8("é")},
        ShownCase{"utf16_declared_is_utf8", "<meta charset=utf-16><a href=x>\xE9</a>", "\xE9",
                  "UTF-8", QString::fromUtf8("\uFFFD")},
        ShownCase{"names_outside_the_table_ignored",
                  "<meta charset=cp437><meta charset=latin-2><a href=x>\x80</a>", "\x80",
                  "windows-1252", QString::fromUtf8("€")},
        ShownCase{"ebcdic_is_refused", "<meta charset=ibm037><a href=x>\xE9</a>", "\xE9",
                  "windows-1252", QString::fromUtf8("é")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Encodings, LongItemsAreCutBetweenCharacters)
{
    const std::optional<TextEncoding> sjis = TextEncoding::FromLabel("shift_jis");
    // The optional is dereferenced below, so an unknown label has to end the test here.
    ASSERT_TRUE(sjis);
    EXPECT_FALSE(sjis->isSingleByte());
    TextList list(kJapaneseSjis + kJapaneseSjis, *sjis);
    list.appendSpan(0, 8);
    // The limit counts bytes. Three bytes would end inside the second character, so the cut moves
    // back to byte 2; four bytes end exactly after it and keep both.
    EXPECT_EQ(list.shortened(0, 3), QString::fromUtf8("日…"));
    EXPECT_EQ(list.shortened(0, 4), QString::fromUtf8("日本…"));
    EXPECT_TRUE(TextEncoding::Windows1252().isSingleByte());
    // Spaces around a label are ignored, and so is its case.
    EXPECT_EQ(TextEncoding::FromLabel(" UTF-8 ")->name(), QByteArray("UTF-8"));
}

// Text appended as a QString has no bytes in the storage yet, so the list must produce them in its
// own encoding. In windows-1251 the six letters take six bytes, where UTF-8 would need twelve.
TEST(Encodings, TextAddedToAListIsEncodedForIt)
{
    TextList list(QByteArray(), *TextEncoding::FromLabel("windows-1251"));
    list.append(QString::fromUtf8("Привет"));
    EXPECT_EQ(QByteArray(list.bytesAt(0).data(), 6), kCyrillic1251);
    EXPECT_EQ(list.at(0), QString::fromUtf8("Привет"));
}

} // namespace

namespace {

TEST(Encodings, CharactersOfABigMultiByteTextAreCountedWhole)
{
    // Pieces of the count end only between characters, however the bytes fall.
    QByteArray text;
    // The pieces are 7, 5 and 5 bytes long in turn. That 17-byte cycle shifts the character
    // boundaries against a block of even size, so a count split at fixed offsets would sooner or
    // later cut a character in two.
    for (int i = 0; i < 40000; ++i)
        text += (i % 3 ? kJapaneseSjis : kJapaneseSjis + "\x93\xFA") + "<";
    TextBuffer buffer;
    buffer.setText(text, *TextEncoding::FromLabel("Shift_JIS"));
    // The index is divisible by three 13334 times from 0 to 39999, which gives 133334 characters
    // in all.
    EXPECT_EQ(buffer.characterCount(), 40000 * 3 + 13334); // 日本< and, every third, one more 日
    // Compares the count with the length of the decoded text, so the two ways of measuring must
    // agree.
    EXPECT_EQ(buffer.characterCount(), buffer.text().size());
}

} // namespace
