/*
 * Runs the link check against a local HTTP server and then has the moved entries take their new
 * addresses, as a user would through the menus. Each test opens a generated bookmark file, waits
 * for the check to finish and triggers the update, in that order, because the update command stays
 * disabled until a check has found something to move. The results are read back from the link
 * table, the title list's model and the saved files. Undo and redo, find, duplicates and the four
 * output formats all have to agree on the new address.
 */
#include "fakes.h"
#include "httptestserver.h"
#include "ui/linkcheckui.h"

#include <QAction>
#include <QFont>
#include <QSignalSpy>
#include <QStatusBar>

using namespace corvana;
using namespace corvana::test;

namespace {

class UpdateMoved : public WindowTest
{
protected:
    void SetUp() override
    {
        // The timeout is in the environment and the server is listening before the window starts.
        // A failed assertion here skips the test body, so no test runs without its server.
        WindowTest::SetUp();
        qputenv("CORVANA_CHECK_TIMEOUT_MS", "2000");
        ASSERT_TRUE(server.listen());
        start();
    }
    // The variable belongs to the whole process, so it is cleared to keep the short timeout out of
    // later tests.
    void TearDown() override { qunsetenv("CORVANA_CHECK_TIMEOUT_MS"); }

    // Each path becomes one bookmark with a date and an icon, in the folder "Bar".
    void open(const QStringList& paths)
    {
        QByteArray doc = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n<DT><H3>Bar</H3>\n<DL><p>\n";
        // Counts from 1 and serves as both date and title, so the first path gives ADD_DATE="1"
        // and T1, which the writer tests look for.
        int n = 0;
        for (const QString& p : paths) {
            const QByteArray number = QByteArray::number(++n);
            doc += "<DT><A HREF=\"" + server.url(p).toUtf8() + "\" ADD_DATE=\"" + number +
                   "\" ICON=\"data:x\">T" + number + "</A>\n";
        }
        doc += "</DL><p>\n</DL><p>\n";
        const QString path = box.path(QStringLiteral("doc.htm"));
        WriteBytes(path, doc);
        // The fake dialog needs its answer before the command that opens it. A failed assertion
        // below leaves this helper only; the calling test goes on.
        dialog.choose(path);
        Trigger(window(), "mnu_open");
        ASSERT_TRUE(messages.texts.empty());
    }
    void check()
    {
        // wait() counts just the signals that arrive while it runs, so the check has to end from
        // the event loop and not within Trigger. The minute is an upper limit, not a delay.
        QSignalSpy finished(&window().Session().checker(), &LinkChecker::finished);
        Trigger(window(), "mnuCheckLinks");
        ASSERT_TRUE(finished.wait(60000));
    }
    QAction& updateMoved() { return *window().findChild<QAction*>(QStringLiteral("mnuUpdateMoved")); }
    QStringList addresses()
    {
        QStringList all;
        LinkTableModel& table = window().Links();
        for (const qsizetype source : table.presentSources())
            all.append(table.address(source));
        return all;
    }
    // Asks the title list's model what the user sees in a row: text with its mark, tooltip or
    // font.
    QVariant data(int row, int role)
    {
        ListBox& list = window().List1(1);
        return list.model()->data(list.model()->index(row, 0), role);
    }

    HttpTestServer server;
};

TEST_F(UpdateMoved, MovedEntriesTakeTheirNewAddressAsOneStepThatUndoes)
{
    // Rows 0 and 3 end at /ok through permanent redirects and are the two that change. Row 2 is
    // /ok already, so afterwards three entries share one address.
    open({"/moved", "/moved-to?/status/404", "/ok", "/moved-twice", "/moved-to?/status/503",
          "/temp"});
    EXPECT_FALSE(updateMoved().isEnabled()); // nothing checked yet
    EXPECT_EQ(updateMoved().text(), QStringLiteral("&Update Moved Links"));
    check();
    ASSERT_TRUE(updateMoved().isEnabled());
    const QStringList before = addresses();
    const QString ok = server.url(QStringLiteral("/ok"));
    // Checking alone does not count as a change to the document.
    EXPECT_FALSE(window().isWindowModified());

    Trigger(window(), "mnuUpdateMoved");
    EXPECT_EQ(window().statusBar()->currentMessage(), QStringLiteral("Updated 2 moved links."));
    // Only the permanent moves to a page that answers; a move to a gone or failing page, and
    // a temporary redirect, stay as they were.
    const QStringList after{ok, before[1], ok, ok, before[4], before[5]};
    EXPECT_EQ(addresses(), after);
    // Rows 1, 4 and 5 are still redirects, but none of them qualifies, so nothing is left to
    // update.
    EXPECT_FALSE(updateMoved().isEnabled());
    EXPECT_TRUE(window().isWindowModified());
    // Sections 0 to 1 are the tooltip's first two lines: the current address, then the old one.
    EXPECT_EQ(data(0, Qt::ToolTipRole).toString().section(u'\n', 0, 1),
              ok + QStringLiteral("\nMoved from ") + before[0]);
    EXPECT_TRUE(data(0, Qt::FontRole).value<QFont>().bold());
    EXPECT_FALSE(data(2, Qt::FontRole).value<QFont>().bold());
    EXPECT_FALSE(data(1, Qt::ToolTipRole).toString().contains(QStringLiteral("Moved from")));
    // An updated entry's mark is its new address's verdict, which the check already has.
    EXPECT_TRUE(data(0, Qt::DisplayRole).toString().startsWith(StateMark(LinkState::Ok)));
    EXPECT_FALSE(data(0, Qt::DisplayRole).toString().startsWith(StateMark(LinkState::Moved)));

    // One undo takes back both updates and with them the bold font, the modified flag and the
    // mark, and the command is available again.
    Trigger(window(), "mnuUndo");
    EXPECT_EQ(addresses(), before);
    EXPECT_FALSE(window().isWindowModified());
    EXPECT_TRUE(updateMoved().isEnabled());
    EXPECT_FALSE(data(0, Qt::FontRole).value<QFont>().bold());
    EXPECT_TRUE(data(0, Qt::DisplayRole).toString().startsWith(StateMark(LinkState::Moved)));
    Trigger(window(), "mnuRedo");
    EXPECT_EQ(addresses(), after);
    EXPECT_TRUE(window().isWindowModified());
}

TEST_F(UpdateMoved, FindAndCopiesSeeTheNewAddress)
{
    open({"/moved", "/ok", "/status/404"});
    check();
    LinkTableModel& table = window().Links();
    EXPECT_TRUE(table.duplicateSources().empty());
    window().Links().setFindText(QStringLiteral("url:moved"));
    EXPECT_EQ(table.shownCount(), 1);

    Trigger(window(), "mnuUpdateMoved");
    // The find text was not set again: the update itself has to run the active filter over the
    // changed addresses.
    EXPECT_EQ(table.shownCount(), 0); // no entry's address holds "moved" now
    table.setFindText(QStringLiteral("url:/ok"));
    EXPECT_EQ(table.shownCount(), 2);
    // The filter shows both entries of the pair, while duplicateSources() below names just the
    // later one, index 1, as the copy.
    table.setFindText(QStringLiteral("is:duplicate"));
    EXPECT_EQ(table.shownCount(), 2);
    table.setFindText({});
    EXPECT_EQ(table.duplicateSources(), std::vector<qsizetype>{1});

    Trigger(window(), "mnuUndo");
    EXPECT_TRUE(table.duplicateSources().empty());
}

// Every writer of the list writes the new address, and keeps the rest of the entry.
struct Writer
{
    // The menu command's object name. Two cases share mnuExport and differ in the file's
    // extension, which selects the format.
    const char* item;
    const char* file;
    QByteArray updated; // the updated entry as written, %1 its new address
};

class UpdatedWriters : public UpdateMoved, public ::testing::WithParamInterface<Writer>
{
};

// The first entry is updated and the second, a dead link, is not, so one file shows both the new
// address and an untouched one.
TEST_P(UpdatedWriters, WriteTheNewAddressAndKeepTheRest)
{
    open({"/moved", "/status/404"});
    check();
    Trigger(window(), "mnuUpdateMoved");
    const QString out = box.path(QString::fromLatin1(GetParam().file));
    dialog.choose(out);
    Trigger(window(), GetParam().item);
    ASSERT_TRUE(messages.texts.empty()) << messages.texts.front().toStdString();
    const QByteArray saved = ReadBytes(out);
    const QByteArray expected =
        QString::fromUtf8(GetParam().updated).arg(server.url(QStringLiteral("/ok"))).toUtf8();
    EXPECT_TRUE(saved.contains(expected)) << saved.toStdString();
    // The old path must be gone from the whole file, not just from the entry's link.
    EXPECT_FALSE(saved.contains("/moved")) << saved.toStdString();
    EXPECT_TRUE(saved.contains("/status/404")) << saved.toStdString();
    // Each of the four outputs, exports included, leaves the document counted as saved.
    EXPECT_FALSE(window().isWindowModified());
}

// The formats keep different parts of an entry: the link page address and title, the bookmark file
// also date and icon, the text list the address alone, and the CSV address, title and folder.
INSTANTIATE_TEST_SUITE_P(
    EachWriter, UpdatedWriters,
    ::testing::Values(
        Writer{"mnuSaveSelectedLinks", "links.htm", "<A HREF=\"%1\" > T1</A>"},
        Writer{"mnuSaveBookmarks", "book.html", "<DT><A HREF=\"%1\" ADD_DATE=\"1\" ICON=\"data:x\">T1</A>"},
        Writer{"mnuExport", "list.txt", "%1\n"},
        Writer{"mnuExport", "list.csv", "%1,T1,Bar\r\n"}));

} // namespace
