/*
 * Follows a bookmark document from its raw bytes to the list of its links. LoadDocument detects
 * the encoding and fills a TextBuffer with the text less its line ends and indentation;
 * ScanAnchors then searches that buffer for link starts, fills a LinkTable whose urls and titles
 * run in parallel, and reports its share of the text to a progress object that records the calls.
 * Most tests are tables of input and expected output. The later ones check the parts this rests
 * on: the character count that the shares are taken from, the UTF-8 check in its scalar and vector
 * forms, and the caseless search.
 */
#include "extract/anchorscan.h"
#include "extract/loader.h"
#include "fakeprogress.h"
#include "testsupport.h"

#include <QDir>
#include <gtest/gtest.h>

#include <random>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace corvana;
using namespace corvana::test;

namespace {

TextBuffer Loaded(const QByteArray& bytes)
{
    TextBuffer buffer;
    LoadDocument(bytes, buffer);
    return buffer;
}

// Text as a Windows editor saves it as "Unicode": a byte-order mark, then UTF-16.
QByteArray Utf16(const QString& text, bool littleEndian)
{
    // The order of the two mark bytes tells the reader the order in each unit that follows: "a" is
    // 61 00 after FF FE and 00 61 after FE FF. A character beyond U+FFFF is two QChars and so is
    // written as two units, high surrogate first.
    QByteArray out = littleEndian ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
    for (const QChar c : text) {
        const char hi = static_cast<char>(c.unicode() >> 8);
        const char lo = static_cast<char>(c.unicode() & 0xFF);
        out.append(littleEndian ? lo : hi).append(littleEndian ? hi : lo);
    }
    return out;
}

// The text is the expected content of the buffer as raw bytes, not as shown characters. A row may
// leave the encoding out when it expects UTF-8.
struct LoadCase
{
    const char* name;
    QByteArray file;
    QByteArray text;
    TextEncoding encoding = TextEncoding::Utf8;
};

class Loading : public ::testing::TestWithParam<LoadCase>
{
};

TEST_P(Loading, KeepsTheTextButLineEndsAndIndentation)
{
    const TextBuffer buffer = Loaded(GetParam().file);
    // The length is passed along because the text may hold NUL bytes, at which a plain C string
    // would end.
    EXPECT_EQ(QByteArray(buffer.bytes().data(), static_cast<qsizetype>(buffer.bytes().size())),
              GetParam().text);
    EXPECT_EQ(buffer.encoding(), GetParam().encoding);
}

// Blanks go only where they open a line: "a  \nb\t\r\nc" becomes "a  b\tc". Bytes that are not
// valid UTF-8 are kept as they are and the encoding becomes Windows-1252, unless a UTF-8 mark came
// first, which settles the matter. UTF-16 is converted, so its buffer holds UTF-8; a lone
// surrogate and a left-over odd byte each become U+FFFD, bytes EF BF BD. Some literals are split
// because a hex escape would take a following letter such as "a" or "e" as one more digit.
INSTANTIATE_TEST_SUITE_P(
    Cases, Loading,
    ::testing::Values(
        LoadCase{"commas_kept", "<DL><p>\r\n    <DT>Site A, B", "<DL><p><DT>Site A, B"},
        LoadCase{"quotes_and_inner_spaces_kept", "<A HREF=\"a b.htm\">Home Page</A>\r\n",
                 "<A HREF=\"a b.htm\">Home Page</A>"},
        LoadCase{"quoted_field_across_lines", "\"one,\r\n  two\"", "\"one,two\""},
        LoadCase{"numbers_kept_as_text", "12\n3.50\n-0\n1e3", "123.50-01e3"},
        LoadCase{"cr_only_line_ends", "a\r  b\r\tc\r", "abc"},
        LoadCase{"lf_only_and_blank_lines", "\t\ta\n\n \t \nb\n", "ab"},
        LoadCase{"trailing_blanks_kept", "a  \nb\t\r\nc", "a  b\tc"},
        LoadCase{"empty_file", "", ""}, LoadCase{"only_separators", "\r\n\r\n   \n\t\r", ""},
        LoadCase{"byte_order_mark_dropped", "\xEF\xBB\xBF<a href=\"x\">\xC3\xA9</a>",
                 "<a href=\"x\">\xC3\xA9</a>"},
        LoadCase{"not_utf8_byte_for_byte", "<a href=\"x\">caf\xE9</a>", "<a href=\"x\">caf\xE9</a>",
                 TextEncoding::Windows1252()},
        LoadCase{"utf16le_read_once_as_utf8",
                 Utf16(QString::fromUtf8("<a href=\"x\">caf\u00E9 \U0001F600</a>\r\n  <b>"), true),
                 "<a href=\"x\">caf\xC3\xA9 \xF0\x9F\x98\x80</a><b>"},
        LoadCase{"utf16be_read_once_as_utf8", Utf16(QStringLiteral("<a href=x>\u65E5</a>"), false),
                 "<a href=x>\xE6\x97\xA5</a>"},
        LoadCase{"utf16_lone_surrogate_and_odd_byte",
                 Utf16(QString(QChar(0xD800)) + u'a', true) + "b",
                 "\xEF\xBF\xBD"
                 "a\xEF\xBF\xBD"},
        LoadCase{"byte_order_mark_decides", "\xEF\xBB\xBF<a href=\"x\">caf\xE9</a>",
                 "<a href=\"x\">caf\xE9</a>", TextEncoding::Utf8},
        LoadCase{"nul_bytes_kept", QByteArray("a\0b\n\0c", 6), QByteArray("a\0b\0c", 5)},
        LoadCase{"surrogates_are_not_utf8", "\xED\xA0\x80", "\xED\xA0\x80",
                 TextEncoding::Windows1252()},
        LoadCase{"overlong_is_not_utf8", "\xC0\xAF", "\xC0\xAF", TextEncoding::Windows1252()},
        LoadCase{"truncated_sequence_is_not_utf8", "ab\xE2\x82", "ab\xE2\x82",
                 TextEncoding::Windows1252()}),
    [](const auto& info) { return std::string(info.param.name); });

// A buffer can be loaded again and again: nothing of the longer first text may remain after the
// shorter second one, and an empty document has to clear it.
TEST(Loading, ReplacesTheWholeBufferAndIsRepeatable)
{
    TextBuffer buffer;
    LoadDocument("first\ndocument", buffer);
    LoadDocument("second", buffer);
    EXPECT_EQ(buffer.text(), QStringLiteral("second"));
    LoadDocument("second", buffer);
    EXPECT_EQ(buffer.text(), QStringLiteral("second"));
    LoadDocument("", buffer);
    EXPECT_EQ(buffer.size(), 0);
}

TEST(Loading, GivesBackThePagesOfTheBlanksItDropped)
{
#if defined(__linux__)
    QByteArray document;
    // Each line has 30 bytes, of which the 8 blanks and the line feed are dropped. That leaves 21,
    // so 600000 bytes shrink to 420000 and about 180000 bytes lie unused behind the text.
    for (int line = 0; line < 20000; ++line)
        document += "        <DT><A HREF=\"u\">t</A>\n";
    TextBuffer buffer;
    LoadDocument(document, buffer);
    ASSERT_EQ(buffer.size(), 20000 * 21);
    // Whole pages past the text and its NUL, up to the block's end, are no longer held.
    const QByteArray& text = buffer.storage();
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(text.constData());
    // Adding a whole page before rounding down gives the first page boundary after the terminating
    // NUL, so the page that holds the NUL is not counted. The end is rounded down as well, since
    // the last page may be shared with memory outside the block. mincore also requires a start on
    // a page boundary.
    const std::uintptr_t from =
        (start + static_cast<std::uintptr_t>(text.size()) + page) & ~(page - 1);
    const std::uintptr_t to = (start + static_cast<std::uintptr_t>(text.capacity())) & ~(page - 1);
    ASSERT_GT(to, from + 16 * page); // a fifth of the document was indentation and line ends
    // mincore writes one byte for each page, and its lowest bit tells whether the page is in
    // memory.
    std::vector<unsigned char> resident((to - from) / page);
    ASSERT_EQ(mincore(reinterpret_cast<void*>(from), to - from, resident.data()), 0);
    EXPECT_EQ(
        std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return r & 1; }), 0);
    // The terminator must survive the giving back of pages, or code that takes the text as a C
    // string would run past its end.
    EXPECT_EQ(text.constData()[text.size()], '\0');
#else
    GTEST_SKIP() << "pages are given back on Linux only";
#endif
}

TEST(Loading, TextThatIsNotUtf8ShowsAsWindows1252AndKeepsEveryByte)
{
    QByteArray all;
    // NUL is left out by starting at 1, and line ends and blanks because loading can drop them.
    // The other 251 values occur once each, which lets the lookup below find a byte's position by
    // its value.
    for (int b = 1; b < 256; ++b)
        if (b != '\r' && b != '\n' && b != ' ' && b != '\t')
            all.append(static_cast<char>(b));
    const TextBuffer buffer = Loaded(all);
    ASSERT_EQ(buffer.encoding(), TextEncoding::Windows1252());
    EXPECT_EQ(QByteArray(buffer.bytes().data(), static_cast<qsizetype>(buffer.bytes().size())),
              all);
    const QString text = buffer.text();
    ASSERT_EQ(text.size(), all.size()); // one character for every byte, the 5 unused ones too
    // This works only because one byte gives one character, so a byte's index in the input is also
    // its character's index in the text.
    auto shown = [&](int byte) { return text.at(all.indexOf(static_cast<char>(byte))); };
    EXPECT_EQ(shown(0x80), QChar(0x20AC)); // €
    EXPECT_EQ(shown(0x85), QChar(0x2026)); // …
    EXPECT_EQ(shown(0x93), QChar(0x201C)); // “
    EXPECT_EQ(shown(0x8C), QChar(0x0152)); // Œ
    EXPECT_EQ(shown(0xE9), QChar(0x00E9)); // é
    // Windows-1252 assigns no character to these five values. They still have to show as something
    // other than U+FFFD, which would hide which byte was there.
    for (int unused : {0x81, 0x8D, 0x8F, 0x90, 0x9D})
        EXPECT_NE(shown(unused), QChar(QChar::ReplacementCharacter)) << unused;
    EXPECT_EQ(buffer.characterCount(), all.size());
}

TEST(ReadingADocument, RefusesWhatIsNotARegularFile)
{
    Sandbox box;
    EXPECT_FALSE(ReadDocumentFile(box.path(QStringLiteral("missing.htm"))).bytes);
    EXPECT_FALSE(ReadDocumentFile(box.path()).bytes);
    // A refusal also carries a text that says why, besides the missing bytes.
    EXPECT_FALSE(ReadDocumentFile(box.path()).error.isEmpty());
    const QString fifo = box.path(QStringLiteral("pipe"));
    // Opening a pipe for reading normally waits until someone opens it for writing. Nobody does
    // here, so a reader that opened it the plain way would hang the test.
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    EXPECT_FALSE(ReadDocumentFile(fifo).bytes); // refused, not waited on
    // This device never comes to an end, so reading it to the end would not return.
    EXPECT_FALSE(ReadDocumentFile(QStringLiteral("/dev/zero")).bytes);
    WriteBytes(box.path(QStringLiteral("ok.htm")), "x");
    EXPECT_EQ(ReadDocumentFile(box.path(QStringLiteral("ok.htm"))).bytes, QByteArray("x"));
}

struct Pair
{
    QString url;
    QString title;
    bool operator==(const Pair&) const = default;
};

// Puts the bytes into the buffer without the loader, so line ends and indentation would stay and
// positions are those of the literal. Only the encoding is detected, as the scan needs it to turn
// bytes into characters.
std::vector<Pair> Scan(const QByteArray& text)
{
    TextBuffer buffer;
    buffer.setText(text, DetectEncoding({text.constData(), static_cast<std::size_t>(text.size())}));
    RecordingProgress progress;
    const LinkTable table = ScanAnchors(buffer, progress);
    // The two lists are read by the same index below, so they must have the same length.
    EXPECT_EQ(table.urls.size(), table.titles.size());
    std::vector<Pair> pairs;
    for (qsizetype i = 0; i < table.urls.size(); ++i)
        pairs.push_back({table.urls.at(i), table.titles.at(i)});
    return pairs;
}

// The anchors are expected in the order of the text, with repeats kept.
struct ScanCase
{
    const char* name;
    QByteArray text;
    std::vector<Pair> anchors;
};

class Scanning : public ::testing::TestWithParam<ScanCase>
{
};

TEST_P(Scanning, FindsEachAnchorsUrlAndTitle)
{
    EXPECT_EQ(Scan(GetParam().text), GetParam().anchors);
}

// Both strings end at their first NUL, which is why the "nul_bytes" row builds its pair by hand
// with explicit lengths.
Pair P(const char* url, const char* title)
{
    return {QString::fromUtf8(url), QString::fromUtf8(title)};
}

// A link starts at "<a href=" in any letter case but with no other spacing. A quoted value ends at
// the same kind of quote, an unquoted one at a blank or ">", and the title runs from the ">" to
// the next "<". In "<a href=\"abc<a href=x>in</a>" the quote never closes, so the first url takes
// the rest and its title is empty; the search then goes on behind the quote and also finds "x"
// with the title "in". Entities and blanks inside the quotes or the title stay as written.
INSTANTIATE_TEST_SUITE_P(
    Cases, Scanning,
    ::testing::Values(
        ScanCase{"no_anchor", "<DL><p><DT><H3>Folder</H3></DL>", {}},
        ScanCase{"any_letter_case",
                 "<A HREF=\"x\">X</A><a href=\"y\">Y</a><A hReF=\"z\">Z</A>",
                 {P("x", "X"), P("y", "Y"), P("z", "Z")}},
        ScanCase{
            "only_that_exact_start", "<a  href=\"x\">X</a><a href =\"y\">Y</a><ahref=\"z\">", {}},
        ScanCase{"further_attributes",
                 "<A HREF=\"index.htm\" ADD_DATE=\"1\" ICON=\"data:x\">Home</A>",
                 {P("index.htm", "Home")}},
        ScanCase{
            "quote_then_gt", "<A HREF=\"index.htm\">Home Page</A>", {P("index.htm", "Home Page")}},
        ScanCase{"title_ends_at_markup", "<a href=\"u\">Bold <b>x</b></a>", {P("u", "Bold ")}},
        ScanCase{"empty_title_listed", "<a href=\"u\"></a>", {P("u", "")}},
        ScanCase{"unquoted_value", "<a href=foo.htm>Foo</a>", {P("foo.htm", "Foo")}},
        ScanCase{"unquoted_value_then_attribute",
                 "<a href=foo.htm title=\"t\">Foo</a>",
                 {P("foo.htm", "Foo")}},
        ScanCase{"single_quotes", "<a href='x \"y\"'>T</a>", {P("x \"y\"", "T")}},
        ScanCase{"each_quote_inside_the_other",
                 "<a href='x\"'>A</a><a href=\"y'\">B</a><a href='z'>C</a>",
                 {P("x\"", "A"), P("y'", "B"), P("z", "C")}},
        ScanCase{"blank_after_equals", "<a href= \"x y\">T</a>", {P("x y", "T")}},
        ScanCase{"unclosed_quote_runs_to_end", "<a href=\"abc>T", {P("abc>T", "")}},
        ScanCase{"no_gt_after_value", "<a href=\"abc\" ", {P("abc", "")}},
        ScanCase{"no_lt_after_title", "<a href=\"u\">tail", {P("u", "tail")}},
        ScanCase{"start_at_very_end", "<a href=", {P("", "")}},
        ScanCase{"empty_unquoted_value", "<a href=>T</a>", {P("", "T")}},
        // Found by fuzzing: the next search starts after the value's first character.
        ScanCase{"start_opening_an_unquoted_value_skipped",
                 "<A HREF=<a href=\"x\">y</a>",
                 {P("<a", "y")}},
        // An address that holds markup: the scan goes on after its closing quote.
        ScanCase{"bookmarklet_with_an_anchor_inside",
                 "<DT><A HREF=\"javascript:document.body.innerHTML='<a "
                 "href=https://inner.example/>go</a>'\">Bookmarklet</A><DT><A HREF=\"n\">N</A>",
                 {P("javascript:document.body.innerHTML='<a href=https://inner.example/>go</a>'",
                    "Bookmarklet"),
                  P("n", "N")}},
        ScanCase{"single_quoted_address_with_an_anchor_inside",
                 "<a href='data:text/html,<a href=\"x\">in</a>'>Out</a>",
                 {P("data:text/html,<a href=\"x\">in</a>", "Out")}},
        // Without its closing quote the address runs to the end, and the scan goes on just
        // after the opening quote as before.
        ScanCase{"unclosed_address_then_anchor",
                 "<a href=\"abc<a href=x>in</a>",
                 {P("abc<a href=x>in</a>", ""), P("x", "in")}},
        ScanCase{"repeats_all_listed",
                 "<a href=\"u\">t</a><a href=\"u\">t</a>",
                 {P("u", "t"), P("u", "t")}},
        ScanCase{"nothing_trimmed_or_decoded",
                 "<a href=\" a&amp;b \"> Tom &amp; Jerry </a>",
                 {P(" a&amp;b ", " Tom &amp; Jerry ")}},
        ScanCase{"non_ascii",
                 "<a href=\"https://de.wikipedia.org/wiki/Stra\xC3\x9F"
                 "e\">"
                 "Stra\xC3\x9F"
                 "e \xE6\x9B\xB8</a>",
                 {P("https://de.wikipedia.org/wiki/Stra\xC3\x9F"
                    "e",
                    "Stra\xC3\x9F"
                    "e \xE6\x9B\xB8")}},
        ScanCase{"nul_bytes",
                 QByteArray("<a href=\"a\0b\">t\0u</a>", 21),
                 {{QString::fromUtf8("a\0b", 3), QString::fromUtf8("t\0u", 3)}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Runs loader and scan together on a real file. Title 2 still has its entities, as the scan does
// not decode them, while title 3 has its non-ASCII characters from the encoding alone.
TEST(Scanning, BookmarkExportFixtureListsEveryAnchorInOrder)
{
    TextBuffer buffer;
    LoadDocument(ReadBytes(Fixture(QStringLiteral("bookmarks.html"))), buffer);
    RecordingProgress progress;
    const LinkTable table = ScanAnchors(buffer, progress);
    ASSERT_EQ(table.urls.size(), 9);
    EXPECT_EQ(table.urls.at(0), QStringLiteral("https://www.debian.org/"));
    EXPECT_EQ(table.titles.at(0), QStringLiteral("Debian"));
    EXPECT_EQ(table.titles.at(2), QStringLiteral("Tom &amp; Jerry &#8211; Caf&eacute;"));
    EXPECT_EQ(table.titles.at(3), QStringLiteral("Zürich – 東京"));
    EXPECT_EQ(table.urls.at(8), QStringLiteral("https://example.org/last"));
}

// The shares are 9 / 72 = 12.5 and 27 / 72 = 37.5 percent. Both lie halfway between two whole
// numbers, so they show the rounding: down to the even 12, up to the even 38.
TEST(ScanProgress, SharesOfA72CharacterTextRoundHalfToEven)
{
    // Anchors whose values open at characters 8 and 26: the next searches start at 9 and 27.
    QByteArray text = "<a href=\"u\">t</a>x<a href=\"v\">w</a>";
    text.append(QByteArray(72 - text.size(), '.'));
    ASSERT_EQ(text.size(), 72);
    TextBuffer buffer;
    buffer.setText(text, TextEncoding::Utf8);
    RecordingProgress progress;
    ScanAnchors(buffer, progress);
    EXPECT_EQ(progress.labels, (QStringList{QStringLiteral("12 %"), QStringLiteral("38 %"),
                                            QStringLiteral("-1 %")}));
    ASSERT_EQ(progress.values.size(), 3u); // once per iteration, the last one included
    // Both shares are exact in binary, so they can be compared without a tolerance.
    EXPECT_EQ(progress.values[0].value, 12.5f);
    EXPECT_EQ(progress.values[1].value, 37.5f);
    // The iteration that finds no further anchor still reports, with a negative share that the bar
    // refuses. One character below zero is -1.4 percent of 72, which gives the label "-1 %".
    EXPECT_FALSE(progress.values[2].taken); // below the bar's minimum
    EXPECT_EQ(progress.refreshes, 3);
    EXPECT_EQ(progress.begins, 1);
    EXPECT_EQ(progress.ends, 1);
    // When the scan has ended, the label is empty and the bar is back at 0, whatever was shown
    // last.
    EXPECT_TRUE(progress.label.isEmpty());
    EXPECT_EQ(progress.bar, 0);
}

// Anchors closer together than the text's 4096th part are shown a step at a time: never a
// step coarser than that, every percent in turn, and the last iteration as always.
TEST(ScanProgress, CloseAnchorsAreShownInFineSteps)
{
    // The text has 20000 times 17 = 340000 characters, so a 4096th part is 83 characters or nearly
    // five anchors. About one anchor in five is thus reported, well under the half allowed below.
    QByteArray text;
    constexpr int kAnchors = 20000;
    for (int i = 0; i < kAnchors; ++i)
        text += "<a href=\"u\">t</a>";
    TextBuffer buffer;
    buffer.setText(text, TextEncoding::Utf8);
    RecordingProgress progress;
    EXPECT_EQ(ScanAnchors(buffer, progress).urls.size(), kAnchors);
    EXPECT_LT(progress.values.size(), static_cast<std::size_t>(kAnchors / 2));
    EXPECT_FALSE(progress.values.back().taken); // the last iteration
    float before = 0;
    // Reports are made only at anchors, so a step can overshoot the 4096th part by up to one
    // anchor, here 0.005 percent.
    const float anchorShare = 100.0f / kAnchors;
    // The loop stops before the final value, which the bar does not take, so "before" ends up as
    // the last share that was shown.
    for (std::size_t i = 0; i + 1 < progress.values.size(); ++i) {
        ASSERT_TRUE(progress.values[i].taken);
        ASSERT_LE(progress.values[i].value - before, 100.0f / 4096 + anchorShare) << i;
        before = progress.values[i].value;
    }
    // The last share shown has to be within one step of the end, or the bar would seem to stop
    // short.
    EXPECT_GT(before, 100.0f - 100.0f / 4096 - anchorShare);
    QStringList percents;
    // Far more values than labels are reported, yet each percent from 0 to 100 is expected just
    // once and in order. The last anchor's share is 339992 / 340000, which rounds to 100.
    for (int n = 0; n <= 100; ++n)
        percents << QString::number(n) + QStringLiteral(" %");
    percents << QStringLiteral("0 %"); // the last iteration's, just below nothing
    EXPECT_EQ(progress.labels, percents);
}

// With no text there is nothing to take a share of, so no value or label is reported, but the end
// is still signalled once.
TEST(ScanProgress, EmptyTextSkipsTheUpdatesAndEndsAtRest)
{
    TextBuffer buffer;
    RecordingProgress progress;
    const LinkTable table = ScanAnchors(buffer, progress);
    EXPECT_TRUE(table.urls.isEmpty());
    EXPECT_TRUE(progress.values.empty());
    EXPECT_TRUE(progress.labels.isEmpty());
    EXPECT_EQ(progress.ends, 1);
}

// One character below zero is only -0.24 percent of these 417 characters and rounds to 0, unlike
// the "-1 %" of the 72-character text.
TEST(ScanProgress, LongTextEndsAtZeroPercent)
{
    QByteArray text = "<a href=\"u\">t</a>";
    text.append(QByteArray(400, '.'));
    TextBuffer buffer;
    buffer.setText(text, TextEncoding::Utf8);
    RecordingProgress progress;
    ScanAnchors(buffer, progress);
    EXPECT_EQ(progress.labels.back(), QStringLiteral("0 %"));
}

TEST(ScanProgress, SharesCountCharactersNotBytes)
{
    // Two 2-byte characters before the anchor: its value opens at character 10, byte 12.
    QByteArray text = "\xC3\xA9\xC3\xA9<a href=\"u\">t</a>";
    // That makes 102 bytes but 100 characters. The next search starts at character 11, so the
    // share is 11 percent; counted in bytes it would be 13 / 102, nearly 12.7.
    text.append(QByteArray(81, '.'));
    TextBuffer buffer;
    buffer.setText(text, TextEncoding::Utf8);
    ASSERT_EQ(buffer.characterCount(), 100);
    RecordingProgress progress;
    ScanAnchors(buffer, progress);
    EXPECT_EQ(progress.values.front().value, 11.0f);
}

// The loader counts a document's characters while it checks the UTF-8; the count must be
// that of the text it keeps, whatever the line ends, indentation and encoding.
TEST(ScanProgress, LoadedDocumentsCountTheCharactersTheyKeep)
{
    // The rows mix what could make the count drift: dropped line ends and blanks, a dropped mark,
    // a conversion from UTF-16, and bad bytes, each shown as a character of its own. The third row
    // keeps nothing at all and must count 0.
    const QByteArray documents[] = {
        "plain ascii",
        "caf\xC3\xA9\r\n  \xE6\x97\xA5\xE6\x9C\xAC\n\t<a href=x>\xF0\x9F\x98\x80</a>\r",
        "\n\n   \r\r\n",
        "\xEF\xBB\xBF"
        "bom \xC3\xA9\n line",
        QByteArray("\xFF\xFE"
                   "a\0\xE9\0\n\0 \0b\0",
                   12),                                  // UTF-16LE
        "<meta charset=utf-8>bad \xFF byte\n  \xC3\xA9", // U+FFFD shown
        "declares nothing \xE9\xE8\n  and is windows-1252",
        QByteArray(40, 'x') + "\xC3\xA9" + QByteArray(40, 'y') + "\n" + QByteArray(17, 'z'),
    };
    for (const QByteArray& document : documents) {
        TextBuffer buffer;
        LoadDocument(document, buffer);
        // Counting in UCS-4 takes a character beyond U+FFFF once, where the length of a QString
        // would take it twice.
        EXPECT_EQ(buffer.characterCount(), buffer.text().toUcs4().size())
            << document.toHex().constData();
        // The stored count must also agree with a count made afresh over the whole buffer.
        EXPECT_EQ(buffer.characterCount(), buffer.charactersBetween(0, buffer.size()));
    }
}

// The result is both count and check: 0 means valid and empty, while -1 means that the bytes are
// not UTF-8 at some place. The callers must therefore test for a negative value, not for zero.
TEST(TextBuffer, Utf8CharacterCountIsMinusOneForWhatIsNotUtf8)
{
    const struct
    {
        QByteArray bytes;
        qsizetype characters;
    } cases[] = {
        {"", 0},
        {"abc", 3},
        {QByteArray(33, 'a') + "\xC3\xA9" + QByteArray(33, 'b'), 67},
        {"\xE2\x80\x9C"
         "q\xE2\x80\x9D \xF0\x9F\x98\x80",
         5},
        {"\xC3", -1},                           // cut short
        {QByteArray(20, 'a') + "\xC0\xAF", -1}, // overlong
        {"\xED\xA0\x80", -1},                   // a surrogate
        {"\xF4\x90\x80\x80", -1},               // above U+10FFFF
        {QByteArray(31, 'a') + "\x80", -1},     // a lone continuation byte after a run
    };
    for (const auto& c : cases) {
        const std::string_view bytes(c.bytes.constData(), static_cast<std::size_t>(c.bytes.size()));
        EXPECT_EQ(Utf8CharacterCount(bytes), c.characters) << c.bytes.toHex().constData();
        EXPECT_EQ(IsValidUtf8(bytes), c.characters >= 0);
    }
    // A character or a bad byte at each place of a long run: whole blocks of ASCII are
    // skipped at once, and what stops the skip must be found at its byte.
    for (qsizetype at = 0; at <= 150; ++at) {
        // The two good bytes add one character to the 200 letters, giving 201. The cut-short
        // sequence is followed by a letter here, so it must be noticed by what comes after it and
        // not by the end of the text.
        for (const auto& [inserted, characters] :
             {std::pair{QByteArrayLiteral("\xC3\xA9"), qsizetype{201}},
              std::pair{QByteArrayLiteral("\x80"), qsizetype{-1}},
              std::pair{QByteArrayLiteral("\xE2\x82"), qsizetype{-1}}}) {
            const QByteArray text = QByteArray(200, 'a').insert(at, inserted);
            EXPECT_EQ(Utf8CharacterCount({text.constData(), static_cast<std::size_t>(text.size())}),
                      characters)
                << at << ' ' << inserted.toHex().constData();
        }
    }
}

TEST(TextBuffer, Utf8VectorCheckAgreesWithTheByteByByteOne)
{
    const auto view = [](const QByteArray& bytes) {
        return std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    };
    // The edges of each form, right and wrong, at each place of a run of ASCII and at its end:
    // across the blocks of 32 and 64 bytes, whose bytes are judged with the three before them.
    const std::pair<QByteArray, qsizetype> forms[] = {{"\xC2\x80", 1},
                                                      {"\xDF\xBF", 1},
                                                      {"\xE0\xA0\x80", 1},
                                                      {"\xED\x9F\xBF", 1},
                                                      {"\xEE\x80\x80", 1},
                                                      {"\xEF\xBF\xBF", 1},
                                                      {"\xF0\x90\x80\x80", 1},
                                                      {"\xF1\x80\x80\x80", 1},
                                                      {"\xF4\x8F\xBF\xBF", 1},
                                                      {"\xC0\x80", -1},
                                                      {"\xC1\xBF", -1},
                                                      {"\xE0\x9F\xBF", -1},
                                                      {"\xED\xA0\x80", -1},
                                                      {"\xED\xBF\xBF", -1},
                                                      {"\xF0\x8F\xBF\xBF", -1},
                                                      {"\xF4\x90\x80\x80", -1},
                                                      {"\xF5\x80\x80\x80", -1},
                                                      {"\xFF", -1},
                                                      {"\xFE", -1},
                                                      {"\xBF", -1},
                                                      {"\xE2\x82", -1},
                                                      {"\xF0\x9F\x98", -1},
                                                      {"\xC3\xA9\xA9", -1},
                                                      {"\xE2\x82\xAC\x80", -1},
                                                      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", 3}};
    for (const auto& [form, characters] : forms) {
        // Position 200 puts the form at the very end, where a cut-short sequence has no next byte
        // to give it away.
        for (qsizetype at = 0; at <= 200; ++at) {
            const QByteArray text = QByteArray(200, 'a').insert(at, form);
            // One wrong form spoils the whole text, so the result is -1 and not a count of the
            // good part. Otherwise the form adds its own characters: the last one has 3, which
            // gives 203.
            const qsizetype expected = characters < 0 ? -1 : 200 + characters;
            EXPECT_EQ(Utf8CharacterCount(view(text)), expected)
                << at << ' ' << form.toHex().constData();
            // The scalar way is called directly too, as the general function may take another way
            // on this processor.
            EXPECT_EQ(detail::Utf8CharacterCountScalar(view(text)), expected) << at;
        }
    }
    // An empty result here means that the vector way is not available. The forms above have been
    // checked by then, so the skip leaves out only the comparison of the two ways.
    if (!detail::Utf8CharacterCountVector(view(QByteArray(64, 'a'))))
        GTEST_SKIP() << "this processor has no vector check";
    // Random texts, mostly right, some with a byte changed: the two ways agree on each.
    std::mt19937 random(29);
    // The fixed seed above and these valid pieces give the same texts on each run, so a failure
    // can be repeated. The pieces have one to four bytes per character, which shifts the
    // characters against the block edges.
    const QByteArray pieces[] = {"a",
                                 "<a href=\"x\">",
                                 "\xC3\xA9",
                                 "\xE2\x80\x9C",
                                 "\xF0\x9F\x98\x80",
                                 "\xED\x9F\xBF",
                                 "\xF4\x8F\xBF\xBF"};
    for (int round = 0; round < 3000; ++round) {
        QByteArray text;
        const int length = static_cast<int>(random() % 400);
        // Whole pieces are added, so a text can end a little past the chosen length but is never
        // cut inside a character.
        while (text.size() < length)
            text += pieces[random() % std::size(pieces)];
        // Every second round overwrites one byte with a random value. The text may still be valid
        // after that, so the test compares the two ways and expects no fixed result.
        if (!text.isEmpty() && round % 2)
            text[random() % text.size()] = static_cast<char>(random() % 256);
        EXPECT_EQ(detail::Utf8CharacterCountVector(view(text)),
                  detail::Utf8CharacterCountScalar(view(text)))
            << text.toHex().constData();
    }
}

TEST(TextBuffer, FindIgnoresCaseAndSelectsWhatItFound)
{
    TextBuffer buffer;
    buffer.setText("xx<A HrEf=yy", TextEncoding::Utf8);
    EXPECT_EQ(buffer.find("<a href=", 0), 2);
    EXPECT_EQ(buffer.selText(), QStringLiteral("<A HrEf="));
    // Starting at 3 is one past the only match, which begins at 2, so a match must begin at or
    // after the given position.
    EXPECT_EQ(buffer.find("<a href=", 3), -1);
    EXPECT_EQ(buffer.selText(), QStringLiteral("<A HrEf=")); // a miss keeps the selection
    EXPECT_EQ(buffer.find("y", 0), 10);
    // A start beyond the end of the text is a plain miss.
    EXPECT_EQ(buffer.find("x", 99), -1);
    buffer.select(2, 0);
    // span keeps the start of the selection and moves its end to just before the first stop
    // character. From 2, the stop "=" gives "<A HrEf", and the next call measures from 2 again.
    buffer.span("=");
    EXPECT_EQ(buffer.selText(), QStringLiteral("<A HrEf"));
    buffer.span("#");
    EXPECT_EQ(buffer.selText(), QStringLiteral("<A HrEf=yy")); // no stop: to the end

    // At each place of a longer text, past starts that match only in part, and at its end:
    // sixteen bytes are looked at together.
    for (qsizetype at = 0; at <= 40; ++at) {
        // The three endings put the match at the very end of the text, one byte before it, and
        // with more than a block of sixteen bytes behind it.
        for (const QByteArray& after : {QByteArray(), QByteArray("y"), QByteArray(20, 'y')}) {
            // The front is padded or cut to exactly "at" bytes, so the full match always begins
            // there. At 18 the whole front stands before it and ends in "<a hre", a start that
            // fails only at its seventh byte.
            const QByteArray text =
                QByteArray("<a<A <ahref=<a hre").leftJustified(at, 'x', true) + "<A hReF=" + after;
            buffer.setText(text, TextEncoding::Utf8);
            EXPECT_EQ(buffer.find("<a href=", 0), at) << text.constData();
            // One place further on there is no match left, which also shows that none of the
            // partial starts counts as one.
            EXPECT_EQ(buffer.find("<a href=", at + 1), -1) << text.constData();
        }
    }
    // A second byte that is no letter is matched as it is.
    buffer.setText(QByteArray(30, 'x') + "<1<!--", TextEncoding::Utf8);
    // The 30 letters and the "<1" come first, so the right "<" is at 32. The false start just
    // before it shares only the first byte.
    EXPECT_EQ(buffer.find("<!--", 0), 32);
    // Position 33 is the "!" behind that "<", so the search has to miss although the rest of the
    // pattern follows.
    EXPECT_EQ(buffer.find("<!-", 33), -1);
}

} // namespace
