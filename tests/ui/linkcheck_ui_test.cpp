/*
 * Drives the link check through the window's menu against a local HTTP server and looks at what
 * the user sees: marks, tooltips, progress, summary, filters and messages. CheckLinks sets a short
 * time-out, starts the server and then the window; open builds a document from server paths, and
 * checkAll runs a check to its end. Verdicts live in the window's checker and are also kept in a
 * result store, which the later tests damage, fail or close midway. A signal spy has to exist
 * before the trigger whose signal it waits for.
 */
#include "fakes.h"
#include "httptestserver.h"
#include "ui/linkcheckui.h"
#include "widgets/statusline.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTcpServer>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>

#include "linkcheck/resultstore.h"

#include <csignal>
#include <sys/resource.h>

using namespace corvana;
using namespace corvana::test;

namespace {

// While it lives, no file of this process can be written (as on a full disk), so that the
// result store fails as it would for a user. Kept short: the test's own output is spared.
class NoFileWrites
{
public:
    // The signal is ignored before the limit falls, since a write beyond the limit would otherwise
    // end the test process instead of failing with an error.
    NoFileWrites()
    {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit none = m_old;
        // Lowers the soft limit alone. The hard limit stays as it was, so that the destructor may
        // raise the soft one again without privileges.
        none.rlim_cur = 0;
        setrlimit(RLIMIT_FSIZE, &none);
    }
    // Undoes the steps in reverse: the limit goes back first, so there is no moment with both the
    // zero limit and the deadly signal in force.
    ~NoFileWrites()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    // A copy would restore the limits when it goes, while the first object still counts on them.
    NoFileWrites(const NoFileWrites&) = delete;
    NoFileWrites& operator=(const NoFileWrites&) = delete;

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

class CheckLinks : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // A slow answer comes after 5000 ms but the check gives up after 800 ms, so slow links
        // reliably time out. The variable is set before the window starts, so it is there however
        // early it is read.
        qputenv("CORVANA_CHECK_TIMEOUT_MS", "800");
        server.setSlowMs(5000);
        ASSERT_TRUE(server.listen());
        start();
    }
    // The variable belongs to the whole process and would otherwise shorten the time-out for tests
    // that run later.
    void TearDown() override { qunsetenv("CORVANA_CHECK_TIMEOUT_MS"); }

    void open(const QStringList& paths)
    {
        QByteArray doc;
        for (const QString& p : paths) {
            // A path with a leading slash gets the server's address in front; anything else, such
            // as a mailto link, is used as it is. The title is the text as given, so "/ok" is
            // listed as "/ok" in both cases a test needs to compare.
            const QString url = p.startsWith(QLatin1Char('/')) ? server.url(p) : p;
            doc += "<a href=\"" + url.toUtf8() + "\">" + p.toUtf8() + "</a>\n";
        }
        // Each call uses a new file name, doc1.htm, doc2.htm and so on, so a second open really is
        // another document.
        openDocument(doc, QStringLiteral("doc%1.htm").arg(++m_docs));
    }
    // The name has to be that of an action in the window, as the pointer is dereferenced at once.
    QAction& act(const char* name) { return *window().findChild<QAction*>(QLatin1String(name)); }
    QAction& checkLinks() { return act("mnuCheckLinks"); }
    void checkAll()
    {
        // Created before the trigger, so that no signal can slip by. The minute is an upper bound;
        // the wait ends as soon as the check does.
        QSignalSpy finished(&checker(), &LinkChecker::finished);
        Trigger(window(), "mnuCheckLinks");
        ASSERT_TRUE(finished.wait(60000));
    }
    LinkChecker& checker() { return window().Session().checker(); }
    // What the list shows of a row: the check's mark before its title, and its tooltip.
    QString shown(int row, int role)
    {
        ListBox& list = window().List1(1);
        // Asks the model directly, so a test sees the text that the list draws and not the stored
        // title.
        return list.model()->data(list.model()->index(row, 0), role).toString();
    }
    QString rowMark(int row)
    {
        const QString text = shown(row, Qt::DisplayRole);
        const QString title = titles().at(row);
        // A marked row reads as mark, blank, title. For "M /ok" with the title "/ok" the last 3 +
        // 1 characters go and "M" is left. An unmarked row does not end in a blank and its title,
        // so the result is empty.
        return text.endsWith(u' ' + title) ? text.chopped(title.size() + 1) : QString();
    }
    QString rowToolTip(int row) { return shown(row, Qt::ToolTipRole); }
    LinkState verdict(const QString& url) { return checker().state(url); }
    QString storePath() { return settings.CacheFolder() + QStringLiteral("/linkcheck.sqlite"); }

    HttpTestServer server;

private:
    int m_docs = 0;
};

TEST_F(CheckLinks, MarksEachRowAndShowsProgressWhileTheWindowRuns)
{
    // One row for each kind of answer, a mailto link that is not checked, and the first address
    // again, whose second row has to get its mark as well.
    open({"/ok", "/status/404", "/moved", "/status/503", "mailto:a@b.c", "/ok"});
    QSignalSpy finished(&checker(), &LinkChecker::finished);
    QStringList labels;
    // The label is read at each progress signal because it is empty again by the end. The window
    // as context object ends the connection along with the window.
    QObject::connect(&checker(), &LinkChecker::progress, &window(),
                     [&] { labels.append(window().Label1().text()); });
    Trigger(window(), "mnuCheckLinks");
    ASSERT_TRUE(finished.wait(60000));

    EXPECT_TRUE(labels.contains(QStringLiteral("Checking: 100 %")))
        << labels.join('|').toStdString();
    EXPECT_EQ(window().Label1().text(), QString()); // at rest again
    EXPECT_EQ(window().ProgressBar1().value(), 0);
    // In the order of the rows opened above, so that the loop can compare by index.
    const QString marks[] = {StateMark(LinkState::Ok),         StateMark(LinkState::Dead),
                             StateMark(LinkState::Moved),      StateMark(LinkState::Uncertain),
                             StateMark(LinkState::NotChecked), StateMark(LinkState::Ok)};
    for (int row = 0; row < 6; ++row)
        EXPECT_EQ(rowMark(row), marks[row]) << row;
    // The tooltip has the address on its first line and the verdict with its reason on the second.
    EXPECT_EQ(rowToolTip(1),
              server.url(QStringLiteral("/status/404")) + QStringLiteral("\nDead: 404 Not Found"));
    EXPECT_EQ(rowToolTip(2), server.url(QStringLiteral("/moved")) + QStringLiteral("\nMoved to ") +
                                 server.url(QStringLiteral("/ok")));
    // Hovering shows the same text.
    ListBox& list = window().List1(1);
    const QPoint at = list.visualRect(list.model()->index(1, 0)).center();
    QHelpEvent hover(QEvent::ToolTip, at, list.viewport()->mapToGlobal(at));
    QApplication::sendEvent(list.viewport(), &hover);
    QTextDocument shown; // the tip is escaped markup, so that it shows as plain text
    shown.setHtml(QToolTip::text());
    EXPECT_EQ(shown.toPlainText(), rowToolTip(1));
    // The titles themselves are untouched; the mark is only drawn.
    EXPECT_EQ(titles().at(0), QStringLiteral("/ok"));
}

TEST_F(CheckLinks, EscapeOrTheItemAgainCancelsAndAnotherDocumentClears)
{
    // The first link is answered at once while the other two keep the check busy, which leaves
    // time to cancel it halfway.
    open({"/ok", "/silent", "/slow"});
    QSignalSpy finished(&checker(), &LinkChecker::finished);
    Trigger(window(), "mnuCheckLinks");
    // Waits for the first mark rather than for a fixed time, so that there is one result to keep
    // when Escape comes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowMark(0) == StateMark(LinkState::Ok); }, 60000));
    EXPECT_TRUE(window().Label1().text().startsWith(QStringLiteral("Checking: ")));
    QTest::keyClick(&window().List1(1), Qt::Key_Escape);
    // Looked at without waiting: cancelling has to emit the signal before the key press returns.
    // Its argument is true for a cancelled check.
    ASSERT_EQ(finished.size(), 1);
    EXPECT_TRUE(finished.first().first().toBool());
    EXPECT_EQ(window().Label1().text(), QString());
    EXPECT_EQ(rowMark(0), StateMark(LinkState::Ok)); // what was found stays
    EXPECT_EQ(rowMark(1), QString());

    Trigger(window(), "mnuCheckLinks");
    EXPECT_TRUE(checker().isRunning());
    // The same item starts a check when none runs and cancels the one that does.
    Trigger(window(), "mnuCheckLinks");
    EXPECT_FALSE(checker().isRunning());
    EXPECT_EQ(finished.size(), 2);

    open({"/ok"});
    // The new document holds an address already found OK, yet it starts without results, since
    // these belong to the document that was open.
    EXPECT_TRUE(checker().results().isEmpty());
    EXPECT_EQ(rowMark(0), QString());
    EXPECT_EQ(rowToolTip(0), server.url(QStringLiteral("/ok")));
}

TEST_F(CheckLinks, DeadLinksShownAloneCountedAndRemovedAsOneUndoableStep)
{
    // The same dead address stands in two rows. The summary counts rows, so 404, 410 and 404 make
    // three dead.
    open({"/ok", "/status/404", "/moved", "/status/410", "/status/503", "/status/404"});
    checkAll();
    auto* line = window().findChild<StatusLine*>(QStringLiteral("CheckSummary"));
    ASSERT_NE(line, nullptr);
    // The whole summary; the status bar shows the longest form that fits.
    const auto summary = [line] { return line->forms().value(0); };
    EXPECT_EQ(summary(), QStringLiteral("1 OK · 3 dead · 1 moved · 1 uncertain · 0 unreachable"));

    Trigger(window(), "mnuShowDeadOnly");
    ASSERT_EQ(window().List1(1).model()->rowCount(), 3);
    // Dead are rows 1, 3 and 5 of the whole list, so the second row shown has to lead back to
    // entry 3. Actions on a filtered list depend on this index.
    EXPECT_EQ(
        window().List1(1).model()->index(1, 0).data(LinkTableModel::SourceIndexRole).toLongLong(),
        3);
    Trigger(window(), "mnuShowDeadOnly"); // off again from the same item
    EXPECT_EQ(window().List1(1).model()->rowCount(), 6);

    Trigger(window(), "mnuRemoveDead");
    EXPECT_EQ(messages.texts.back(), QStringLiteral("Removed 3 dead links."));
    EXPECT_EQ(titles(), (QStringList{"/ok", "/moved", "/status/503"}));
    // The URL list loses the same entries.
    EXPECT_EQ(window().List1(0).Items().toStringList(),
              (QStringList{server.url(QStringLiteral("/ok")), server.url(QStringLiteral("/moved")),
                           server.url(QStringLiteral("/status/503"))}));
    EXPECT_EQ(summary(), QStringLiteral("1 OK · 0 dead · 1 moved · 1 uncertain · 0 unreachable"));
    // A single undo brings back all three entries, and their verdicts count again without another
    // check.
    QTest::keyClick(&window().List1(1), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(titles().size(), 6);
    EXPECT_EQ(summary(), QStringLiteral("1 OK · 3 dead · 1 moved · 1 uncertain · 0 unreachable"));

    // The filter is left on here, so that the next open has to switch it off by itself; otherwise
    // the unchecked link would be hidden.
    Trigger(window(), "mnuShowDeadOnly");
    open({"/ok"}); // another document: no marks, no filter on them
    EXPECT_FALSE(act("mnuShowDeadOnly").isChecked());
    EXPECT_EQ(window().List1(1).model()->rowCount(), 1);
    EXPECT_FALSE(line->isVisible());
    // Nothing to act on until the new document has results.
    EXPECT_FALSE(act("mnuRemoveDead").isEnabled());
    EXPECT_FALSE(act("mnuShowDeadOnly").isEnabled());
    checkAll();
    EXPECT_TRUE(act("mnuRemoveDead").isEnabled());
    Trigger(window(), "mnuRemoveDead");
    // The item is enabled as soon as there are results, even if none is dead, so it has to answer
    // this case with a message.
    EXPECT_EQ(messages.texts.back(), QStringLiteral("No dead links."));
}

TEST_F(CheckLinks, ShowDeadLinksOnlyFollowsNewResults)
{
    open({"/ok", "/status/404", "/status/410"});
    checkAll();
    Trigger(window(), "mnuShowDeadOnly");
    ASSERT_EQ(window().List1(1).model()->rowCount(), 2);
    QSignalSpy finished(&checker(), &LinkChecker::finished);
    // Forgets the verdicts before asking again. With the filter still on, no row counts as dead at
    // this moment and the list is empty.
    Trigger(window(), "mnuCheckAllAgain");
    // The old verdicts went with the new check, and the list with them.
    EXPECT_EQ(window().List1(1).model()->rowCount(), 0);
    ASSERT_TRUE(finished.wait(60000));
    // The rows return as the new verdicts come in, without the filter being set again.
    EXPECT_EQ(window().List1(1).model()->rowCount(), 2);
    EXPECT_TRUE(act("mnuShowDeadOnly").isChecked());
}

TEST_F(CheckLinks, RemoveDeadLinksTakesOnlyTheShownDeadAndSaysWhatItKept)
{
    // Listening on a free port and closing it again gives an address that refuses connections,
    // which counts as unreachable and not as dead.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString refused = QStringLiteral("http://127.0.0.1:%1/x").arg(closed.serverPort());
    closed.close();
    open({"/status/404", "/status/410", refused, "/ok"});
    checkAll();
    Trigger(window(), "mnuFind");
    auto* find = window().findChild<QLineEdit*>(QStringLiteral("FindBar"));
    ASSERT_NE(find, nullptr);
    // Reads the rows that pass the filter, marks included, which is why the checks below look at
    // the end or a part of the text.
    auto shown = [this] {
        QStringList out;
        const QAbstractItemModel* model = window().List1(1).model();
        for (int row = 0; row < model->rowCount(); ++row)
            out << model->index(row, 0).data(Qt::DisplayRole).toString();
        return out;
    };
    // The "is:" form picks rows by verdict instead of by their text.
    find->setText(QStringLiteral("is:unreachable"));
    EXPECT_EQ(shown().size(), 1);
    EXPECT_TRUE(shown().value(0).contains(refused)) << shown().join(u' ').toStdString();
    find->setText(QStringLiteral("is:dead"));
    ASSERT_EQ(shown().size(), 2);
    EXPECT_TRUE(shown()[0].endsWith(QStringLiteral("/status/404")));
    EXPECT_TRUE(shown()[1].endsWith(QStringLiteral("/status/410")));
    find->setText(QStringLiteral("status/410")); // not a port number that holds 410
    ASSERT_EQ(window().List1(1).model()->rowCount(), 1);
    Trigger(window(), "mnuRemoveDead");
    // Only the 410 row was shown, so the 404 link stays although it is dead, and the hidden
    // unreachable link is not mentioned.
    EXPECT_EQ(messages.texts.back(), QStringLiteral("Removed 1 dead link."));
    find->clear();
    EXPECT_EQ(titles(), (QStringList{"/status/404", refused, "/ok"}));
    Trigger(window(), "mnuRemoveDead");
    // With the find cleared all rows are shown: the dead link goes, and the unreachable one is
    // kept and named in the message.
    EXPECT_EQ(messages.texts.back(),
              QStringLiteral("Removed 1 dead link. Kept 1 unreachable link."));
    EXPECT_EQ(titles(), (QStringList{refused, "/ok"}));
}

TEST_F(CheckLinks, EndOfCheckIsSaidAndUnreachableLinksAreAskedAgainAlone)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    // Kept as a number, because the same port is opened again later to let the refused link
    // answer.
    const quint16 port = closed.serverPort();
    const QString refused = QStringLiteral("http://127.0.0.1:%1/x").arg(port);
    closed.close();
    open({"/ok", "/status/404", "/moved", refused, "mailto:a@b.c"});
    checkAll();
    // The mailto link is among the five but in none of the counts, which add up to four.
    EXPECT_EQ(
        window().statusBar()->currentMessage(),
        QStringLiteral("Checked 5 links: 1 OK, 1 moved, 1 dead, 0 uncertain, 1 unreachable."));

    // The refused port now answers: only that link is asked again, as a GET.
    QTcpServer reopened;
    // Binds the port that refused before, so the address in the document is unchanged but now has
    // someone to answer.
    ASSERT_TRUE(reopened.listen(QHostAddress::LocalHost, port));
    QObject::connect(&reopened, &QTcpServer::newConnection, &reopened, [&reopened] {
        QTcpSocket* s = reopened.nextPendingConnection();
        // Replies as soon as any bytes arrive, without reading the request. A length of 0 tells
        // the client that the answer is complete.
        QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
            s->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
            s->disconnectFromHost();
        });
    });
    // If the count is the same afterwards, the links on the test's own server were not asked
    // again.
    const qsizetype before = server.requestCount();
    QAction& again = act("mnuCheckUnreachableAgain");
    EXPECT_EQ(again.text(), QStringLiteral("Check U&nreachable Links Again"));
    ASSERT_TRUE(again.isEnabled());
    QSignalSpy finished(&checker(), &LinkChecker::finished);
    Trigger(window(), "mnuCheckUnreachableAgain");
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_EQ(server.requestCount(), before);
    EXPECT_EQ(verdict(refused), LinkState::Ok)
        << qPrintable(checker().results().result(refused).reason);
    EXPECT_EQ(verdict(server.url(QStringLiteral("/status/404"))), LinkState::Dead);
    // The one link moves from unreachable to OK, 1 + 1 = 2, while the other verdicts are carried
    // over into the new sentence.
    EXPECT_EQ(
        window().statusBar()->currentMessage(),
        QStringLiteral("Checked 5 links: 2 OK, 1 moved, 1 dead, 0 uncertain, 0 unreachable."));
}

TEST_F(CheckLinks, ProxyThatCannotBeReachedIsSaidOnceAtTheEndAndInEachTooltip)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    // A proxy address on a port that has just been closed, so connections to it are refused.
    const QByteArray proxy = "http://127.0.0.1:" + QByteArray::number(closed.serverPort());
    closed.close(); // nothing listens there now
    // Covers both spellings, since a proxy set where the tests are run would otherwise change the
    // result.
    const char* const names[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                 "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};
    for (const char* name : names)
        qunsetenv(name);
    qputenv("http_proxy", proxy);
    qputenv("no_proxy", "127.0.0.1"); // the test's own server is asked directly
    open({"/ok", "http://plain.test/a", "http://plain.test/b"});
    // A failed ASSERT in checkAll ends just that helper, so the loop below still clears the
    // variables for later tests.
    checkAll();
    for (const char* name : names)
        qunsetenv(name);
    const QString message = window().statusBar()->currentMessage();
    EXPECT_EQ(message, QStringLiteral("Checked 3 links: 1 OK, 0 moved, 0 dead, 0 uncertain, "
                                      "2 unreachable (proxy not reachable)."));
    // Two links failed because of the proxy, but the closing sentence gives the reason once.
    EXPECT_EQ(message.count(QStringLiteral("proxy not reachable")), 1);
    for (const int row : {1, 2}) {
        EXPECT_EQ(rowMark(row), StateMark(LinkState::Unreachable)) << row;
        EXPECT_TRUE(rowToolTip(row).endsWith(QStringLiteral("proxy not reachable")))
            << qPrintable(rowToolTip(row));
    }
    // The link that went past the proxy must not carry its error.
    EXPECT_FALSE(rowToolTip(0).contains(QStringLiteral("proxy")));
}

TEST_F(CheckLinks, RemoveDeadLinksSaysHowManyDeadTheFindHides)
{
    open({"/status/404", "/status/410", "/ok"});
    checkAll();
    Trigger(window(), "mnuFind");
    auto* find = window().findChild<QLineEdit*>(QStringLiteral("FindBar"));
    ASSERT_NE(find, nullptr);
    // Hides both dead links, so the command has nothing shown to remove and has to say why instead
    // of claiming that there are none.
    find->setText(QStringLiteral("/ok"));
    Trigger(window(), "mnuRemoveDead");
    EXPECT_EQ(messages.texts.back(),
              QStringLiteral("No dead links shown. The find hides 2 dead links."));
    EXPECT_EQ(window().Links().count(), 3); // nothing removed
}

TEST_F(CheckLinks, EscapeClosesFindFirstAndCancelsTheCheckElsewhere)
{
    // The silent link keeps the check running while the keys are tried.
    open({"/ok", "/silent"});
    QApplication::setActiveWindow(&window()); // as for a user, whose keys go to this window
    Trigger(window(), "mnuCheckLinks");
    ASSERT_TRUE(checker().isRunning());
    Trigger(window(), "mnuFind");
    // Find has to take the focus when it opens, as this decides where the first Escape goes.
    ASSERT_EQ(QApplication::focusWidget(),
              window().findChild<QLineEdit*>(QStringLiteral("FindBar")));
    auto* find = window().findChild<QLineEdit*>(QStringLiteral("FindBar"));
    ASSERT_TRUE(find->isVisible());
    QTest::keyClick(find, Qt::Key_Escape);
    EXPECT_FALSE(find->isVisible());
    // The first Escape is used up by the find bar and must not reach the check; the second, in the
    // list, cancels it.
    EXPECT_TRUE(checker().isRunning());
    QTest::keyClick(&window().List1(1), Qt::Key_Escape);
    EXPECT_FALSE(checker().isRunning());
}

TEST_F(CheckLinks, DamagedResultStoreIsSetAsideWithAMessageAndTheCheckGoesOn)
{
    const QString path = storePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    // A file full of "x" is no SQLite database. It has to lie there before the check, which is
    // when the damage is noticed.
    WriteBytes(path, QByteArray(4096, 'x'));
    open({"/ok", "/status/404"});
    checkAll();
    ASSERT_FALSE(messages.texts.empty());
    EXPECT_TRUE(messages.texts.back().contains(QStringLiteral("set aside")))
        << messages.texts.back().toStdString();
    // Losing the old store must not cost the current check its verdicts.
    EXPECT_EQ(verdict(server.url(QStringLiteral("/ok"))), LinkState::Ok);
    EXPECT_EQ(verdict(server.url(QStringLiteral("/status/404"))), LinkState::Dead);
    // The fresh store took the results: a second Check Links asks only the dead link again.
    const qsizetype before = server.requestCount();
    checkAll();
    // A link found OK is answered from the store, so any request after that point can be for the
    // dead one only.
    for (const auto& r : server.requests().mid(before))
        EXPECT_EQ(r.path, "/status/404");
}

// Starts a check of one quick link and two the server answers only after the time-out, and
// returns once the quick link's result is in the store's open transaction.
class CheckLifetime : public CheckLinks
{
protected:
    void startSlowCheck()
    {
        open({"/ok", "/slow?1", "/slow?2"});
        // Reports single links, unlike finished, so the helper can return while the check is still
        // under way.
        QSignalSpy checked(&checker(), &LinkChecker::linkChecked);
        Trigger(window(), "mnuCheckLinks");
        ASSERT_TRUE(checker().isRunning());
        ASSERT_TRUE(checked.wait(60000));
        // The quick link has to come first: the slow ones take until the 800 ms time-out, which
        // leaves the test that long to act.
        ASSERT_EQ(checked.first().first().toString(), server.url(QStringLiteral("/ok")));
        ASSERT_TRUE(checker().hasStore());
        // The tests that follow are about an interrupted or failing check, so one that has already
        // ended would prove nothing.
        ASSERT_TRUE(checker().isRunning());
    }
};

TEST_F(CheckLifetime, ClosingTheWindowDuringACheckKeepsWhatWasCheckedAndNothingElse)
{
    startSlowCheck();
    const QString path = storePath();
    // Noted before closing, so that any message shown during the close raises the count.
    const std::size_t said = messages.texts.size();
    closeWindow();
    EXPECT_EQ(messages.texts.size(), said);

    // Opens the file anew, after the window has let go of it, to see what really reached the disk.
    ResultStore::Opened again = ResultStore::open(path);
    ASSERT_TRUE(again.store) << again.message.toStdString();
    const auto ok = again.store->find(server.url(QStringLiteral("/ok")));
    ASSERT_TRUE(ok.has_value());
    EXPECT_EQ(ok->result.state, LinkState::Ok);
    // The slow links had no verdict yet. They must be missing from the store, not recorded as
    // failed, so that a later check asks them.
    EXPECT_FALSE(again.store->find(server.url(QStringLiteral("/slow?1"))).has_value());
    EXPECT_FALSE(again.store->find(server.url(QStringLiteral("/slow?2"))).has_value());
}

// A store that cannot keep the last results when the window closes says nothing then: a
// message box in the middle of tearing the window down would run an event loop over half of it.
TEST_F(CheckLifetime, ClosingTheWindowWhenTheStoreFailsShowsNothing)
{
    startSlowCheck();
    const std::size_t said = messages.texts.size();
    {
        // The block holds the limit for the time of the close and no longer; the expectation after
        // it may need to write its output.
        const NoFileWrites full;
        closeWindow();
    }
    EXPECT_EQ(messages.texts.size(), said) << messages.texts.back().toStdString();
}

TEST_F(CheckLifetime, StoreFailingMidCheckIsSaidOnceAndTheCheckGoesOn)
{
    startSlowCheck();
    QSignalSpy finished(&checker(), &LinkChecker::finished);
    const std::size_t said = messages.texts.size();
    {
        // The limit falls while the quick link's result is still in an open transaction, and stays
        // until the check has ended, so the store's next write fails.
        const NoFileWrites full;
        ASSERT_TRUE(finished.wait(60000));
    }
    // One message for the whole check, although the results of the slow links could not be kept
    // either.
    ASSERT_EQ(messages.texts.size(), said + 1);
    // With the reason the disk gave, not what undoing the write said after it.
    EXPECT_TRUE(messages.texts.back().startsWith(QStringLiteral("Cannot write to")))
        << messages.texts.back().toStdString();
    EXPECT_FALSE(messages.texts.back().contains(QStringLiteral("rollback")))
        << messages.texts.back().toStdString();
    // The checker gives up the store but keeps the verdicts in memory, as the lines below show.
    EXPECT_FALSE(checker().hasStore());
    EXPECT_EQ(verdict(server.url(QStringLiteral("/ok"))), LinkState::Ok);
    // The time-out is a verdict of the check itself and is reached with or without a store.
    EXPECT_EQ(verdict(server.url(QStringLiteral("/slow?1"))), LinkState::Unreachable);
    // The failed store is not tried again in this session, nor said again.
    checkAll();
    // Still one message after a second full check, this time with writing allowed again.
    EXPECT_EQ(messages.texts.size(), said + 1);
    EXPECT_EQ(verdict(server.url(QStringLiteral("/ok"))), LinkState::Ok);
}

} // namespace
