/*
 * Runs the main window against scripted services and checks what reading, keyboard use and dropped
 * files do to the list, the title and the disk. The Readable tests begin with a three-link
 * document already opened through the Open command, while each Dropping test starts the window
 * itself and hands it made-up drag events. Answers to the file dialog and the save question are
 * queued before the action that asks for them, because an unscripted question fails the test.
 * Results are then read back from the window, from the calls the fakes recorded and from files in
 * the sandbox.
 */
#include "fakes.h"
#include "ui/vexilpopup.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>

using namespace corvana;
using namespace corvana::test;

namespace {

// The entities cover the forms that must be decoded for display: named (&amp;, &eacute;), decimal
// (&#39;), hexadecimal (&#x1F600;, which lies outside the 16-bit range and takes two QChars) and
// escaped markup (&lt;b&gt;).
const QByteArray kDoc = "<a href=\"https://a.example/?x=1&amp;y=2\">Tom &amp; Jerry</a>"
                        "<a href=\"https://b.example/\">caf&eacute; &#x1F600;</a>"
                        "<a href=\"https://c.example/\">Won&#39;t &lt;b&gt;</a>";

class Readable : public WindowTest
{
protected:
    void SetUp() override
    {
        // The base set-up creates the program directory and points the settings at it, so it has
        // to come before start().
        WindowTest::SetUp();
        start();
        path = box.path(QStringLiteral("doc.htm"));
        WriteBytes(path, kDoc);
        dialog.choose(path);
        Trigger(window(), "mnu_open");
    }
    // Asks the list's model rather than its stored items, so the result is what the view would
    // paint, or the tooltip when that role is passed.
    QVariant shown(int row, int role = Qt::DisplayRole)
    {
        ListBox& list = window().List1(1);
        return list.model()->data(list.model()->index(row, 0), role);
    }
    QString path;
};

TEST_F(Readable, TitlesShowDecodedWhileTheTableKeepsThemRaw)
{
    EXPECT_EQ(shown(0).toString(), QStringLiteral("Tom & Jerry"));
    EXPECT_EQ(shown(1).toString(), QString::fromUtf8("café \xF0\x9F\x98\x80"));
    EXPECT_EQ(shown(2).toString(), QStringLiteral("Won't <b>"));
    // List() returns the stored text with its entities, and the saved file below must carry the
    // same raw text. Saving the decoded form would turn "&lt;b&gt;" into a real tag.
    EXPECT_EQ(window().List1(1).List(0), QStringLiteral("Tom &amp; Jerry"));
    const QString out = box.path(QStringLiteral("out.txt"));
    dialog.choose(out);
    Trigger(window(), "mnuSaveSelectedLinks");
    EXPECT_TRUE(ReadBytes(out).startsWith(
        "<A HREF=\"https://a.example/?x=1&amp;y=2\" > Tom &amp; Jerry</A><BR>\r\n"));
}

TEST_F(Readable, TooltipIsTheDecodedAddress)
{
    EXPECT_EQ(shown(0, Qt::ToolTipRole).toString(), QStringLiteral("https://a.example/?x=1&y=2"));
    EXPECT_EQ(shown(2, Qt::ToolTipRole).toString(), QStringLiteral("https://c.example/"));
    window().List1(1).SetListIndex(0);
    window().Popup().mnuRemoveLink_Click();
    // With the first link gone, row 0 must give the second link's address, so the tooltip has to
    // follow the rows as they move up.
    EXPECT_EQ(shown(0, Qt::ToolTipRole).toString(), QStringLiteral("https://b.example/"));
}

TEST_F(Readable, EnterOpensTheSelectedLinkLikeADoubleClick)
{
    // Return and the keypad's Enter are different key codes in Qt, so both are tried.
    QTest::keyClick(&window().List1(1), Qt::Key_Return);
    EXPECT_TRUE(ole.files.empty()); // nothing selected
    window().List1(1).SetListIndex(0);
    QTest::keyClick(&window().List1(1), Qt::Key_Return);
    window().List1(1).SetListIndex(2);
    QTest::keyClick(&window().List1(1), Qt::Key_Enter);
    // The fake reads each shortcut file at the moment it is opened, so the contents can be
    // compared even if the file is later reused or deleted.
    ASSERT_EQ(ole.contents.size(), 2u);
    // "&amp;" in the document is "&" in the address, as a browser reads it.
    EXPECT_EQ(ole.contents[0], "[InternetShortcut]\r\nURL=https://a.example/?x=1&y=2\r\n");
    EXPECT_EQ(ole.contents[1], "[InternetShortcut]\r\nURL=https://c.example/\r\n");
}

TEST_F(Readable, DeleteRemovesTheSelectedEntryLikeRemoveLink)
{
    QTest::keyClick(&window().List1(1), Qt::Key_Delete);
    EXPECT_EQ(titles().size(), 3); // nothing selected
    window().List1(1).SetListIndex(1);
    QTest::keyClick(&window().List1(1), Qt::Key_Delete);
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("Tom &amp; Jerry"),
                                     QStringLiteral("Won&#39;t &lt;b&gt;")}));
    EXPECT_EQ(urls(), (QStringList{QStringLiteral("https://a.example/?x=1&amp;y=2"),
                                   QStringLiteral("https://c.example/")}));
    // Row 1 of three was removed, so index 1 now means the former third entry; pressing Delete
    // again would remove that one.
    EXPECT_EQ(window().List1(1).ListIndex(), 1); // the entry that took its place
}

TEST_F(Readable, HelpDescribesEnterAndDelete)
{
    QFile doc(QStringLiteral(":/help/corvana.html"));
    ASSERT_TRUE(doc.open(QIODevice::ReadOnly));
    const QByteArray html = doc.readAll();
    EXPECT_TRUE(html.contains("<b>Enter</b>"));
    EXPECT_TRUE(html.contains("<b>Delete</b>"));
}

class Dropping : public WindowTest
{
protected:
    // Sends a drag onto the window and, when it was accepted, the drop; returns acceptance.
    bool drop(QMimeData& data)
    {
        // The position is in the window's own coordinates, and the centre keeps it inside whatever
        // the size.
        const QPoint at = window().rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window(), &enter);
        // A refused drag gets no drop event, just as the desktop would not deliver one. True
        // therefore means that the drag was accepted, not that the file could be opened.
        if (!enter.isAccepted())
            return false;
        QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window(), &dropped);
        QCoreApplication::processEvents(); // the opening waits until the drop is over
        return true;
    }
    QString document(const QString& name)
    {
        // Works on a copy in the sandbox because opening a document writes a ".backup" file beside
        // it, which must not land among the fixtures.
        const QString path = box.path(name);
        WriteBytes(path, ReadBytes(Fixture(QStringLiteral("bookmarks.html"))));
        return path;
    }
};

TEST_F(Dropping, AFileOpensExactlyAsTheOpenCommandWould)
{
    start();
    const QString path = document(QStringLiteral("dropped.htm"));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    ASSERT_TRUE(drop(data));
    EXPECT_EQ(ShownTitle(window()), QStringLiteral("Corvana-") + path);
    EXPECT_EQ(titles().size(), 9);
    EXPECT_EQ(ReadBytes(path + QStringLiteral(".backup")), ReadBytes(path));
    EXPECT_EQ(ReadIni(SettingsPath, SettingsKey, SettingsKey), path);
    EXPECT_TRUE(dialog.shown.empty());
}

TEST_F(Dropping, ChangedListAsksBeforeTheDroppedFileReplacesIt)
{
    start();
    const QString first = document(QStringLiteral("first.html"));
    const QString second = document(QStringLiteral("second.html"));
    window().OpenDocument(first);
    ASSERT_GT(window().List1(1).ListCount(), 1);
    window().List1(1).SetListIndex(0);
    window().RemoveSelectedLinks(false);
    // Both documents are copies of one fixture with nine links, so this is 8: it stays 8 after
    // Cancel and becomes 9 once the second file replaces the list.
    const qsizetype left = window().List1(1).ListCount();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(second)});
    messages.choices = {SaveChoice::Cancel, SaveChoice::Discard};
    ASSERT_TRUE(drop(data));
    ASSERT_EQ(messages.questions.size(), 1u);
    EXPECT_EQ(ShownTitle(window()), QStringLiteral("Corvana-") + first + u'*');
    EXPECT_EQ(window().List1(1).ListCount(), left);
    ASSERT_TRUE(drop(data));
    EXPECT_EQ(messages.questions.size(), 2u);
    EXPECT_EQ(ShownTitle(window()), QStringLiteral("Corvana-") + second);
    EXPECT_EQ(window().List1(1).ListCount(), left + 1);
}

TEST_F(Dropping, SeveralFilesOpenTheFirst)
{
    start();
    const QString first = document(QStringLiteral("first.htm"));
    const QString second = document(QStringLiteral("second.htm"));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)});
    ASSERT_TRUE(drop(data));
    EXPECT_EQ(ShownTitle(window()), QStringLiteral("Corvana-") + first);
    // Opening writes a backup, so its absence shows that the second file was never opened.
    EXPECT_FALSE(QFile::exists(second + QStringLiteral(".backup")));
}

TEST_F(Dropping, AnythingElseIsIgnored)
{
    start();
    QMimeData text;
    // A path given as plain text is not a file URL, so even one that looks like a file must be
    // refused.
    text.setText(QStringLiteral("/etc/hostname"));
    EXPECT_FALSE(drop(text));
    QMimeData web;
    web.setUrls({QUrl(QStringLiteral("https://example.org/bookmarks.html"))});
    EXPECT_FALSE(drop(web));
    EXPECT_EQ(ShownTitle(window()), QStringLiteral("Corvana-"));
    EXPECT_FALSE(QFile::exists(SettingsPath));
}

TEST_F(Dropping, AFileThatCannotBeReadIsReportedLikeTheOpenCommand)
{
    start();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(box.path(QStringLiteral("gone.htm")))});
    // The drag is accepted on its URL alone; the missing file comes to light when it is opened,
    // and then one message appears and the title stays without a document.
    ASSERT_TRUE(drop(data));
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_TRUE(messages.texts.front().contains(QStringLiteral("gone.htm")));
    EXPECT_EQ(ShownTitle(window()), QStringLiteral("Corvana-"));
}

} // namespace
