/*
 * Exercises how unsaved removals outlive a killed program: a keeper writes a recovery file after
 * rows are removed, and the next opening of the same document offers to remove them again. A
 * ProgramRun stands for one process, and destroying it with removals unsaved plays the kill,
 * leaving the file for the next run. The runs of a test share the fixture's sandbox, document and
 * FakeMessages, which holds the answers to the restore question and records what was asked and
 * said. Writing is delayed and the question is queued, so tests wait for the keeper's signal or
 * run the event loop before they look.
 */
#include "fakeservices.h"
#include "session/documentsession.h"
#include "session/recoveryfile.h"
#include "testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <deque>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

using namespace corvana;
using namespace corvana::test;

namespace {

// One run of the program: a session and its keeper, over the sandbox's state folder.
struct ProgramRun
{
    explicit ProgramRun(FakeMessages& messages)
        : keeper(session, messages, RecoveryFolder()), spy(&keeper, &RecoveryKeeper::written)
    {
    }
    NoProgress none;
    // The order of these members matters: the keeper is built from the session and the spy from
    // the keeper. Destruction runs the other way, so the spy and the keeper go before the session.
    DocumentSession session;
    RecoveryKeeper keeper;
    QSignalSpy spy;
};

class Recovery : public ::testing::Test
{
protected:
    // Six links are the starting point of each test here; the row numbers 0 to 5 below refer to
    // them.
    void SetUp() override { PutFile(doc, LinksDocument(6)); }

    // Opens the document, or the file given by name, in a fresh run. The restore question is asked
    // inside this call, so its answer must be put into messages.restores beforehand.
    std::unique_ptr<ProgramRun> start(const QString& name = {})
    {
        auto run = std::make_unique<ProgramRun>(messages);
        const Outcome opened = run->session.openFile(name.isEmpty() ? doc : name, run->none, false);
        EXPECT_TRUE(opened.ok) << opened.error.toStdString();
        QCoreApplication::processEvents(); // the question after an opening comes queued
        return run;
    }
    // Removes rows as one step and waits until the keeper has written its file.
    void removeRows(ProgramRun& run, const std::vector<qsizetype>& rows)
    {
        // A failed assertion returns from this helper only; the calling test goes on.
        ASSERT_TRUE(run.session.table().removeTableRows(rows));
        waitWritten(run);
    }
    static void waitWritten(ProgramRun& run)
    {
        // wait() counts only a signal that arrives while it runs. Call this straight after the
        // change, with no event loop run in between, or a write already reported leaves it waiting
        // for the full 60 seconds.
        run.spy.clear();
        ASSERT_TRUE(run.spy.wait(60000)) << "no recovery file was written";
    }
    QStringList titles(ProgramRun& run)
    {
        return run.session.table().items(LinkTableModel::Titles).toStringList();
    }

    // box has to stay above doc, whose initializer calls it.
    Sandbox box;
    QString doc = box.path(QStringLiteral("docs/bookmarks.html"));
    FakeMessages messages;
};

TEST_F(Recovery, RemovalsAreWrittenPrivatelyWithinASecondAndMatchTheDocument)
{
    // With a mask of 022 a file created with 0666 comes out as 0644 and a folder created with 0777
    // as 0755. The 0600 and 0700 expected below can then not be owed to a strict umask in the
    // environment.
    const mode_t umask = ::umask(022);
    auto run = start();
    QElapsedTimer clock;
    clock.start();
    removeRows(*run, {1, 3});
    EXPECT_LT(clock.elapsed(), 1000);
    ::umask(umask);

    const QString path = run->keeper.path();
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_EQ(QFileInfo(path).absolutePath(), box.path(QStringLiteral("userstate/corvana")));
    EXPECT_EQ(ModeOf(path), 0600u);
    EXPECT_EQ(ModeOf(QFileInfo(path).absolutePath()), 0700u);

    const auto record = ParseRecovery(ReadBytes(path));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->document, QFileInfo(doc).canonicalFilePath());
    EXPECT_FALSE(record->browser);
    EXPECT_EQ(record->entries, 6);
    ASSERT_EQ(record->removed.size(), 2u);
    EXPECT_EQ(record->removed[0].source, 1);
    EXPECT_EQ(record->removed[1].source, 3);
    // The session has already lost these rows and the match still finds them, because source is an
    // index into the document's entries and not into the rows left in the table.
    const auto sources = MatchRecovery(*record, run->session);
    ASSERT_TRUE(sources);
    EXPECT_EQ(*sources, (std::vector<qsizetype>{1, 3}));
    EXPECT_EQ(RecoveryBytes(*record), ReadBytes(path)); // read back whole

    // A folder left open to others by an older run is closed again.
    ASSERT_EQ(::chmod(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), 0755), 0);
    // The folder's mode is put right when the keeper writes, so another removal is needed to see
    // it.
    removeRows(*run, {0});
    EXPECT_EQ(ModeOf(QFileInfo(path).absolutePath()), 0700u);
    EXPECT_EQ(ModeOf(path), 0600u);
}

TEST_F(Recovery, TheFileGoesWhenTheListIsSavedUndoneOrDiscarded)
{
    auto run = start();
    const std::vector<std::pair<const char*, std::function<void(ProgramRun&)>>> ends = {
        {"saved", [](ProgramRun& r) { r.session.markSaved(); }},
        {"undone", [](ProgramRun& r) { r.session.table().undoStack().undo(); }},
        {"discarded", [](ProgramRun& r) { r.keeper.discard(); }},
    };
    // The rounds share one session, and with the removal after the loop at most four rows go, so
    // six links are enough.
    for (const auto& [what, end] : ends) {
        removeRows(*run, {0});
        ASSERT_TRUE(QFile::exists(run->keeper.path())) << what;
        end(*run);
        // The file may already be gone when the action returns, and then no further signal need
        // come and a wait could time out. Otherwise the keeper deletes it later and reports that
        // through the same signal as a write.
        if (QFile::exists(run->keeper.path()))
            waitWritten(*run);
        EXPECT_FALSE(QFile::exists(run->keeper.path())) << what;
    }
    // Another document listed after a Discard: the first one's file goes with it.
    removeRows(*run, {0});
    const QString first = run->keeper.path();
    const QString other = box.path(QStringLiteral("other.html"));
    PutFile(other, LinksDocument(2));
    ASSERT_TRUE(run->session.openFile(other, run->none, false).ok);
    EXPECT_FALSE(QFile::exists(first));
    EXPECT_NE(run->keeper.path(), first);
    EXPECT_TRUE(messages.restoreQuestions.empty());
}

TEST_F(Recovery, NextStartOfTheSameDocumentRestoresAsOneStep)
{
    QStringList kept;
    {
        auto run = start();
        removeRows(*run, {1});
        // Rows count in the table as it stands. With entry 1 gone it holds 0, 2, 3, 4 and 5, so
        // rows 2 and 3 are entries 3 and 4; entries 0, 2 and 5 remain after three removals in two
        // steps.
        removeRows(*run, {2, 3});
        kept = titles(*run);
    } // killed: nothing removes the file
    messages.restores = {true};
    auto run = start();
    ASSERT_EQ(messages.restoreQuestions.size(), 1u);
    EXPECT_EQ(messages.restoreQuestions[0],
              QStringLiteral("Corvana was closed with 3 removals not saved. Restore them?"));
    EXPECT_EQ(titles(*run), kept);
    EXPECT_TRUE(run->session.isChanged());
    // The two steps of the first run come back as one, so a single undo brings all six rows back.
    EXPECT_EQ(run->session.table().undoStack().count(), 1);
    run->session.table().undoStack().undo();
    EXPECT_EQ(run->session.table().count(), 6);
    run->session.table().undoStack().redo();
    waitWritten(*run); // this run's list now, kept as before
    EXPECT_TRUE(QFile::exists(run->keeper.path()));

    // Discard at the next start: the list as the document has it, and the file gone.
    run.reset();
    messages.restores = {false};
    // The old run was reset beforehand because a plain assignment would build the new run while
    // the old keeper was still alive.
    run = start();
    EXPECT_EQ(messages.restoreQuestions.size(), 2u);
    EXPECT_EQ(run->session.table().count(), 6);
    EXPECT_FALSE(run->session.isChanged());
    EXPECT_FALSE(QFile::exists(run->keeper.path()));
    EXPECT_TRUE(messages.texts.empty());
}

TEST_F(Recovery, AChangedDocumentIsNeverPrunedByIt)
{
    struct Case
    {
        const char* what;
        QByteArray now;
    };
    QByteArray retitled = LinksDocument(6);
    retitled.replace("Link 2", "Other 2");
    // The count stays at six and s2.example is still in the document, but on the link that was
    // s4.example. Finding a removed address somewhere is not enough; the entry at the recorded
    // index has to match.
    QByteArray reordered = LinksDocument(6);
    reordered.replace("s2.example", "sX.example").replace("s4.example", "s2.example");
    const std::vector<Case> cases = {
        {"an entry more", LinksDocument(7)},
        {"an entry less", LinksDocument(5)},
        {"a removed entry's title", retitled},
        {"a removed entry's address", reordered},
    };
    for (const Case& c : cases) {
        {
            // The round before left its changed version on disk, so the original is put back
            // before the removal is recorded.
            PutFile(doc, LinksDocument(6));
            auto run = start();
            removeRows(*run, {2});
        }
        PutFile(doc, c.now);
        messages.texts.clear();
        auto run = start();
        EXPECT_TRUE(messages.restoreQuestions.empty()) << c.what;
        // Comparing with the scanned count works for each case, whether the document now has five,
        // six or seven entries.
        EXPECT_EQ(run->session.table().count(), run->session.table().scannedCount()) << c.what;
        EXPECT_FALSE(run->session.isChanged()) << c.what;
        ASSERT_EQ(messages.texts.size(), 1u) << c.what;
        EXPECT_TRUE(messages.texts[0].startsWith(
            QStringLiteral("Corvana was closed with 1 removal not saved, but \"")))
            << messages.texts[0].toStdString();
        EXPECT_TRUE(messages.texts[0].endsWith(
            QStringLiteral("\" has changed since, so they cannot be restored.")));
        EXPECT_FALSE(QFile::exists(run->keeper.path())) << c.what;
    }
}

TEST_F(Recovery, OnlyTheSameDocumentIsAsked)
{
    {
        auto run = start();
        removeRows(*run, {0});
    }
    const QString other = box.path(QStringLiteral("docs/other.html"));
    PutFile(other, LinksDocument(6)); // the same entries, another file
    auto run = start(other);
    EXPECT_TRUE(messages.restoreQuestions.empty());
    EXPECT_TRUE(messages.texts.empty());
    EXPECT_EQ(run->session.table().count(), 6);
    // The first document's file waits for it.
    run.reset();
    messages.restores = {true};
    // The record names its document by canonical path, so this roundabout spelling still leads to
    // the same recovery file.
    run = start(box.path(QStringLiteral("docs/../docs/bookmarks.html")));
    EXPECT_EQ(messages.restoreQuestions.size(), 1u);
    EXPECT_EQ(run->session.table().count(), 5);
}

TEST_F(Recovery, ABrowserStoreIsNamedByItsStoreAndItsFileGoesWithTheWriteBack)
{
    const QString store = box.path(QStringLiteral("profile/Default/Bookmarks"));
    // The store is copied into the sandbox because the write-back below changes it.
    PutFile(store, ReadBytes(Fixture(QStringLiteral("chromium/Bookmarks"))));
    QStringList kept;
    {
        auto run = start(store);
        ASSERT_NE(run->session.browserOrigin(), nullptr);
        removeRows(*run, {0, 5});
        kept = titles(*run);
        const auto record = ParseRecovery(ReadBytes(run->keeper.path()));
        ASSERT_TRUE(record);
        EXPECT_TRUE(record->browser);
        EXPECT_EQ(record->document, QFileInfo(store).canonicalFilePath());
    }
    messages.restores = {true};
    auto run = start(store);
    ASSERT_EQ(messages.restoreQuestions.size(), 1u);
    EXPECT_EQ(titles(*run), kept);
    const Outcome written = run->session.writeBack().outcome;
    ASSERT_TRUE(written.ok) << written.error.toStdString();
    // A write-back ends the need for recovery just as a save does, so the signal awaited here
    // reports the file's removal.
    waitWritten(*run);
    EXPECT_FALSE(QFile::exists(run->keeper.path()));
}

TEST_F(Recovery, UnreadableFileIsSaidAndSetAside)
{
    RecoveryRecord record;
    // The recovery file's path is worked out from the record. The document must be named as the
    // keeper names it, by canonical path, or the runs below would look elsewhere.
    record.document = QFileInfo(doc).canonicalFilePath();
    const QString path = RecoveryPath(RecoveryFolder(), record);
    const QByteArray good = RecoveryBytes({record.document, false, 6, {{1, 0}}});
    // The damaged variants are derived from these bytes, so they must parse to begin with;
    // otherwise a variant could be refused for a reason other than its own.
    ASSERT_TRUE(ParseRecovery(good));
    QByteArray late = good;
    // With six entries the valid indexes are 0 to 5, so 6 is the first one past the end.
    late.replace("[[1,", "[[6,");
    // Both indexes are in range here and only their falling order is wrong. The writer puts them
    // down as given; it is the parser that refuses them.
    QByteArray backwards = RecoveryBytes({record.document, false, 6, {{2, 0}, {1, 0}}});
    QByteArray shortPrint = good;
    // A fingerprint of 0 is written as sixteen zeros, and two digits are too few even though the
    // value would be the same.
    shortPrint.replace("\"0000000000000000\"", "\"00\"");
    QByteArray otherFormat = good;
    otherFormat.replace("corvana-recovery", "something-else");
    const std::vector<std::pair<const char*, QByteArray>> bad = {
        {"empty", ""},
        {"not JSON", "\x01\x02garbage"},
        {"cut short", good.left(good.size() / 2)},
        {"an index past the entries", late},
        {"indexes out of order", backwards},
        {"a short fingerprint", shortPrint},
        {"another format", otherFormat},
    };
    for (const auto& [what, bytes] : bad) {
        EXPECT_FALSE(ParseRecovery(bytes)) << what;
        PutFile(path, bytes);
        messages.texts.clear();
        auto run = start();
        ASSERT_EQ(messages.texts.size(), 1u) << what;
        EXPECT_TRUE(messages.texts[0].contains(QStringLiteral("cannot be read"))) << what;
        EXPECT_TRUE(messages.restoreQuestions.empty()) << what;
        EXPECT_EQ(run->session.table().count(), 6) << what;
        // With the bad file gone from this path, the next start has nothing to complain about
        // again.
        EXPECT_FALSE(QFile::exists(path)) << what;
    }
}

TEST(RestoreQuestion, GroupsTheCountAndSaysOneAsOne)
{
    EXPECT_EQ(RestoreQuestion(1471),
              QStringLiteral("Corvana was closed with 1,471 removals not saved. Restore them?"));
    EXPECT_EQ(RestoreQuestion(1),
              QStringLiteral("Corvana was closed with 1 removal not saved. Restore it?"));
}

} // namespace
