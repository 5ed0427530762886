/*
 * Drives a window through removals, a simulated crash and a restart, and checks what the recovery
 * file, the restore question and the closing question do at each point. The fixture opens a
 * generated document, removes rows and goes on once the keeper has reported a write, so a crash
 * staged afterwards has something to restore. Answers are scripted in messages and have to be
 * there before the step that asks. The closing test leaves the fixture aside and presses keys in
 * the real question box.
 */
#include "fakes.h"
#include "session/recoveryfile.h"
#include "ui/crashrecovery.h"
#include "widgets/qtservices.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace corvana;
using namespace corvana::test;

namespace {

class CrashRecoveryTest : public WindowTest
{
protected:
    // A failed ASSERT returns from this helper, not from the test that called it, so the test's
    // own checks still run afterwards.
    void openLinksDocument(int links)
    {
        start();
        path = openDocument(LinksDocument(links), QStringLiteral("bookmarks.html"));
        ASSERT_EQ(window().Links().count(), links);
    }
    // Removes the rows as one step, then runs the event loop until the keeper signals a write. Row
    // numbers refer to the list as it stands at the call, so a second call counts from the already
    // shortened list.
    void removeRows(const std::vector<qsizetype>& rows)
    {
        QSignalSpy written(&window().Recovery().Keeper(), &RecoveryKeeper::written);
        ASSERT_TRUE(window().Links().removeTableRows(rows));
        // wait() counts signals that arrive while it is running, so it relies on the write coming
        // after removeTableRows has returned.
        ASSERT_TRUE(written.wait(60000)) << "no recovery file was written";
        ASSERT_TRUE(QFile::exists(recoveryFile()));
    }
    // Asks the current window, so a test that needs the path after a restart takes a copy first.
    QString recoveryFile() { return window().Recovery().Keeper().path(); }
    // The window goes as in a crash (no close), and the program starts again; the question
    // comes once the start-up has listed the document.
    void crashAndRestart()
    {
        restart();
        QCoreApplication::processEvents();
    }

    QString path;
};

TEST_F(CrashRecoveryTest, NextStartAsksAndRestoresTheListAsOneUndoableStep)
{
    openLinksDocument(1500);
    std::vector<qsizetype> rows;
    for (qsizetype row = 10; row < 1480; ++row)
        rows.push_back(row);
    // Rows 10 to 1479 are 1,470 entries, which leaves 30; removing row 0 next leaves 29.
    removeRows(rows);
    removeRows({0}); // 1,471 removals in two steps
    const QStringList before = titles();
    const QString file = recoveryFile();

    // Scripted before the restart, because the question is asked during it.
    messages.restores = {true};
    crashAndRestart();
    ASSERT_EQ(messages.restoreQuestions.size(), 1u);
    EXPECT_EQ(messages.restoreQuestions[0],
              QStringLiteral("Corvana was closed with 1,471 removals not saved. Restore them?"));
    EXPECT_EQ(titles(), before);
    EXPECT_TRUE(window().isWindowModified());
    EXPECT_EQ(ShownTitle(window()), QStringLiteral("Corvana-") + path + u'*');
    // A single undo goes from 29 entries straight back to 1,500, although the removals were made
    // in two steps.
    Trigger(window(), "mnuUndo");
    EXPECT_EQ(window().Links().count(), 1500);
    EXPECT_FALSE(window().isWindowModified());
    Trigger(window(), "mnuRedo");
    EXPECT_EQ(titles(), before);

    // The restored list is this run's: it too survives a crash.
    QSignalSpy written(&window().Recovery().Keeper(), &RecoveryKeeper::written);
    // Nothing more is removed here, so the write has to come from the restored list itself.
    ASSERT_TRUE(written.wait(60000));
    messages.restores = {false};
    crashAndRestart();
    EXPECT_EQ(messages.restoreQuestions.size(), 2u);
    EXPECT_EQ(window().Links().count(), 1500);
    EXPECT_FALSE(window().isWindowModified());
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(messages.texts.empty());
}

TEST_F(CrashRecoveryTest, ExitAfterDiscardRemovesTheFileAndTheNextStartAsksNothing)
{
    openLinksDocument(5);
    removeRows({1});
    const QString file = recoveryFile();
    // Taken in order: Cancel answers the first exit, Discard the second.
    messages.choices = {SaveChoice::Cancel, SaveChoice::Discard};
    window().mnuExit_Click(); // cancelled: still open, the file kept
    EXPECT_TRUE(window().isVisible());
    EXPECT_TRUE(QFile::exists(file));
    window().mnuExit_Click();
    EXPECT_FALSE(window().isVisible());
    EXPECT_FALSE(QFile::exists(file));
    crashAndRestart(); // asking now would fail: no answer is scripted
    EXPECT_TRUE(messages.restoreQuestions.empty());
    EXPECT_EQ(window().Links().count(), 5);
}

TEST_F(CrashRecoveryTest, LogoutAsksAsExitDoesAndCancellingKeepsEverything)
{
    openLinksDocument(5);
    removeRows({1, 2});
    const QString file = recoveryFile();
    messages.choices = {SaveChoice::Cancel};
    EXPECT_FALSE(window().Recovery().MayEndSession());
    ASSERT_EQ(messages.questions.size(), 1u);
    EXPECT_EQ(messages.questions[0], QStringLiteral("2 links were removed and not saved. Save "
                                                    "the remaining links before closing?"));
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_EQ(window().Links().count(), 3);

    messages.choices = {SaveChoice::Discard};
    EXPECT_TRUE(window().Recovery().MayEndSession());
    // The file goes with the answer, while the window is still open.
    EXPECT_FALSE(QFile::exists(file));
    // The session manager then closes the window: answered already, not asked again.
    window().close();
    EXPECT_FALSE(window().isVisible());
    // One question for each MayEndSession call and none for close().
    EXPECT_EQ(messages.questions.size(), 2u);
}

TEST_F(CrashRecoveryTest, AChangeAfterTheLogoutsAnswerIsAskedAboutAgain)
{
    openLinksDocument(5);
    removeRows({1});
    // Discard answers the logout and Cancel the close that follows the new removal.
    messages.choices = {SaveChoice::Discard, SaveChoice::Cancel};
    EXPECT_TRUE(window().Recovery().MayEndSession());
    removeRows({0}); // the logout was cancelled elsewhere and the work went on
    window().close();
    EXPECT_TRUE(window().isVisible());
    EXPECT_EQ(messages.questions.size(), 2u);
    EXPECT_TRUE(QFile::exists(recoveryFile()));
}

// The real question box: its buttons, Restore the default, Esc for Discard.
TEST(RestoreQuestionBox, RestoreIsTheDefaultAndEscDiscards)
{
    QtMessageBoxes messages;
    struct Seen
    {
        QStringList buttons;
        QString defaultButton, text, title;
    };
    // AskToRestore blocks in an event loop of its own, so the timer has to be set beforehand and
    // fires once the box is up. Seen is captured by reference and must outlive the call.
    const auto answer = [](Seen& seen, int key) {
        QTimer::singleShot(0, [&seen, key] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            for (QAbstractButton* button : box->buttons())
                seen.buttons << button->text();
            // The order of the buttons depends on the platform's style, so they are compared
            // sorted.
            seen.buttons.sort();
            if (box->defaultButton())
                seen.defaultButton = box->defaultButton()->text();
            seen.text = box->text();
            seen.title = box->windowTitle();
            QTest::keyClick(box, static_cast<Qt::Key>(key));
        });
    };
    const QString question = RestoreQuestion(1471);
    Seen first;
    answer(first, Qt::Key_Escape);
    EXPECT_FALSE(messages.AskToRestore(question));
    EXPECT_EQ(first.buttons, (QStringList{QStringLiteral("&Discard"), QStringLiteral("&Restore")}));
    EXPECT_EQ(first.defaultButton, QStringLiteral("&Restore"));
    EXPECT_EQ(first.text, question);
    EXPECT_EQ(first.title, kAppTitle);
    // A fresh record, since the button texts are appended to whatever the list already holds.
    Seen second;
    answer(second, Qt::Key_Return);
    EXPECT_TRUE(messages.AskToRestore(question));
    EXPECT_EQ(second.defaultButton, QStringLiteral("&Restore"));
}

} // namespace
