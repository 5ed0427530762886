// A file dropped on the window opens as the Open command would open it.
#include "fakes.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>

using namespace corvana;
using namespace corvana::test;

namespace {

class Dropping : public WindowTest
{
protected:
    // Sends a drag onto the window and, when it was accepted, the drop; returns acceptance.
    bool drop(QMimeData& data)
    {
        const QPoint at = window().rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window(), &enter);
        // Qt sends a drop only after the drag was accepted, so the helper stops here as well; the
        // test for ignored data relies on this result.
        if (!enter.isAccepted())
            return false;
        QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window(), &dropped);
        QCoreApplication::processEvents(); // the opening waits until the drop is over
        return true;
    }
    QString document(const QString& name)
    {
        const QString path = box.path(name);
        // Works on a copy, since opening writes a .backup beside the document and would otherwise
        // put one next to the fixture.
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
    // More than one link, so that the list is not empty after one is removed.
    ASSERT_GT(window().List1(1).ListCount(), 1);
    window().List1(1).SetListIndex(0);
    window().RemoveSelectedLinks(false);
    const qsizetype left = window().List1(1).ListCount();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(second)});
    // The replies are used in order: the first drop is cancelled, the second discards the changes.
    messages.choices = {SaveChoice::Cancel, SaveChoice::Discard};
    // True even though the answer is Cancel, because acceptance is settled before the question is
    // asked.
    ASSERT_TRUE(drop(data));
    ASSERT_EQ(messages.questions.size(), 1u);
    // The star marks unsaved changes; with the old name and count it shows that the cancel left
    // the list as it was.
    EXPECT_EQ(ShownTitle(window()), QStringLiteral("Corvana-") + first + u'*');
    EXPECT_EQ(window().List1(1).ListCount(), left);
    ASSERT_TRUE(drop(data));
    EXPECT_EQ(messages.questions.size(), 2u);
    EXPECT_EQ(ShownTitle(window()), QStringLiteral("Corvana-") + second);
    // Both files are copies of the same fixture, so the full list has just the one removed link
    // more.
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
    // Opening leaves a backup beside the file, so its absence shows that the second was not
    // opened.
    EXPECT_FALSE(QFile::exists(second + QStringLiteral(".backup")));
}

TEST_F(Dropping, AnythingElseIsIgnored)
{
    start();
    QMimeData text;
    // A path given as plain text is not a file URL. The web address below is refused too, although
    // its name ends like a bookmark file.
    text.setText(QStringLiteral("/etc/hostname"));
    EXPECT_FALSE(drop(text));
    QMimeData web;
    web.setUrls({QUrl(QStringLiteral("https://example.org/bookmarks.html"))});
    EXPECT_FALSE(drop(web));
    EXPECT_EQ(ShownTitle(window()), QStringLiteral("Corvana-"));
    // Without a settings file no document has been remembered for the next start.
    EXPECT_FALSE(QFile::exists(SettingsPath));
}

TEST_F(Dropping, AFileThatCannotBeReadIsReportedLikeTheOpenCommand)
{
    start();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(box.path(QStringLiteral("gone.htm")))});
    // Accepted although the file is missing: the failure comes when the document is opened, not
    // while the drag is judged.
    ASSERT_TRUE(drop(data));
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_TRUE(messages.texts.front().contains(QStringLiteral("gone.htm")));
    EXPECT_EQ(ShownTitle(window()), QStringLiteral("Corvana-"));
}

} // namespace
