// Counts as the locale groups them, and a status bar that is never cut.
#include "fakes.h"
#include "widgets/findbar.h"
#include "widgets/statusline.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>

using namespace corvana;
using namespace corvana::test;

namespace {

// n entries: URL "https://e<i>.example/", title "T<i>", or "hit<i>" for the first hits.
QByteArray Document(int n, int hits = 0)
{
    // No address contains "hit", so a find for it matches the titles of the first hits entries and
    // nothing else. Using an index twice gives a second link to the same address.
    QByteArray doc;
    doc.reserve(n * 40);
    for (int i = 0; i < n; ++i) {
        const QByteArray number = QByteArray::number(i);
        doc += "<a href=\"https://e" + number + ".example/\">" + (i < hits ? "hit" : "T") + number +
               "</a>\n";
    }
    return doc;
}

class StatusBar : public WindowTest
{
protected:
    QAction* action(const char* name) { return window().findChild<QAction*>(QLatin1String(name)); }
};

TEST_F(StatusBar, CountsInMessagesAndMenusUseTheLocalesGrouping)
{
    start();
    // 1,800 entries, then 1,200 copies of the first ones.
    QByteArray doc = Document(1800);
    // These repeat indexes 0 to 1199, so 3,000 links come in and 1,800 different addresses are
    // left once the copies go.
    for (int i = 0; i < 1200; ++i)
        doc += "<a href=\"https://e" + QByteArray::number(i) + ".example/\">T" +
               QByteArray::number(i) + "</a>\n";
    openDocument(doc);
    EXPECT_EQ(window().LinkCount().text(), QStringLiteral("3,000 links"));

    // Queued before the command runs, since the question is put and answered inside Trigger.
    messages.duplicateReplies.push_back({{}, DuplicateAnswer::Remove});
    Trigger(window(), "mnuRemoveDuplicates");
    // back() on an empty list is undefined, so the test has to end here if no question was asked.
    ASSERT_FALSE(messages.duplicateTexts.empty());
    EXPECT_EQ(messages.duplicateTexts.back(),
              QStringLiteral("Removes 1,200 copies of 1,200 addresses"));
    EXPECT_EQ(window().statusBar()->currentMessage(),
              QStringLiteral("Removed 1,200 duplicate links."));
    EXPECT_EQ(action("mnuUndo")->text(), QStringLiteral("&Undo Remove Duplicate Links"));

    ListBox& list = window().List1(1);
    // 3,000 less the 1,200 copies leaves 1,800, the number the next undo step has to name.
    list.selectAll();
    QTest::keyClick(&list, Qt::Key_Delete);
    EXPECT_EQ(action("mnuUndo")->text(), QStringLiteral("&Undo Remove 1,800 Links"));
    Trigger(window(), "mnuUndo");
    EXPECT_EQ(action("mnuRedo")->text(), QStringLiteral("&Redo Remove 1,800 Links"));
}

TEST_F(StatusBar, StatusBarFitsTheDesignedWindowAndExplainsInItsTooltip)
{
    start();
    // Taken before the load, as the long count text must not raise the window's width.
    const QSize designed = window().size();
    openDocument(Document(100000, 8441));
    Trigger(window(), "mnuFind");
    QTest::keyClicks(&window().FindField(), QStringLiteral("hit"));
    ASSERT_EQ(window().Links().shownCount(), 8441);
    // A wider label would reach the window through posted layout events, so these have to run
    // before the sizes are compared.
    QCoreApplication::processEvents();
    ASSERT_EQ(window().size(), designed); // the status bar did not push the window wider

    StatusLine& count = window().LinkCount();
    EXPECT_EQ(count.text(), QStringLiteral("8,441 of 100,000 shown"));
    EXPECT_GE(count.width(), count.fontMetrics().horizontalAdvance(count.text()));
    EXPECT_LE(count.geometry().right(), window().statusBar()->width());
    EXPECT_TRUE(count.isVisibleTo(&window()));
    EXPECT_TRUE(count.toolTip().contains(QStringLiteral("Save Links saves all 100,000.")))
        << count.toolTip().toStdString();

    // Escape in the find field drops the filter, and the count returns to its plain form.
    QTest::keyClick(&window().FindField(), Qt::Key_Escape);
    EXPECT_EQ(count.text(), QStringLiteral("100,000 links"));
}

TEST_F(StatusBar, StatusLineShowsTheLongestFormThatFits)
{
    StatusLine line;
    const QStringList forms = {QStringLiteral("4,180 OK \u00b7 512 dead \u00b7 96 moved"),
                               QStringLiteral("512 dead \u00b7 96 moved"),
                               QStringLiteral("512 dead")};
    // Forms run from longest to shortest: the first gives the preferred width, the last the
    // minimum.
    line.setForms(forms, QStringLiteral("the whole story"));
    line.show(); // a hidden widget learns of its new size only when shown
    const QFontMetrics metrics = line.fontMetrics();
    EXPECT_EQ(line.minimumSizeHint().width(), metrics.horizontalAdvance(forms[2]));
    EXPECT_EQ(line.sizeHint().width(), metrics.horizontalAdvance(forms[0]));
    EXPECT_EQ(line.toolTip(), QStringLiteral("the whole story"));
    // At exactly the width of form i that form shows; one pixel less falls to the next. The last
    // has no shorter one: at i = 2, min(3, 2) gives 2, so it stays although it no longer fits.
    for (int i = 0; i < forms.size(); ++i) {
        line.resize(metrics.horizontalAdvance(forms[i]), 20);
        EXPECT_EQ(line.text(), forms[i]) << i;
        line.resize(metrics.horizontalAdvance(forms[i]) - 1, 20);
        EXPECT_EQ(line.text(), forms[std::min<int>(i + 1, forms.size() - 1)]) << i;
    }
    // Without an explanation the form itself becomes the tooltip, and the earlier explanation is
    // dropped.
    line.setForms({QStringLiteral("one")});
    EXPECT_EQ(line.toolTip(), QStringLiteral("one"));
}

} // namespace
