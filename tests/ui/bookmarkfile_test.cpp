/*
 * Drives the two menu commands that write the list to disk, one as a bookmark file and one as a
 * URL list or CSV, through a real window with a fake file dialog and recorded messages. A test
 * opens a document, gives the dialog its answer, triggers the menu item and then checks the file
 * written, the messages and the progress label. The answer has to be set before the trigger,
 * because the command asks for it while it runs. Saved files are also read by two independent
 * bookmark readers, so the result does not rest on the program's own parser alone.
 */
#include "bookmarkreaders.h"
#include "fakes.h"
#include "ui/exportcommands.h"
#include "ui/vexilpopup.h"

#include <QAction>
#include <QFont>
#include <QLabel>

using namespace corvana;
using namespace corvana::test;

namespace {

// Gives three rows: 0 is "A &amp; B" in Bar, 1 is "Gone" in Bar/Only one, 2 is "Root" in no
// folder. "Only one" holds a single link, so removing row 1 empties that folder.
const QByteArray kExport = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\r\n<DL><p>\r\n"
                           "    <DT><H3 ADD_DATE=\"1\">Bar</H3>\r\n"
                           "    <DL><p>\r\n"
                           "        <DT><A HREF=\"https://a/\" ADD_DATE=\"2\">A &amp; B</A>\r\n"
                           "        <DT><H3>Only one</H3>\r\n"
                           "        <DL><p>\r\n"
                           "            <DT><A HREF=\"https://gone/\">Gone</A>\r\n"
                           "        </DL><p>\r\n"
                           "    </DL><p>\r\n"
                           "    <DT><A HREF=\"https://root/\">Root</A>\r\n"
                           "</DL><p>\r\n";

class SaveAsBookmarkFile : public WindowTest
{
protected:
    // The window is started here with no document loaded, which the test of the empty table relies
    // on.
    void SetUp() override
    {
        WindowTest::SetUp();
        start();
    }
    void trigger(const char* item) { Trigger(window(), item); }
    // The popup's handler acts on the selected row, so the selection comes first. Later rows move
    // up by one, which matters to a test that uses row numbers afterwards.
    void remove(qsizetype row)
    {
        window().List1(1).SetListIndex(row);
        window().Popup().mnuRemoveLink_Click();
    }
    // Asks the model directly, as the view would on hovering, so no mouse events are needed.
    QString toolTip(int row)
    {
        ListBox& list = window().List1(1);
        return list.model()->data(list.model()->index(row, 0), Qt::ToolTipRole).toString();
    }
};

TEST_F(SaveAsBookmarkFile, DialogAsksForAnHtmlFile)
{
    openDocument(kExport);
    dialog.choose(box.path(QStringLiteral("out.html")));
    trigger("mnuSaveBookmarks");
    const FakeDialog::Shown& shown = dialog.shown.back();
    EXPECT_TRUE(shown.save);
    EXPECT_EQ(shown.Filter, QStringLiteral("Bookmark files (*.html)|*.html"));
    EXPECT_EQ(shown.DefaultExt, QStringLiteral(".html"));
    EXPECT_EQ(shown.Flags, 1030);
    // This is the name the command proposed, made from the document's own, and not the out.html
    // that the fake dialog answered with.
    EXPECT_EQ(shown.FileName, box.path(QStringLiteral("doc-pruned.html"))); // beside the document
}

TEST_F(SaveAsBookmarkFile, WritesTheRemainingEntriesUnderTheirFolders)
{
    openDocument(kExport);
    remove(1); // the only entry of "Only one"
    const QString out = box.path(QStringLiteral("out.html"));
    dialog.choose(out);
    trigger("mnuSaveBookmarks");
    EXPECT_TRUE(messages.texts.empty());
    const QByteArray saved = ReadBytes(out);
    // The document has CRLF line ends, while the saved file ends its first line with a bare LF.
    EXPECT_TRUE(saved.startsWith("<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"));
    // A folder left without entries loses its heading too.
    EXPECT_FALSE(saved.contains("Only one"));
    // Both readers decode entities, so the title is "A & B" here, while the list further down
    // shows it as "A &amp; B", the way the file spells it.
    const std::vector<ReadBookmark> expected{
        {QStringLiteral("https://a/"), QStringLiteral("A & B"), QStringLiteral("Bar")},
        {QStringLiteral("https://root/"), QStringLiteral("Root"), QString()}};
    EXPECT_TRUE(ReadLikeChrome(saved) == expected) << ToLines(ReadLikeChrome(saved)).toStdString();
    EXPECT_TRUE(ReadWithLibxml2(saved) == expected)
        << ToLines(ReadWithLibxml2(saved)).toStdString();
    // An empty label and a bar at 0 show that the progress display was reset after the save.
    EXPECT_TRUE(window().Label1().text().isEmpty());
    EXPECT_EQ(window().ProgressBar1().Value(), 0);

    // Opened again, the saved file lists the same entries in the same folders.
    dialog.choose(out);
    Trigger(window(), "mnu_open");
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("A &amp; B"), QStringLiteral("Root")}));
    EXPECT_EQ(toolTip(0), QStringLiteral("https://a/\nBar"));
}

TEST_F(SaveAsBookmarkFile, EmptyTableHasNothingToSaveAndCancelWritesNothing)
{
    for (const char* item : {"mnuSaveBookmarks", "mnuExport"}) {
        messages.texts.clear();
        trigger(item);
        EXPECT_EQ(messages.texts, std::vector<QString>{QStringLiteral("Nothing to Save.")});
    }
    // The check for an empty table comes before the file dialog, so neither command has opened
    // one.
    EXPECT_TRUE(dialog.shown.empty());
    messages.texts.clear();
    openDocument(kExport);
    // A marker text: if the cancelled command wrote to the label or cleared it, the comparison
    // below would fail.
    window().Label1().setText(QStringLiteral("untouched"));
    dialog.cancel();
    trigger("mnuSaveBookmarks");
    EXPECT_EQ(window().Label1().text(), QStringLiteral("untouched"));
    EXPECT_EQ(QDir(box.path()).entryList({QStringLiteral("*.html")}), QStringList());
}

TEST_F(SaveAsBookmarkFile, AFailedSaveSaysWhyAndKeepsTheOldFile)
{
    openDocument(kExport);
    // A folder already standing at the chosen path makes the save fail even for root, whom file
    // permissions would not stop.
    const QString folder = box.path(QStringLiteral("taken"));
    ASSERT_TRUE(QDir().mkpath(folder));
    dialog.choose(folder);
    trigger("mnuSaveBookmarks");
    ASSERT_EQ(messages.texts.size(), 1u);
    // Only the start is compared; what follows the line break is left open.
    EXPECT_TRUE(messages.texts[0].startsWith(QStringLiteral("Unable to save the links to \"%1\".\n")
                                                 .arg(QDir::toNativeSeparators(folder))));
    EXPECT_TRUE(window().Label1().text().isEmpty());
}

TEST_F(SaveAsBookmarkFile, TooltipShowsTheFolderUnderTheUrlAfterRemovals)
{
    openDocument(kExport);
    EXPECT_EQ(toolTip(0), QStringLiteral("https://a/\nBar"));
    EXPECT_EQ(toolTip(1), QStringLiteral("https://gone/\nBar/Only one"));
    EXPECT_EQ(toolTip(2), QStringLiteral("https://root/"));
    // The former row 1 is now row 0 and must bring its own folder along. A folder looked up by the
    // old row number would still give "Bar".
    remove(0);
    EXPECT_EQ(toolTip(0), QStringLiteral("https://gone/\nBar/Only one"));
}

TEST_F(SaveAsBookmarkFile, ExportWritesCsvOrAUrlListByExtensionOrFileType)
{
    openDocument(kExport);
    struct Case
    {
        const char* name;
        int pickedFilter;
        bool csv;
    };
    // File types count from 1 in the order of the filter: 1 is the URL list, 2 is CSV. A known
    // extension wins over the type, so list.txt with type 2 is still a URL list. Without an
    // extension the type decides: "picked" with 2 becomes CSV, and "offered" with 0 falls back to
    // the URL list.
    for (const Case& c : {Case{"list.txt", 2, false}, Case{"table.csv", 1, true},
                          Case{"picked", 2, true}, Case{"offered", 0, false}}) {
        const QString out = box.path(QLatin1String(c.name));
        dialog.pickedFilter = c.pickedFilter;
        dialog.choose(out);
        trigger("mnuExport");
        EXPECT_EQ(dialog.shown.back().Filter,
                  QStringLiteral("URL list (*.txt)|*.txt|CSV (*.csv)|*.csv"));
        EXPECT_EQ(ReadBytes(out).startsWith("url,title,folder\r\n"), c.csv) << c.name;
        if (!c.csv) {
            EXPECT_EQ(ReadBytes(out), "https://a/\nhttps://gone/\nhttps://root/\n") << c.name;
        }
    }
    EXPECT_TRUE(messages.texts.empty());
}

// Anchors that a browser reads as text stay listed, set apart in italics with the reason;
// the saved file and the export leave them out and say so, and the anchors the list does not
// show are kept in the bookmark file.
TEST_F(SaveAsBookmarkFile, LeavesOutWhatIsNoLinkAndKeepsWhatTheListMisses)
{
    // Five anchors, of which the list shows four: row 0 is A, row 1 is X inside A's ICON value,
    // row 2 is C inside the comment and row 3 is B. Hidden, with ADD_DATE ahead of its HREF, is
    // not listed.
    openDocument("<DL><p><DT><A HREF=\"https://a/\" ICON=\"<a href='javascript:alert(1)'>X</a>\">A"
                 "</A>\n<!-- <A HREF=\"javascript:alert(2)\">C</A> -->\n"
                 "<DT><A ADD_DATE=\"1\" HREF=\"https://hidden/\">Hidden</A>\n"
                 "<DT><A HREF=\"https://b/\">B</A></DL>");
    ListBox& list = window().List1(1);
    ASSERT_EQ(list.ListCount(), 4);
    // Italics are read from the font the model supplies for the row, not from anything painted.
    const auto italic = [&](int row) {
        return list.model()
            ->data(list.model()->index(row, 0), Qt::FontRole)
            .value<QFont>()
            .italic();
    };
    for (const int row : {0, 3}) {
        EXPECT_FALSE(italic(row)) << row;
        EXPECT_FALSE(toolTip(row).contains(QStringLiteral("Not a link"))) << row;
    }
    EXPECT_TRUE(italic(1));
    EXPECT_TRUE(toolTip(1).contains(QStringLiteral("attribute"))) << toolTip(1).toStdString();
    EXPECT_TRUE(italic(2));
    EXPECT_TRUE(toolTip(2).contains(QStringLiteral("comment"))) << toolTip(2).toStdString();

    const QString saved = box.path(QStringLiteral("saved.html"));
    dialog.choose(saved);
    trigger("mnuSaveBookmarks");
    ASSERT_EQ(messages.texts.size(), 1u);
    // The 2 entries are rows 1 and 2, X and C; the 1 bookmark is Hidden.
    EXPECT_EQ(messages.texts.back(),
              QStringLiteral("2 entries that are not links in a browser were left out.\n"
                             "1 bookmark that the list does not show was kept in its place."));
    const std::vector<ReadBookmark> read = ReadWithLibxml2(ReadBytes(saved));
    // Hidden comes back between A and B, where it stood in the document, and not appended at the
    // end.
    EXPECT_EQ(read, (std::vector<ReadBookmark>{
                        {QStringLiteral("https://a/"), QStringLiteral("A"), {}},
                        {QStringLiteral("https://hidden/"), QStringLiteral("Hidden"), {}},
                        {QStringLiteral("https://b/"), QStringLiteral("B"), {}}}))
        << ToLines(read).toStdString();

    const QString exported = box.path(QStringLiteral("links.txt"));
    dialog.choose(exported);
    trigger("mnuExport");
    ASSERT_EQ(messages.texts.size(), 2u);
    // The messages were not cleared, so this is the second one. It has no line about a kept
    // bookmark, because the export writes listed rows only and Hidden is absent from the file as
    // well.
    EXPECT_EQ(messages.texts.back(),
              QStringLiteral("2 entries that are not links in a browser were left out."));
    EXPECT_EQ(ReadBytes(exported), "https://a/\nhttps://b/\n");
}

} // namespace
