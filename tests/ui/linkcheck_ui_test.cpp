#include "fakes.h"
#include "httptestserver.h"
#include "ui/linkcheckui.h"
#include "widgets/statusline.h"

#include <QAction>
#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>

using namespace corvana;
using namespace corvana::test;

namespace {

class CheckLinks : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        qputenv("CORVANA_CHECK_TIMEOUT_MS", "800");
        server.setSlowMs(5000);
        ASSERT_TRUE(server.listen());
        start();
    }
    void TearDown() override { qunsetenv("CORVANA_CHECK_TIMEOUT_MS"); }

    void open(const QStringList& paths)
    {
        QByteArray doc;
        for (const QString& p : paths) {
            const QString url = p.startsWith(QLatin1Char('/')) ? server.url(p) : p;
            doc += "<a href=\"" + url.toUtf8() + "\">" + p.toUtf8() + "</a>\n";
        }
        const QString path = box.path(QStringLiteral("doc%1.htm").arg(++m_docs));
        WriteBytes(path, doc);
        dialog.choose(path);
        window().mnu_open_Click();
    }
    QAction& act(const char* name) { return *window().findChild<QAction*>(QLatin1String(name)); }
    QAction& checkLinks() { return act("mnuCheckLinks"); }
    void checkAll()
    {
        QSignalSpy finished(&ui().checker(), &LinkChecker::finished);
        checkLinks().trigger();
        ASSERT_TRUE(finished.wait(10000));
    }
    LinkCheckUi& ui() { return window().LinkCheck(); }

    HttpTestServer server;

private:
    int m_docs = 0;
};

TEST_F(CheckLinks, MarksEachRowAndShowsProgressWhileTheWindowRuns)
{
    open({"/ok", "/status/404", "/moved", "/status/503", "mailto:a@b.c", "/ok"});
    QSignalSpy finished(&ui().checker(), &LinkChecker::finished);
    QStringList labels;
    QObject::connect(&ui().checker(), &LinkChecker::progress, &window(),
                     [&] { labels.append(window().Label1().text()); });
    checkLinks().trigger();
    ASSERT_TRUE(finished.wait(10000));

    EXPECT_TRUE(labels.contains(QStringLiteral("Checking: 100 %")))
        << labels.join('|').toStdString();
    EXPECT_EQ(window().Label1().text(), QString()); // at rest again
    EXPECT_EQ(window().ProgressBar1().value(), 0);
    const QString marks[] = {StateMark(LinkState::Ok),         StateMark(LinkState::Dead),
                             StateMark(LinkState::Moved),      StateMark(LinkState::Uncertain),
                             StateMark(LinkState::NotChecked), StateMark(LinkState::Ok)};
    for (int row = 0; row < 6; ++row)
        EXPECT_EQ(ui().rowMark(row), marks[row]) << row;
    EXPECT_EQ(ui().rowToolTip(1),
              server.url(QStringLiteral("/status/404")) + QStringLiteral("\nDead: 404 Not Found"));
    EXPECT_EQ(ui().rowToolTip(2), server.url(QStringLiteral("/moved")) +
                                      QStringLiteral("\nMoved to ") +
                                      server.url(QStringLiteral("/ok")));
    // Hovering shows the same text.
    ListBox& list = window().List1(1);
    const QPoint at = list.visualRect(list.model()->index(1, 0)).center();
    QHelpEvent hover(QEvent::ToolTip, at, list.viewport()->mapToGlobal(at));
    QApplication::sendEvent(list.viewport(), &hover);
    QTextDocument shown; // the tip is escaped markup, so that it shows as plain text
    shown.setHtml(QToolTip::text());
    EXPECT_EQ(shown.toPlainText(), ui().rowToolTip(1));
    // The titles themselves are untouched; the mark is only drawn.
    EXPECT_EQ(titles().at(0), QStringLiteral("/ok"));
}

TEST_F(CheckLinks, EscapeOrTheItemAgainCancelsAndAnotherDocumentClears)
{
    open({"/ok", "/silent", "/slow"});
    QSignalSpy finished(&ui().checker(), &LinkChecker::finished);
    checkLinks().trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui().rowMark(0) == StateMark(LinkState::Ok); }));
    EXPECT_TRUE(window().Label1().text().startsWith(QStringLiteral("Checking: ")));
    QTest::keyClick(&window().List1(1), Qt::Key_Escape);
    ASSERT_EQ(finished.size(), 1);
    EXPECT_TRUE(finished.first().first().toBool());
    EXPECT_EQ(window().Label1().text(), QString());
    EXPECT_EQ(ui().rowMark(0), StateMark(LinkState::Ok)); // what was found stays
    EXPECT_EQ(ui().rowMark(1), QString());

    checkLinks().trigger();
    EXPECT_TRUE(ui().checker().isRunning());
    checkLinks().trigger();
    EXPECT_FALSE(ui().checker().isRunning());
    EXPECT_EQ(finished.size(), 2);

    open({"/ok"});
    EXPECT_TRUE(ui().checker().results().isEmpty());
    EXPECT_EQ(ui().rowMark(0), QString());
    EXPECT_EQ(ui().rowToolTip(0), server.url(QStringLiteral("/ok")));
}

TEST_F(CheckLinks, DeadLinksShownAloneCountedAndRemovedAsOneUndoableStep)
{
    open({"/ok", "/status/404", "/moved", "/status/410", "/status/503", "/status/404"});
    checkAll();
    auto* line = window().findChild<StatusLine*>(QStringLiteral("CheckSummary"));
    ASSERT_NE(line, nullptr);
    // The whole summary; the status bar shows the longest form that fits.
    const auto summary = [line] { return line->forms().value(0); };
    EXPECT_EQ(summary(), QStringLiteral("1 OK · 3 dead · 1 moved · 1 uncertain"));

    act("mnuShowDeadOnly").trigger();
    ASSERT_EQ(window().List1(1).model()->rowCount(), 3);
    EXPECT_EQ(
        window().List1(1).model()->index(1, 0).data(LinkTableModel::SourceIndexRole).toLongLong(),
        3);
    act("mnuShowDeadOnly").trigger(); // off again from the same item
    EXPECT_EQ(window().List1(1).model()->rowCount(), 6);

    act("mnuRemoveDead").trigger();
    EXPECT_EQ(messages.texts.back(), QStringLiteral("Removed 3 dead links."));
    EXPECT_EQ(titles(), (QStringList{"/ok", "/moved", "/status/503"}));
    EXPECT_EQ(window().List1(0).ListCount(), 3); // both lists stay parallel
    EXPECT_EQ(summary(), QStringLiteral("1 OK · 0 dead · 1 moved · 1 uncertain"));
    QTest::keyClick(&window().List1(1), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(titles().size(), 6);
    EXPECT_EQ(summary(), QStringLiteral("1 OK · 3 dead · 1 moved · 1 uncertain"));

    act("mnuShowDeadOnly").trigger();
    open({"/ok"}); // another document: no marks, no filter on them
    EXPECT_FALSE(act("mnuShowDeadOnly").isChecked());
    EXPECT_EQ(window().List1(1).model()->rowCount(), 1);
    EXPECT_FALSE(line->isVisible());
    act("mnuRemoveDead").trigger();
    EXPECT_EQ(messages.texts.back(), QStringLiteral("No dead links."));
}

} // namespace
