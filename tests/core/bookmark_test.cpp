/*
 * Checks the path of a bookmark document through the program: scanned into a table of links with
 * their folders and attributes, pruned, then saved as a bookmark file, as CSV or as a list of
 * URLs. Most tests scan a short document held in memory, may remove rows, save into a sandbox and
 * compare the bytes. Others give the saved file to the two independent readers, or scan it again,
 * to show that an importer would find the same entries. Removing touches just the URLs and titles,
 * so the structure still knows what the scan found; the tests of emptied folders rest on this.
 */
#include "bookmarkgen.h"
#include "bookmarkreaders.h"
#include "extract/anchorscan.h"
#include "extract/charrefs.h"
#include "extract/loader.h"
#include "extract/markupreader.h"
#include "fakeprogress.h"
#include "output/bookmarkexport.h"
#include "testsupport.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace corvana;
using namespace corvana::test;

namespace {

// Keeps the text and the table scanned from it in one object, so that both live equally long.
// Scan() puts it on the heap and loads the text in place, so the text stays at one address when
// the result is handed on.
struct Scanned
{
    TextBuffer text;
    LinkTable table;

    QString folderOf(qsizetype row) const
    {
        const BookmarkStructure& s = table.structure;
        // A row's number is its place among the entries that are left, while the structure counts
        // anchors as they were scanned. Once row 1 is removed, row 1 is the anchor scanned third,
        // so the number has to be translated before the structure is asked.
        return s.folderPath(s.folderOf(ScanIndexOfRow(table.urls, s, row)));
    }
    QStringList folders() const
    {
        // An entry outside any named folder adds an empty string, so the positions here match the
        // rows.
        QStringList out;
        for (qsizetype i = 0; i < table.urls.size(); ++i)
            out.append(folderOf(i));
        return out;
    }
    // The attributes after the URL as name=value, each followed by ";".
    QByteArray attributesOf(qsizetype row) const
    {
        const BookmarkStructure& s = table.structure;
        MarkupReader reader(s.text());
        // The anchor is found again through its URL: where its bytes lie in the store and how many
        // there are.
        const AnchorMarkup markup =
            s.anchorMarkup(reader, {table.urls.storeOffsetAt(row),
                                    static_cast<qsizetype>(table.urls.bytesAt(row).size())});
        QByteArray out;
        // Names and values are parallel lists. An attribute without a value has an empty one and
        // comes out as "private=;".
        for (std::size_t i = 0; i < markup.attributeNames.size(); ++i) {
            const std::string_view name = s.bytes(markup.attributeNames[i]);
            const std::string_view value = s.bytes(markup.attributeValues[i]);
            out += QByteArray(name.data(), static_cast<qsizetype>(name.size())) + '=' +
                   QByteArray(value.data(), static_cast<qsizetype>(value.size())) + ';';
        }
        return out;
    }
};

std::unique_ptr<Scanned> Scan(const QByteArray& document,
                              ScanDepth depth = ScanDepth::WithStructure)
{
    // The text must be loaded before the scan, which reads it where it lies.
    auto s = std::make_unique<Scanned>();
    LoadDocument(document, s->text);
    NoProgress progress;
    s->table = ScanAnchors(s->text, progress, depth);
    return s;
}

struct FolderCase
{
    // The lambda at the end of the suite makes this the test's name, so it may hold just letters,
    // digits and underscores, and no two cases of a suite may share one.
    const char* name;
    QByteArray document;
    QStringList folders; // of each anchor, in document order
};

class FolderTracking : public ::testing::TestWithParam<FolderCase>
{
};

TEST_P(FolderTracking, GivesEachAnchorItsFolderPath)
{
    const auto s = Scan(GetParam().document);
    EXPECT_EQ(s->folders(), GetParam().folders);
}

// The path of an anchor in no named folder, whether the lists around it have no heading or there
// is no list at all.
const QString kNone;

// In the first case the outer list has no heading, so D, back in that list, has no folder. A
// heading belongs to the next list only if no anchor comes between them, which is why "Lone" names
// nothing. In the case on whole tag names, <DLX> opens nothing and </DLX> closes nothing, so the
// second anchor is still in F; </DL > with a blank does close the list and leaves the third
// outside. A list that is never closed keeps its folder to the end of the document.
INSTANTIATE_TEST_SUITE_P(
    Cases, FolderTracking,
    ::testing::Values(
        FolderCase{"browser_export",
                   "<DL><p>\r\n"
                   "    <DT><H3 ADD_DATE=\"1\">Bar</H3>\r\n"
                   "    <DL><p>\r\n"
                   "        <DT><A HREF=\"a\">A</A>\r\n"
                   "        <DT><H3>Sub</H3>\r\n"
                   "        <DL><p>\r\n"
                   "            <DT><A HREF=\"b\">B</A>\r\n"
                   "        </DL><p>\r\n"
                   "        <DT><A HREF=\"c\">C</A>\r\n"
                   "    </DL><p>\r\n"
                   "    <DT><A HREF=\"d\">D</A>\r\n"
                   "</DL><p>\r\n",
                   {"Bar", "Bar/Sub", "Bar", kNone}},
        FolderCase{"any_letter_case_and_indentation",
                   "<dl><p>\n\t<dt><h3>x</h3>\n\t\t<Dl><dt><a href=\"a\">A</a>\n\t\t</dL>\n"
                   "<dt><a href=\"b\">B</a></DL>",
                   {"x", kNone}},
        FolderCase{"missing_end_of_list_leaves_the_folder_open",
                   "<DL><DT><H3>F</H3><DL><DT><A HREF=\"a\">A</A><DT><H3>G</H3><DL>"
                   "<DT><A HREF=\"b\">B</A><DT><A HREF=\"c\">C</A>",
                   {"F", "F/G", "F/G"}},
        FolderCase{"stray_end_of_list_is_ignored",
                   "</DL></DL><DT><H3>F</H3><DL><DT><A HREF=\"a\">A</A></DL></DL>"
                   "<DT><A HREF=\"b\">B</A>",
                   {"F", kNone}},
        FolderCase{"not_a_bookmark_file",
                   "<p><a href=\"a\">A</a> <b>bold</b><div><a href=\"b\">B</a></div><h2>x</h2>",
                   {kNone, kNone}},
        FolderCase{"heading_with_an_anchor_before_its_list_heads_no_folder",
                   "<DL><DT><H3>Lone</H3><DT><A HREF=\"a\">A</A><DL><DT><A HREF=\"b\">B</A></DL>",
                   {kNone, kNone}},
        FolderCase{"names_are_decoded",
                   "<DT><H3>Tom &amp; Jerry &#8211; Caf&eacute;</H3><DL><DT><A HREF=\"a\">A</A>",
                   {QString::fromUtf8("Tom & Jerry – Café")}},
        FolderCase{"only_whole_tag_names_count",
                   "<DLX><H30>n</H30><DT><H3\tX=\"1\">F</H3><DL\t><A HREF=\"a\">A</A></DLX>"
                   "<A HREF=\"b\">B</A></DL ><A HREF=\"c\">C</A>",
                   {"F", "F", kNone}},
        FolderCase{"heading_without_a_closing_angle", "<DT><H3 <DL><A HREF=\"a\">A</A>", {kNone}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FolderTrackingLimits, KeepsAHundredLevelsOfAHostileNesting)
{
    // The nesting goes well past the limit. Each folder is called "f", so counting that letter in
    // the path counts the levels that were kept.
    QByteArray doc;
    for (int i = 0; i < 150; ++i)
        doc += "<DT><H3>f</H3><DL>";
    doc += "<A HREF=\"deep\">D</A>";
    // There are as many ends as starts, also for the levels beyond the limit. T is outside again
    // only if the tracker counts those it does not keep; otherwise the surplus ends would go
    // unmatched or close the wrong lists.
    for (int i = 0; i < 150; ++i)
        doc += "</DL>";
    doc += "<A HREF=\"top\">T</A>";
    const auto s = Scan(doc);
    EXPECT_EQ(s->folderOf(0).count(u'f'), static_cast<qsizetype>(FolderTracker::kMaxDepth));
    EXPECT_EQ(s->folderOf(1), QString());
}

TEST(FolderTrackingLimits, LinksOnlyScanLearnsNoStructureAndListsTheSame)
{
    const QByteArray doc = ReadBytes(Fixture(QStringLiteral("bookmarks.html")));
    const auto full = Scan(doc);
    const auto plain = Scan(doc, ScanDepth::LinksOnly);
    EXPECT_EQ(plain->table.urls.toStringList(), full->table.urls.toStringList());
    EXPECT_EQ(plain->table.titles.toStringList(), full->table.titles.toStringList());
    // A scan for links alone records no anchors and no folders, yet its URLs and titles have to
    // equal those of the full scan. The full scan records one anchor for each URL, which
    // ScanIndexOfRow() and the row lookups above build on.
    EXPECT_EQ(plain->table.structure.anchorCount(), 0);
    EXPECT_TRUE(plain->table.structure.folders().empty());
    EXPECT_EQ(full->table.structure.anchorCount(), full->table.urls.size());
    // value() gives an empty string if nothing was found, so the test fails here instead of
    // reading past the end.
    EXPECT_EQ(full->folders().value(0), QStringLiteral("Bookmarks bar"));
}

struct AttributeCase
{
    const char* name;
    QByteArray document;
    QByteArray attributes; // of the first anchor
};

class AnchorAttributes : public ::testing::TestWithParam<AttributeCase>
{
};

TEST_P(AnchorAttributes, AreReadAsABrowserReadsTheRestOfTheTag)
{
    const auto s = Scan(GetParam().document);
    // Stops the test if nothing was listed, because the next line asks for row 0.
    ASSERT_GE(s->table.urls.size(), 1);
    EXPECT_EQ(s->attributesOf(0), GetParam().attributes);
}

// The expected text leaves out the URL itself. An empty URL still has its place in the tag, so the
// attributes after it are found. When the URL's own quote never closes, nothing comes after it;
// when a later value's quote never closes, the attributes before it stay and that one is dropped,
// which leaves "x=1;" of x and y. Blanks around "=" do not matter, a name alone gets an empty
// value, and a lone "/" is no name. Angle brackets inside quotes, single or double, belong to the
// value and do not end the tag.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnchorAttributes,
    ::testing::Values(
        AttributeCase{"browser", "<A HREF=\"u\" ADD_DATE=\"1\" ICON=\"data:x\">T</A>",
                      "ADD_DATE=1;ICON=data:x;"},
        AttributeCase{"none", "<a href=\"u\">T</a>", ""},
        AttributeCase{"single_quotes", "<a href='u' tags='x'>T</a>", "tags=x;"},
        AttributeCase{"unquoted", "<a href=u add_date=1>T</a>", "add_date=1;"},
        AttributeCase{"unquoted_alone", "<a href=u>T</a>", ""},
        AttributeCase{"no_blank_before", "<A HREF=\"u\"ADD_DATE=\"1\">T</A>", "ADD_DATE=1;"},
        AttributeCase{"blank_before_value", "<a href= \"u\" x=\"1\">T</a>", "x=1;"},
        AttributeCase{"empty_url", "<a href=\"\" x=\"1\">T</a>", "x=1;"},
        AttributeCase{"no_closing_angle", "<a href=\"u\" x=\"1\"", "x=1;"},
        AttributeCase{"no_closing_quote", "<a href=\"u x=1>T</a>", ""},
        AttributeCase{"quoted_values_hold_angle_brackets",
                      "<A HREF=\"u\" X='p>q<z' Y=\"a>b\">T</A>", "X=p>q<z;Y=a>b;"},
        AttributeCase{"without_value_and_blanks_around_equals",
                      "<a href=\"u\" private y = \"2\" / z>T</a>", "private=;y=2;z=;"},
        AttributeCase{"quote_that_never_closes_drops_the_rest",
                      "<a href=\"u\" x=\"1\" y='2>T</a><a href=\"v\">V</a>", "x=1;"}),
    [](const auto& info) { return std::string(info.param.name); });

// The remaining entries as an importer should read them.
std::vector<ReadBookmark> Expected(const Scanned& s)
{
    std::vector<ReadBookmark> out;
    for (qsizetype i = 0; i < s.table.urls.size(); ++i) {
        // The table holds URLs and titles as the source wrote them, while the readers return them
        // decoded, so both are decoded before they are compared. The folder path comes decoded
        // already.
        out.push_back({DecodeCharacterReferences(s.table.urls.at(i)),
                       DecodeCharacterReferences(s.table.titles.at(i)), s.folderOf(i)});
    }
    return out;
}

QByteArray SaveBookmarks(const Scanned& s, const Sandbox& box, ProgressDisplay& progress)
{
    const QString path = box.path(QStringLiteral("saved.html"));
    const Outcome saved = SaveBookmarkFile(
        path, TableEntries(s.table.urls, s.table.titles, s.table.structure), progress);
    // EXPECT and not ASSERT, since gtest allows ASSERT only in functions that return nothing. If
    // the save fails, the message tells why and the comparison in the caller fails as well.
    EXPECT_TRUE(saved.ok) << saved.error.toStdString();
    return ReadBytes(path);
}

// For tests that do not look at the progress display.
QByteArray SaveBookmarks(const Scanned& s, const Sandbox& box)
{
    NoProgress progress;
    return SaveBookmarks(s, box, progress);
}

// Row n of the URLs belongs to row n of the titles, so both must lose the same row. The structure
// is left as it was: the saver can then tell a folder that lost its entries from one that never
// had any.
void Remove(Scanned& s, qsizetype row)
{
    s.table.urls.removeAt(row);
    s.table.titles.removeAt(row);
}

TEST(BookmarkFile, IsWrittenAsBrowsersWriteItEmptiedFoldersLeftOutEmptyOnesKept)
{
    Sandbox box;
    auto s =
        Scan("<!DOCTYPE NETSCAPE-Bookmark-file-1>\r\n<TITLE>Mine</TITLE>\r\n<DL><p>\r\n"
             "  <DT><H3 ADD_DATE=\"1\" PERSONAL_TOOLBAR_FOLDER=\"true\">Bar</H3>\r\n"
             "  <DL><p>\r\n"
             "    <DT><A HREF=\"https://a/\" ADD_DATE=\"2\" ICON=\"data:i\">Tom &amp; Jerry</A>\r\n"
             "    <DT><H3>Emptied</H3>\r\n"
             "    <DL><p>\r\n"
             "      <DT><A HREF=\"https://gone/\">Gone</A>\r\n"
             "    </DL><p>\r\n"
             "    <DT><H3>Never filled</H3>\r\n"
             "    <DL><p>\r\n"
             "    </DL><p>\r\n"
             "    <DT><A HREF='https://q/?x=\"y\"' TAGS=\"t,u\">Q &lt;3</A>\r\n"
             "  </DL><p>\r\n"
             "  <DT><A HREF=\"https://root/\">Root</A>\r\n"
             "</DL><p>\r\n");
    Remove(*s, 1);
    // The whole file is compared, so the layout counts too: no indentation, "\n" for the source's
    // "\r\n", and META and H1 lines that the source did not have. The URL in single quotes is
    // written in double quotes, so the quotes inside it have to become &quot;. The attributes of
    // folders and entries keep their order and their values.
    EXPECT_EQ(SaveBookmarks(*s, box),
              "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
              "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
              "<TITLE>Mine</TITLE>\n"
              "<H1>Bookmarks</H1>\n"
              "<DL><p>\n"
              "<DT><H3 ADD_DATE=\"1\" PERSONAL_TOOLBAR_FOLDER=\"true\">Bar</H3>\n"
              "<DL><p>\n"
              "<DT><A HREF=\"https://a/\" ADD_DATE=\"2\" ICON=\"data:i\">Tom &amp; Jerry</A>\n"
              "<DT><H3>Never filled</H3>\n"
              "<DL><p>\n"
              "</DL><p>\n"
              "<DT><A HREF=\"https://q/?x=&quot;y&quot;\" TAGS=\"t,u\">Q &lt;3</A>\n"
              "</DL><p>\n"
              "<DT><A HREF=\"https://root/\">Root</A>\n"
              "</DL><p>\n");
}

TEST(BookmarkFile, KeepsSeparatorsHeadingsAndTitlesAsTheBrowserShowsThem)
{
    Sandbox box;
    auto s = Scan("<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
                  "<TITLE>Bookmarks</TITLE>\n"
                  "<H1>Bookmarks Menu</H1>\n"
                  "<DL><p>\n"
                  "    <HR>\n"
                  "    <DT><A HREF=\"https://a/\">Title on\n"
                  "        two lines</A>\n"
                  "    <DT><H3>Mixed <I>names</I></H3>\n"
                  "    <DL><p>\n"
                  "        <DT><A HREF=\"https://b/\"><B>Bold</B>\n"
                  "            title</A>\n"
                  "        <HR>\n"
                  "        <DT><A HREF=\"https://c/\">C</A>\n"
                  "    </DL><p>\n"
                  "    <DT><H3>Only separators left</H3>\n"
                  "    <DL><p>\n"
                  "        <DT><A HREF=\"https://gone/\">Gone</A>\n"
                  "        <HR>\n"
                  "    </DL><p>\n"
                  "    <HR>\n"
                  "    <DT><A HREF=\"https://d/\">D</A>\n"
                  "    <hr>\n"
                  "</DL><p>\n");
    // The list keeps showing what it showed: the joined line, up to the first tag.
    EXPECT_EQ(s->table.titles.at(0), QStringLiteral("Title ontwo lines"));
    // This title starts with <B>, so nothing comes before its first tag and the list shows it
    // empty. The saved file below still has "<B>Bold</B> title": the saver takes the title's
    // markup from the source and not from the table.
    EXPECT_EQ(s->table.titles.at(1), QString());
    Remove(*s, 3);
    // A line break and the indentation after it become one blank, "Title on two lines", where the
    // table joins the lines without any. The source's own H1 is kept here. Of the two separators
    // near the end, one stood before D and one after it; the lower-case one is written as <HR>.
    EXPECT_EQ(SaveBookmarks(*s, box),
              "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
              "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
              "<TITLE>Bookmarks</TITLE>\n"
              "<H1>Bookmarks Menu</H1>\n"
              "<DL><p>\n"
              "<HR>\n"
              "<DT><A HREF=\"https://a/\">Title on two lines</A>\n"
              "<DT><H3>Mixed <I>names</I></H3>\n"
              "<DL><p>\n"
              "<DT><A HREF=\"https://b/\"><B>Bold</B> title</A>\n"
              "<HR>\n"
              "<DT><A HREF=\"https://c/\">C</A>\n"
              "</DL><p>\n"
              "<HR>\n"
              "<DT><A HREF=\"https://d/\">D</A>\n"
              "<HR>\n"
              "</DL><p>\n");
}

// A description (<DD>) after a bookmark or a folder is the user's own note: it goes with its
// entry, and with it when the entry is removed.
TEST(BookmarkFile, KeepsEachDescriptionAfterItsEntry)
{
    Sandbox box;
    auto s = Scan("<DL><p>\n<DT><H3 ADD_DATE=\"1\">Dev</H3>\n<DD>Folder &amp; notes\n<DL><p>\n"
                  "<DT><A HREF=\"http://a/\">A</A>\n<DD>About <b>A</b>,\non two lines\n"
                  "<DT><A HREF=\"http://gone/\">Gone</A>\n<DD>Gone's note\n"
                  "<DT><A HREF=\"http://b/\">B</A>\n</DL><p>\n</DL><p>\n");
    Remove(*s, 1);
    const QByteArray saved = SaveBookmarks(*s, box);
    // The folder's note has to stand between its heading and its list, and the entry's note
    // straight after the entry, with the line break in it turned into a blank and its <b> kept.
    EXPECT_TRUE(saved.contains("<DT><H3 ADD_DATE=\"1\">Dev</H3>\n<DD>Folder &amp; notes\n"
                               "<DL><p>\n<DT><A HREF=\"http://a/\">A</A>\n"
                               "<DD>About <b>A</b>, on two lines\n<DT><A HREF=\"http://b/\">B</A>\n"
                               "</DL><p>\n"))
        << saved.toStdString();
    // The removed title and its note both begin with "Gone", so one search covers the two.
    EXPECT_FALSE(saved.contains("Gone")) << saved.toStdString();
    // A parser still sees both links, so the notes written between them swallow neither.
    EXPECT_EQ(ReadWithLibxml2(saved).size(), 2u);
}

TEST(BookmarkFile, KeepsABookmarkletWholeAndOnce)
{
    Sandbox box;
    // The URL holds a complete anchor of its own within its quotes. It must neither be listed as a
    // second entry nor end the outer tag.
    const auto s = Scan("<DL><p>\n<DT><A HREF=\"javascript:document.body.innerHTML='<a "
                        "href=https://inner.example/>go</a>'\">Bookmarklet</A>\n</DL><p>\n");
    const QByteArray saved = SaveBookmarks(*s, box);
    // "<" and ">" are written as references, while the single quotes can stay because the value
    // stands in double quotes.
    EXPECT_TRUE(saved.contains("<DT><A HREF=\"javascript:document.body.innerHTML='&lt;a "
                               "href=https://inner.example/&gt;go&lt;/a&gt;'\">Bookmarklet</A>\n"))
        << saved.toStdString();
    const std::vector<ReadBookmark> read = ReadWithLibxml2(saved);
    ASSERT_EQ(read.size(), 1u);
    // Decoding the saved value gives the source's URL back, character for character.
    EXPECT_EQ(read[0].url, QStringLiteral("javascript:document.body.innerHTML='<a "
                                          "href=https://inner.example/>go</a>'"));
    // The program's own scan must agree with the parser that the saved file has one anchor.
    EXPECT_EQ(Scan(saved)->table.urls.size(), 1);
}

// Anchors of the scan that a browser reads as text are marked, each with why; the real
// anchor around one keeps its attributes whole.
TEST(BrowserReach, MarksTheAnchorsABrowserReadsAsText)
{
    // Each place where a browser takes an anchor for text occurs once, with a real anchor before
    // and after. The end tags vary in letter case, and one has a blank before its ">", so the scan
    // must recognise these forms too, or the last anchor would count as text.
    const auto s = Scan("<DL><p><DT><A HREF=\"http://t15/\" ICON=\"<a "
                        "href='javascript:alert(15)'>Hidden</a>\">T15</A>\n"
                        "<!-- <A HREF=\"c\">C</A> --><script>'<a href=\"s\">'</script>"
                        "<TEXTAREA><a href=\"t\"></TEXTAREA><Title><a href=\"ti\"></tITLE >"
                        "<style><a href=\"st\"></style><a href=\"real\">R</a></DL>");
    const BookmarkStructure& structure = s->table.structure;
    // All eight are listed, also those that are no links: the scan marks them and does not drop
    // them. The loop below needs exactly this many.
    ASSERT_EQ(s->table.urls.size(), 8);
    // In document order, a part of the reason each anchor should give. An empty string stands for
    // a real link, which has no reason.
    const char* const reasons[] = {"",           "attribute", "comment", "<script>",
                                   "<textarea>", "<title>",   "<style>", ""};
    for (qsizetype i = 0; i < 8; ++i) {
        const QString why = structure.notALinkReason(i);
        // The two answers must agree: an anchor is a link exactly when no reason is given.
        EXPECT_EQ(structure.isLink(i), why.isEmpty()) << i;
        if (*reasons[i] == '\0')
            EXPECT_EQ(why, QString()) << i;
        else
            EXPECT_TRUE(why.contains(QLatin1String(reasons[i]))) << i << why.toStdString();
    }
    // The hidden anchor is listed as a row of its own, yet the ICON value around it must not be
    // cut at its brackets or quotes.
    EXPECT_EQ(s->attributesOf(0), "ICON=<a href='javascript:alert(15)'>Hidden</a>;");
    ExportEntries entries = TableEntries(s->table.urls, s->table.titles, structure);
    // Eight anchors less the first and the last, which are real.
    EXPECT_EQ(NotALinkCount(entries), 6);
}

struct HostileCase
{
    const char* name;
    QByteArray document;
    std::vector<ReadBookmark> read; // what an HTML parser finds in the saved file
};

class HostileMarkup : public ::testing::TestWithParam<HostileCase>
{
};

// Whatever a source's attributes and titles hold, the saved file means what the source
// meant: the same anchors and folders, and no element that was not there.
TEST_P(HostileMarkup, SavedFileHoldsExactlyTheSourcesAnchorsAndFolders)
{
    Sandbox box;
    const auto s = Scan(GetParam().document);
    const QByteArray saved = SaveBookmarks(*s, box);
    const std::vector<ReadBookmark> read = ReadWithLibxml2(saved);
    // A mismatch prints what was read, one entry a line, and then the file itself, because a bare
    // comparison would tell little about the cause.
    EXPECT_TRUE(read == GetParam().read) << ToLines(read).toStdString() << "\n"
                                         << saved.toStdString();
    // The html, head and body elements are supplied by the parser itself. There is no script, img,
    // style or textarea here, so markup that breaks out of an attribute or a title shows up as an
    // element not in the list. A case with a description would need "dd" added.
    const QStringList allowed{"html", "head", "meta", "title", "body", "h1", "dl",
                              "dt",   "p",    "h3",   "a",     "hr",   "b",  "i"};
    for (const QString& element : ElementNamesWithLibxml2(saved))
        EXPECT_TRUE(allowed.contains(element)) << element.toStdString() << "\n"
                                               << saved.toStdString();
}

// Tags that may not stay are dropped and their text is kept: a title of bold text, a script and an
// image reads "Bold alert(1)t", and the folder F<script>x</script> reads "Fx". Names that cannot
// be written are left out without harm to the URL or title. "&" and "&amp;" in one URL both read
// back as "&". Anchors whose HREF follows another attribute, a line break or two blanks still
// reach the file, with their folder. An anchor left open has to end before the next heading, or K
// would take in folder G.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostileMarkup,
    ::testing::Values(
        HostileCase{"angle_brackets_in_a_quoted_attribute",
                    "<DL><p><DT><A HREF=\"http://a.example/\" X='p>q<z'>TA</A>\n"
                    "<DT><A HREF=\"http://b.example/'>x<script>alert(1)</script>\">TB</A></DL>",
                    {{"http://a.example/", "TA", ""},
                     {"http://b.example/'>x<script>alert(1)</script>", "TB", ""}}},
        HostileCase{
            "script_in_an_icon",
            "<DL><p><DT><A HREF=\"http://a/\" ICON=\"data:x>y<script>alert(1)</script>\">A</A>\n"
            "<DT><A HREF=\"http://b/\">B</A></DL>",
            {{"http://a/", "A", ""}, {"http://b/", "B", ""}}},
        HostileCase{"markup_in_a_folder_attribute",
                    "<DL><p><DT><H3 X=\"a>b<i>c\">F</H3>\n<DL><p><DT><A HREF=\"http://c/\">C</A>"
                    "</DL><p>\n<DT><A HREF=\"http://d/\">D</A></DL>",
                    {{"http://c/", "C", "F"}, {"http://d/", "D", ""}}},
        HostileCase{"quote_that_never_closes",
                    "<DL><p><DT><A HREF=\"http://d/\" X='never>D</A>\n"
                    "<DT><A HREF=\"http://e/\">E</A></DL>",
                    {{"http://d/", "D", ""}, {"http://e/", "E", ""}}},
        HostileCase{
            "unquoted_value_with_quotes_and_brackets",
            "<DL><p><DT><A HREF=\"http://g/\" X=a\"b'c<d>G</A><DT><A HREF=\"http://h/\">H</A></DL>",
            {{"http://g/", "G", ""}, {"http://h/", "H", ""}}},
        HostileCase{"names_that_cannot_be_written",
                    "<DL><p><DT><A HREF=\"http://f/\" \"on\"=x 'y'=z a<b=c =d>F</A></DL>",
                    {{"http://f/", "F", ""}}},
        HostileCase{"script_and_image_in_a_title",
                    "<DL><p><DT><A HREF=\"http://h/\"><B>Bold</B> <script>alert(1)</script><img "
                    "src=/x onerror=alert(2)>t</A></DL>",
                    {{"http://h/", "Bold alert(1)t", ""}}},
        HostileCase{"script_in_a_folder_name",
                    "<DL><p><DT><H3>F<script>x</script></H3><DL><p><DT><A HREF=\"http://j/\">J</A>"
                    "</DL></DL>",
                    {{"http://j/", "J", "Fx"}}},
        HostileCase{
            "ampersands_bare_and_as_references",
            "<DL><p><DT><A HREF=\"http://i/?a=1&b=2&amp;c=3\" X=\"&lt;ok&gt; & bare\">I</A></DL>",
            {{"http://i/?a=1&b=2&c=3", "I", ""}}},
        HostileCase{"anchors_that_are_no_links_to_a_browser",
                    "<TITLE><a href=\"javascript:alert(1)\">in title</a></TITLE>\n"
                    "<DL><p><DT><A HREF=\"http://t15/\" ICON=\"<a "
                    "href='javascript:alert(15)'>Hidden</a>\">T15</A>\n"
                    "<!-- <DT><A HREF=\"javascript:alert(2)\">Commented</A> -->\n"
                    "<script>var s = '<a href=\"javascript:alert(3)\">S</a>';</script>\n"
                    "<style>/* <a href=\"javascript:alert(4)\">St</a> */</style>\n"
                    "<textarea><a href=\"javascript:alert(5)\">Ta</a></textarea>\n"
                    "<DT><A HREF=\"javascript:void(0)\">Real bookmarklet</A>\n"
                    "<DT><A HREF=\"http://u/\">U</A></DL>",
                    {{"http://t15/", "T15", ""},
                     {"javascript:void(0)", "Real bookmarklet", ""},
                     {"http://u/", "U", ""}}},
        HostileCase{"anchors_the_list_does_not_show",
                    "<DL><p><DT><H3>F</H3><DL><p>\n"
                    "<DT><A ADD_DATE=\"1\" HREF=\"http://x/\">X</A>\n"
                    "<DT><A HREF=\"http://listed/\">Listed</A>\n"
                    "<DT><a class=x href=\"http://y/\">Y</a>\n"
                    "<DT><A\nHREF=\"http://z/\">Z</A>\n"
                    "<DT><A  HREF=\"http://w/\">W</A>\n"
                    "</DL><p></DL>",
                    {{"http://x/", "X", "F"},
                     {"http://listed/", "Listed", "F"},
                     {"http://y/", "Y", "F"},
                     {"http://z/", "Z", "F"},
                     {"http://w/", "W", "F"}}},
        HostileCase{"anchor_left_open",
                    "<DL><p><DT><A HREF=\"http://k/\">K<DT><H3>G</H3><DL><p>"
                    "<DT><A HREF=\"http://l/\">L</A></DL></DL>",
                    {{"http://k/", "K", ""}, {"http://l/", "L", "G"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BookmarkFile, ConvertsAWindowsDocumentToUtf8)
{
    Sandbox box;
    // A lone byte such as \xE9 is not valid UTF-8, which makes this a Windows-1252 document. \x80
    // is the euro sign in that encoding but a control character in Latin-1, so it tells the two
    // apart.
    const auto s = Scan("<DT><H3 NOTE=\"\xE9t\xE9\">Caf\xE9</H3><DL>"
                        "<DT><A HREF=\"http://x/\xE9\" NOTE=\"\xFC\">Z\xFCrich \x80</A></DL>");
    // What follows makes sense only if the encoding was recognised, so the test stops here
    // otherwise.
    ASSERT_EQ(s->text.encoding(), TextEncoding::Windows1252());
    const QByteArray saved = SaveBookmarks(*s, box);
    EXPECT_TRUE(IsValidUtf8(saved.toStdString()));
    // Folder name, URL, title and attribute values all have to be converted; bytes copied over
    // from the source would leave the file in two encodings.
    EXPECT_TRUE(saved.contains("<DT><H3 NOTE=\"\xC3\xA9t\xC3\xA9\">Caf\xC3\xA9</H3>\n"));
    EXPECT_TRUE(saved.contains(
        "<DT><A HREF=\"http://x/\xC3\xA9\" NOTE=\"\xC3\xBC\">Z\xC3\xBCrich \xE2\x82\xAC</A>\n"));
}

TEST(BookmarkFile, ShowsSavingProgressAndEndsAtRest)
{
    Sandbox box;
    const auto s = Scan("<a href=\"1\">a</a><a href=\"2\">b</a><a href=\"3\">c</a>");
    RecordingProgress progress;
    SaveBookmarks(*s, box, progress);
    // A label is shown before each of the three entries with the share already done: 0/3, 1/3 and
    // 2/3, rounded to 0, 33 and 67. There is no label for 100 %, because the end of the display
    // takes its place.
    EXPECT_EQ(progress.labels,
              (QStringList{QStringLiteral("Saving: 0 %"), QStringLiteral("Saving: 33 %"),
                           QStringLiteral("Saving: 67 %")}));
    EXPECT_EQ(progress.ends, 1);
}

TEST(BookmarkFile, FailureLeavesTheOldFileWholeAndTheDisplayAtRest)
{
    Sandbox box;
    const auto s = Scan("<a href=\"1\">a</a>");
    RecordingProgress progress;
    // The directories do not exist in the sandbox, so the file cannot be created.
    const Outcome saved = SaveBookmarkFile(
        box.path(QStringLiteral("no/such/dir/x.html")),
        TableEntries(s->table.urls, s->table.titles, s->table.structure), progress);
    EXPECT_FALSE(saved.ok);
    EXPECT_FALSE(saved.error.isEmpty());
    // The display has to be ended once on failure just as on success, and its label cleared, or it
    // would go on showing a save that is over.
    EXPECT_EQ(progress.ends, 1);
    EXPECT_TRUE(progress.label.isEmpty());
}

// A generated browser export, pruned, saved, then read by both importers and by the program.
class BookmarkRoundTrip : public ::testing::Test
{
protected:
    void SetUp() override
    {
        source = Scan(test::GenerateBookmarkExport(3000));
        // Stops here if the generator and the scan disagree on the count; the rows picked below
        // would mean nothing then.
        ASSERT_EQ(source->table.urls.size(), 3000);
        // Every seventh entry, and every entry of one folder and its subfolders, so that
        // they are left empty.
        emptied = source->folderOf(60);
        // Entry 60 has to lie in a folder, since an empty path would pick the entries outside all
        // folders instead.
        ASSERT_FALSE(emptied.isEmpty());
        // From the last row to the first: a removal moves only the rows behind it, which are done
        // already, so row i is still the i-th entry of the export when its turn comes.
        for (qsizetype i = source->table.urls.size() - 1; i >= 0; --i) {
            const QString folder = source->folderOf(i);
            // The slash limits the match to real subfolders: with "Work" emptied, "Work/Old" goes
            // but a sibling "Workshop" stays.
            if (i % 7 == 3 || folder == emptied || folder.startsWith(emptied + u'/'))
                Remove(*source, i);
        }
        saved = SaveBookmarks(*source, box);
    }

    Sandbox box;
    // Already pruned when a test starts, so this is what the saved file is expected to hold.
    std::unique_ptr<Scanned> source;
    // The full path of the folder that lost all its entries, subfolders included.
    QString emptied;
    QByteArray saved;
};

TEST_F(BookmarkRoundTrip, ChromesLineReaderFindsEveryEntryWithItsFolder)
{
    const std::vector<ReadBookmark> read = ReadLikeChrome(saved);
    const std::vector<ReadBookmark> expected = Expected(*source);
    // The sizes are compared first because two numbers make a clearer message than two long lists.
    EXPECT_EQ(read.size(), expected.size());
    // The message is cut to its first 2000 bytes; the export has thousands of entries.
    EXPECT_TRUE(read == expected) << ToLines(read).left(2000).toStdString();
    for (const QByteArray& line : saved.split('\n')) {
        // Splitting at "\n" would leave a "\r" at the end of each line if the file had Windows
        // line ends.
        EXPECT_FALSE(line.endsWith('\r'));
        if (line.contains("<A HREF")) {
            // The line reader takes a bookmark only from the start of a line. Two entries on one
            // line would lose the second, so each line with a link has to begin with it.
            EXPECT_TRUE(line.startsWith("<DT><A HREF=\"")) << line.toStdString();
        }
    }
}

TEST_F(BookmarkRoundTrip, Libxml2FindsEveryEntryWithItsFolder)
{
    const std::vector<ReadBookmark> read = ReadWithLibxml2(saved);
    const std::vector<ReadBookmark> expected = Expected(*source);
    EXPECT_EQ(read.size(), expected.size());
    // The parser does not care about lines, so this covers what the test above cannot: whether the
    // lists are nested properly as HTML.
    EXPECT_TRUE(read == expected) << ToLines(read).left(2000).toStdString();
}

TEST_F(BookmarkRoundTrip, OpeningItAgainListsExactlyTheRemainingEntries)
{
    const auto again = Scan(saved);
    // Compared undecoded: the saver must not change how a URL or a title is written, or each save
    // would alter the file a little more.
    EXPECT_EQ(again->table.urls.toStringList(), source->table.urls.toStringList());
    EXPECT_EQ(again->table.titles.toStringList(), source->table.titles.toStringList());
    EXPECT_EQ(again->folders(), source->folders());
    // The loop below reads the same row on both sides, so the counts have to match first.
    ASSERT_EQ(again->table.urls.size(), source->table.urls.size());
    for (qsizetype i = 0; i < again->table.urls.size(); ++i)
        ASSERT_EQ(again->attributesOf(i), source->attributesOf(i)) << i;
    // Each folder that kept an entry, itself or in a subfolder, is written once; the emptied
    // one is gone.
    QSet<QString> kept;
    for (const QString& path : source->folders()) {
        // Collects each folder on the way down: "Bar/Sub" has one slash, so n runs from 1 to 2 and
        // adds "Bar" and then "Bar/Sub". An empty path has no slash and adds nothing. The last
        // index of section() is inclusive, hence n - 1.
        for (qsizetype n = 1; n <= path.count(u'/') + (path.isEmpty() ? 0 : 1); ++n)
            kept.insert(path.section(u'/', 0, static_cast<int>(n) - 1));
    }
    // The set counts a path once however many entries lie in it. The comparison relies on the
    // generated export having no two folders with the same path and none that is empty from the
    // start, since the saver would keep such a folder.
    EXPECT_EQ(saved.count("<DT><H3"), kept.size());
    // The "<" is that of the </H3> after a folder name, so a longer name that merely begins the
    // same way does not count.
    EXPECT_FALSE(QString::fromUtf8(saved).contains(emptied.section(u'/', -1) + u'<'));
}

TEST(CsvField, IsQuotedOnlyWhenItMustBe)
{
    // Quotes are needed for a comma, a quote, "\n" or "\r", and a quote inside is doubled; blanks
    // at the ends need none. An apostrophe goes in front when the first character is "=", "+",
    // "-", "@", a tab or "\r", so "a=b" stays as it is. A field can need both: "\rx" gets its
    // apostrophe first and is then quoted because of the "\r".
    const std::pair<QByteArray, QByteArray> cases[] = {
        {"plain", "plain"},
        {"", ""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\r", "\"cr\r\""},
        {" blank kept ", " blank kept "},
        // What a spreadsheet would take for a formula shows as text.
        {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
        {"+1", "'+1"},
        {"-1", "'-1"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tx", "'\tx"},
        {"\rx", "\"'\rx\""},
        {"a=b", "a=b"},
    };
    for (const auto& [field, written] : cases) {
        // The function appends to what is there, so each case starts with an empty buffer.
        QByteArray out;
        AppendCsvField(out, field);
        EXPECT_EQ(out, written) << field.toStdString();
    }
}

TEST(Export, CsvHasAHeaderDecodedTitlesAndFolders)
{
    Sandbox box;
    // Commas and quotes stand behind character references or in a folder name, to show that the
    // fields are decoded first and quoted afterwards.
    const auto s = Scan("<DL><DT><H3>Work, &amp; play</H3><DL>"
                        "<DT><A HREF=\"https://a/?x=1&amp;y=2\">Tom &amp; &quot;Jerry&quot;</A>"
                        "</DL><DT><A HREF=\"https://b/\">Caf&eacute;</A></DL>");
    const QString path = box.path(QStringLiteral("out.csv"));
    NoProgress progress;
    ASSERT_TRUE(
        SaveCsv(path, TableEntries(s->table.urls, s->table.titles, s->table.structure), progress)
            .ok);
    // Rows end in "\r\n", the header too. &quot; becomes a quote and is then doubled. The second
    // link is in no folder, so its row ends with a comma and an empty field, which keeps three
    // columns in each row.
    EXPECT_EQ(ReadBytes(path), "url,title,folder\r\n"
                               "https://a/?x=1&y=2,\"Tom & \"\"Jerry\"\"\",\"Work, & play\"\r\n"
                               "https://b/,Caf\xC3\xA9,\r\n");
}

TEST(Export, UrlListIsOneDecodedUrlALineInUtf8)
{
    Sandbox box;
    // The \xE9 has to arrive as UTF-8. The last URL holds a line feed as a reference and a plain
    // tab, and either would break a list with one URL a line.
    const auto s =
        Scan("<a href=\"https://a/\xE9\">A</a><a href=\"https://b/?x=1&amp;y=&quot;2&quot;\">B</a>"
             "<a href=\"https://c/&#10;d\tq\">C</a>");
    const QString path = box.path(QStringLiteral("out.txt"));
    NoProgress progress;
    ASSERT_TRUE(SaveUrlList(path, TableEntries(s->table.urls, s->table.titles, s->table.structure),
                            progress)
                    .ok);
    EXPECT_EQ(ReadBytes(path), "https://a/\xC3\xA9\nhttps://b/?x=1&y=\"2\"\nhttps://c/dq\n");
}

} // namespace
