/*
 * Checks the commands that write the listed links to disk: the bytes they produce, what their
 * dialogs offer and what is left after a cancel or a failure. A test scripts the dialog's answer,
 * triggers the menu command, then compares the file written and the settings the fake dialog
 * recorded. Opening a document goes through the same fake dialog, so its record holds the Open as
 * well as the saves. Save Links gets the closest look, byte for byte; the tests at the end follow
 * the folder in which the next save dialog starts.
 */
#include "fakes.h"
#include "ui/vexilpopup.h"

#include <QAction>
#include <QLabel>
#include <QRegularExpression>

using namespace corvana;
using namespace corvana::test;

namespace {

class SaveLinks : public WindowTest
{
protected:
    // The answer has to be queued before the command, which asks for it straight away.
    void save(const QString& path)
    {
        dialog.choose(path);
        Trigger(window(), "mnuSaveSelectedLinks");
    }
};

TEST_F(SaveLinks, EmptyTableHasNothingToSave)
{
    start();
    Trigger(window(), "mnuSaveSelectedLinks");
    EXPECT_EQ(messages.texts, std::vector<QString>{QStringLiteral("Nothing to Save.")});
    // The empty list is noticed before any dialog comes up.
    EXPECT_TRUE(dialog.shown.empty());
}

TEST_F(SaveLinks, DialogIsSetUpForATextFileWithAnEmptyName)
{
    start();
    openDocument("<a href=\"u\">t</a>");
    save(box.path(QStringLiteral("out.txt")));
    // The first record is the Open that loaded the document, the second the save being tested.
    ASSERT_EQ(dialog.shown.size(), 2u);
    const FakeDialog::Shown& shown = dialog.shown.back();
    EXPECT_TRUE(shown.save);
    EXPECT_EQ(shown.DefaultExt, QStringLiteral(".txt"));
    EXPECT_EQ(shown.Flags, 1030);
    EXPECT_EQ(shown.FileName, QString()); // not the document the Open command left there
    EXPECT_EQ(shown.Filter, QStringLiteral("Text (*.txt)|*.txt"));
}

TEST_F(SaveLinks, CancelWritesNothingAndLeavesTheDisplayAlone)
{
    start();
    openDocument("<a href=\"u\">t</a>");
    // A marker text: if the cancelled command cleared or rewrote the label, it would be gone.
    window().Label1().setText(QStringLiteral("untouched"));
    dialog.cancel();
    Trigger(window(), "mnuSaveSelectedLinks");
    EXPECT_EQ(window().Label1().text(), QStringLiteral("untouched"));
    EXPECT_EQ(QDir(box.path()).entryList({QStringLiteral("*.txt")}), QStringList());
}

TEST_F(SaveLinks, WritesEveryEntryWhateverIsSelected)
{
    start();
    // Three awkward entries: a plain one, one with an upper-case tag and no title, and one with an
    // entity and angle brackets in its address and quotes in its title.
    openDocument("<a href=\"https://a.org/\">A</a>\r\n<A HREF=\"b\"></A>\r\n"
                 "<a href=\"q&quot;<x>\">x > y \"z\"</a>");
    // One row is selected, yet three records are expected.
    window().List1(1).SetListIndex(1);
    const QString out = box.path(QStringLiteral("out.txt"));
    save(out);
    // Address and title go out as they stand in the document, so &quot; is not decoded and the
    // bare quotes are not encoded. An empty title leaves just the space before the closing tag.
    // Each record ends with a blank line.
    EXPECT_EQ(ReadBytes(out), "<A HREF=\"https://a.org/\" > A</A><BR>\r\n\r\n"
                              "<A HREF=\"b\" > </A><BR>\r\n\r\n"
                              "<A HREF=\"q&quot;<x>\" > x > y \"z\"</A><BR>\r\n\r\n");
    EXPECT_TRUE(window().Label1().text().isEmpty());
    EXPECT_EQ(window().ProgressBar1().Value(), 0);
    EXPECT_TRUE(messages.texts.empty());
}

TEST_F(SaveLinks, NonAsciiComesBackAsTheDocumentsOwnBytes)
{
    // The literal is split before the "e" because a hex escape takes in all hex digits that
    // follow, and "e" is one.
    const QByteArray utf8 = "<a href=\"https://de.org/Stra\xC3\x9F"
                            "e\">Z\xC3\xBCrich \xE6\x9D\xB1</a>";
    // The same kind of document in single bytes. It is not valid UTF-8, since \xDF would have to
    // be followed by a continuation byte.
    const QByteArray latin1 = "<a href=\"https://de.org/Stra\xDF"
                              "e\">Z\xFCrich caf\xE9</a>";
    for (const QByteArray& doc : {utf8, latin1}) {
        start();
        openDocument(doc);
        const QString out = box.path(QStringLiteral("out.txt"));
        save(out);
        // Skips the nine characters of the opening <a href=" and stops before </a>. For <a
        // href="u">t</a> this gives u">t, with the quote at 1: left(1) is the address u, and
        // mid(3) is the title t.
        const QByteArray anchor = doc.mid(9, doc.indexOf("</a>") - 9); // url" >title
        const qsizetype quote = anchor.indexOf('"');
        EXPECT_EQ(ReadBytes(out), "<A HREF=\"" + anchor.left(quote) + "\" > " +
                                      anchor.mid(quote + 2) + "</A><BR>\r\n\r\n");
    }
}

TEST_F(SaveLinks, RemovedEntriesAreNotSaved)
{
    start();
    openDocument("<a href=\"1\">one</a><a href=\"2\">two</a><a href=\"3\">three</a>");
    // The index counts from 0, so this selects "two", the entry the popup command then removes.
    window().List1(1).SetListIndex(1);
    window().Popup().mnuRemoveLink_Click();
    const QString out = box.path(QStringLiteral("out.txt"));
    save(out);
    EXPECT_EQ(ReadBytes(out),
              "<A HREF=\"1\" > one</A><BR>\r\n\r\n<A HREF=\"3\" > three</A><BR>\r\n\r\n");
}

TEST_F(SaveLinks, FailureSaysWhyAndKeepsTheOldFile)
{
    start();
    openDocument("<a href=\"u\">t</a>");
    // /proc takes no new files, not even from root, so this save fails whoever runs the test.
    const QString unwritable = QStringLiteral("/proc/corvana-links.txt");
    save(unwritable);
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_TRUE(messages.texts.front().contains(unwritable));
    EXPECT_TRUE(window().Label1().text().isEmpty());
    EXPECT_EQ(window().ProgressBar1().Value(), 0);

    // A folder in the target's place cannot be overwritten by a file, and it must still be a
    // folder afterwards.
    const QString folder = box.path(QStringLiteral("folder.txt"));
    QDir().mkpath(folder);
    save(folder);
    ASSERT_EQ(messages.texts.size(), 2u);
    EXPECT_TRUE(messages.texts.back().contains(folder));
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

TEST_F(SaveLinks, RoundTripOfABookmarkExportListsExactlyItsAnchors)
{
    start();
    const QByteArray doc = ReadBytes(Fixture(QStringLiteral("bookmarks.html")));
    openDocument(doc);
    const QString out = box.path(QStringLiteral("saved.txt"));
    save(out);

    // Independently: every anchor of the export, its quoted value and the text up to "<".
    QByteArray expected;
    // Captures the quoted address, passes over further attributes and takes the title up to the
    // next tag.
    const QRegularExpression anchor(QStringLiteral("<a href=\"([^\"]*)\"[^>]*>([^<]*)"),
                                    QRegularExpression::CaseInsensitiveOption);
    // Line breaks go together with the spaces after them, so a title wrapped over two lines is
    // expected as one, joined without a space.
    const QString text =
        QString::fromUtf8(doc).remove(QRegularExpression(QStringLiteral("\r?\n *")));
    for (auto it = anchor.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        expected += "<A HREF=\"" + m.captured(1).toUtf8() + "\" > " + m.captured(2).toUtf8() +
                    "</A><BR>\r\n\r\n";
    }
    // A pattern that matched nothing would still agree with an empty file; the count rules that
    // out.
    EXPECT_EQ(expected.count("<A HREF="), 9);
    EXPECT_EQ(ReadBytes(out), expected);
    EXPECT_EQ(ReadBytes(out), ReadBytes(Fixture(QStringLiteral("bookmarks.saved.txt"))));
}

// The save dialogs that write a document's links elsewhere start beside the document or where
// the last save went.
using SaveDialogs = WindowTest;

TEST_F(SaveDialogs, StartWhereTheWorkIsAndSaveLinksStaysAsItWas)
{
    start();
    // The name has two dots on purpose: just the last suffix is replaced, giving my.bookmarks.txt
    // and my.bookmarks-pruned.html.
    openDocument(LinksDocument(3), QStringLiteral("docs/my.bookmarks.html"));
    const QString docs = box.path(QStringLiteral("docs"));
    const QString elsewhere = box.path(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    struct Step
    {
        const char* command;
        QString answer; // empty: cancel
        QString offered;
        const char* title;
    };
    // The order matters, as a step's offer depends on the saves before it. The third step saves to
    // elsewhere, so the fourth starts there. The fifth offers no name of its own but saves to
    // docs, which takes the sixth back there.
    const Step steps[] = {
        {"mnuSaveBookmarks", {}, docs + "/my.bookmarks-pruned.html", "Save as Bookmark File"},
        {"mnuExport", {}, docs + "/my.bookmarks.txt", "Export Links"}, // a cancel moves nothing
        {"mnuExport", elsewhere + "/list.txt", docs + "/my.bookmarks.txt", "Export Links"},
        {"mnuSaveBookmarks", elsewhere + "/b.html", elsewhere + "/my.bookmarks-pruned.html",
         "Save as Bookmark File"},
        {"mnuSaveSelectedLinks", docs + "/links.txt", QString(), ""},  // as it always was
        {"mnuExport", {}, docs + "/my.bookmarks.txt", "Export Links"}, // last saved to: docs
    };
    for (const Step& s : steps) {
        if (s.answer.isEmpty())
            dialog.cancel();
        else
            dialog.choose(s.answer);
        Trigger(window(), s.command);
        const FakeDialog::Shown& shown = dialog.shown.back();
        EXPECT_EQ(shown.FileName, s.offered) << s.command;
        EXPECT_EQ(shown.DialogTitle, QLatin1String(s.title)) << s.command;
        // A cancelled step has no file to look for.
        if (!s.answer.isEmpty()) {
            EXPECT_TRUE(QFileInfo::exists(s.answer)) << s.command;
        }
    }
    EXPECT_TRUE(messages.texts.empty());

    // The Open dialog that shares the settings keeps its own title.
    dialog.cancel();
    Trigger(window(), "mnu_open");
    EXPECT_EQ(dialog.shown.back().DialogTitle, QString());
}

TEST_F(SaveDialogs, AFailedSaveDoesNotMoveWhereTheNextStarts)
{
    start();
    openDocument(LinksDocument(2), QStringLiteral("docs/b.htm"));
    // These folders are never created, so the save has nowhere to write.
    dialog.choose(box.path(QStringLiteral("missing/folder/out.html")));
    Trigger(window(), "mnuSaveBookmarks");
    ASSERT_EQ(messages.texts.size(), 1u); // it says why
    dialog.cancel();
    Trigger(window(), "mnuExport");
    // Still beside the opened document, not in the folder that the failed save named.
    EXPECT_EQ(dialog.shown.back().FileName, box.path(QStringLiteral("docs/b.txt")));
}

} // namespace
