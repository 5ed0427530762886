/*
 * Checks how a DocumentSession keeps track of one open link document: what counts as unsaved, how
 * the question before closing is worded, what opening another document does, and how a link's
 * address reaches the shortcut file. Tests load small documents through open or openFile, change
 * the table by row index and read the session back. The table's undo stack and the point set by
 * markSaved together decide the changed state, so the order of remove, save, undo and redo
 * matters. Links are opened through a container that only records the shortcut's bytes and returns
 * a chosen code.
 */
#include "session/documentsession.h"
#include "testsupport.h"

#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace corvana;

namespace {

// Link numbers start at 0, so right after opening a link's number equals its table row:
// Document(3) holds s0, s1 and s2. Document(0) gives a body without links.
QByteArray Document(int links)
{
    QByteArray html = "<html><body>\n";
    for (int i = 0; i < links; ++i)
        html += QStringLiteral("<a href=\"https://s%1.example/\">Link %1</a>\n").arg(i).toUtf8();
    return html + "</body></html>\n";
}

class Session : public ::testing::Test
{
protected:
    // A fatal failure here makes GoogleTest skip the test body, so the tests can rely on five
    // loaded links.
    void SetUp() override
    {
        ASSERT_TRUE(session.open(Document(5), QStringLiteral("/d/doc.html"),
                                 DocumentSession::Origin::File, none));
    }
    // Rows are positions in the table at the time of the call. A failed ASSERT returns from this
    // helper only; the calling test carries on.
    void remove(std::vector<qsizetype> rows) { ASSERT_TRUE(session.table().removeTableRows(rows)); }

    NoProgress none;
    DocumentSession session;
};

TEST_F(Session, ChangedFollowsWhetherTheListDiffersFromWhatWasLastSaved)
{
    // The spy starts after SetUp has opened the document, so signals from that opening are not
    // counted.
    QSignalSpy flips(&session, &DocumentSession::changedChanged);
    QUndoStack& history = session.table().undoStack();
    EXPECT_FALSE(session.isChanged());
    remove({1, 2});
    EXPECT_TRUE(session.isChanged());
    EXPECT_EQ(session.removedSinceSaved(), 2);
    history.undo(); // back to the document as opened
    EXPECT_FALSE(session.isChanged());
    history.redo();
    EXPECT_TRUE(session.isChanged());
    // Saving moves the point of comparison but keeps the history: the undo below still works, and
    // now leads away from the saved state instead of back to it.
    session.markSaved();
    EXPECT_FALSE(session.isChanged());
    EXPECT_EQ(session.removedSinceSaved(), 0);
    history.undo(); // the saved file lacks these two now
    EXPECT_TRUE(session.isChanged());
    EXPECT_EQ(session.removedSinceSaved(), 0);
    // Removed and restored links are counted separately against the last save. Two links came
    // back, which gives 0 removed and 2 restored, not a negative removed count.
    EXPECT_EQ(session.restoredSinceSaved(), 2);
    history.redo();
    EXPECT_FALSE(session.isChanged());
    // One flip for each of remove, undo, redo, save, undo and redo. The signal carries the new
    // state, starting with true, so even indexes hold true and odd ones false.
    ASSERT_EQ(flips.size(), 6);
    for (qsizetype i = 0; i < flips.size(); ++i)
        EXPECT_EQ(flips[i][0].toBool(), i % 2 == 0) << i;
}

TEST_F(Session, AnotherDocumentStartsUnchangedWithNoHistory)
{
    remove({0});
    ASSERT_TRUE(session.isChanged());
    // Opens over an unsaved removal. The history has to go with the old document, or an undo could
    // put one of its links into the new list.
    ASSERT_TRUE(
        session.open(Document(3), QStringLiteral("store"), DocumentSession::Origin::Other, none));
    EXPECT_FALSE(session.isChanged());
    EXPECT_FALSE(session.table().undoStack().canUndo());
    EXPECT_EQ(session.table().count(), 3);
    EXPECT_EQ(session.name(), QStringLiteral("store"));
    EXPECT_EQ(session.origin(), DocumentSession::Origin::Other);
}

TEST_F(Session, QuestionSaysHowManyWereRemoved)
{
    struct Case
    {
        std::vector<qsizetype> rows;
        bool undoAfterSave;
        const char* question;
    } cases[] = {
        {{0}, false, "1 link was removed and not saved. Save the remaining links before closing?"},
        {{0, 3, 4},
         false,
         "3 links were removed and not saved. Save the remaining links before closing?"},
        {{2},
         true,
         "1 removed link was put back and not saved. Save the remaining links before closing?"},
    };
    for (const Case& c : cases) {
        // Opening again for each case resets the counts, so earlier removals cannot add to the
        // number in the question.
        ASSERT_TRUE(
            session.open(Document(5), QStringLiteral("d"), DocumentSession::Origin::File, none));
        remove(c.rows);
        if (c.undoAfterSave) {
            // Saving without the link and then undoing leaves it in the list but not in the saved
            // state, so removing row 2 alone ends as 1 link put back.
            session.markSaved();
            session.table().undoStack().undo();
        }
        EXPECT_EQ(session.unsavedQuestion(QStringLiteral("closing")),
                  QString::fromUtf8(c.question));
    }
}

// Dropping empty folders alone changes what a save writes: the list is changed until it is
// saved or the step is undone, and the question says what.
TEST_F(Session, DroppedFoldersAloneMarkTheListChanged)
{
    // Two folders with nothing in them, dropped below as 0 and 1, and one link outside them. The
    // link stays, so only the folders can mark the list changed.
    const QByteArray folders = "<DL><p><DT><H3>Empty</H3><DL><p></DL><p>"
                               "<DT><H3>Also</H3><DL><p></DL><p>"
                               "<DT><A HREF=\"https://a.example/\">A</A></DL><p>";
    ASSERT_TRUE(session.open(folders, QStringLiteral("d"), DocumentSession::Origin::File, none));
    ASSERT_FALSE(session.isChanged());
    QSignalSpy flips(&session, &DocumentSession::changedChanged);
    ASSERT_TRUE(session.table().dropFolders({0, 1}, QStringLiteral("Remove Empty Folders")));
    EXPECT_TRUE(session.isChanged());
    EXPECT_EQ(session.unsavedQuestion(QStringLiteral("closing")),
              QStringLiteral("2 empty folders were removed and not saved. Save the remaining "
                             "links before closing?"));
    // Both folders were dropped as a single step, so one undo returns them and the spy sees two
    // flips in all.
    session.table().undoStack().undo();
    EXPECT_FALSE(session.isChanged());
    EXPECT_EQ(flips.size(), 2);

    session.table().undoStack().redo();
    session.markSaved();
    EXPECT_FALSE(session.isChanged());
    session.table().undoStack().undo();
    EXPECT_TRUE(session.isChanged());
    EXPECT_EQ(session.unsavedQuestion(QStringLiteral("closing")),
              QStringLiteral("2 removed folders were put back and not saved. Save the "
                             "remaining links before closing?"));
}

TEST(SessionCounts, ThousandsAreGrouped)
{
    // The locale is passed in, so the separators do not depend on the machine's settings.
    EXPECT_EQ(GroupedNumber(75808, QLocale(QLocale::English)), QStringLiteral("75,808"));
    EXPECT_EQ(GroupedNumber(999, QLocale(QLocale::English)), QStringLiteral("999"));
    EXPECT_EQ(GroupedNumber(1234567, QLocale(QLocale::English)), QStringLiteral("1,234,567"));
}

TEST(SessionOpenFile, FailureLeavesTheSessionAsItWas)
{
    test::Sandbox box;
    NoProgress none;
    DocumentSession session;
    const QString doc = box.path(QStringLiteral("doc.html"));
    test::WriteBytes(doc, Document(4));
    ASSERT_TRUE(session.openFile(doc, none, false).ok);
    EXPECT_FALSE(QFile::exists(doc + QStringLiteral(".backup"))); // start-up reload: no copy
    // Leaves 3 of 4 rows and an unsaved change, so a failed open that reset either would show.
    ASSERT_TRUE(session.table().removeTableRows({0}));

    const Outcome missing = session.openFile(box.path(QStringLiteral("none.html")), none, true);
    EXPECT_FALSE(missing.ok);
    EXPECT_FALSE(missing.error.isEmpty());
    EXPECT_EQ(session.name(), doc);
    EXPECT_EQ(session.table().count(), 3);
    EXPECT_TRUE(session.isChanged());

    const QString other = box.path(QStringLiteral("other.html"));
    test::WriteBytes(other, Document(2));
    // With the last argument true, a successful open also leaves a .backup beside the file,
    // holding the same bytes.
    ASSERT_TRUE(session.openFile(other, none, true).ok);
    EXPECT_EQ(test::ReadBytes(other + QStringLiteral(".backup")), Document(2));
    EXPECT_EQ(session.table().count(), 2);
    EXPECT_FALSE(session.isChanged());
}

// Opens one link of a document and tells what the shortcut file said.
struct OpenCase
{
    // Becomes the test's name suffix, so it must be unique and free of spaces and punctuation.
    const char* name;
    QByteArray html;
    const char* documentName;
    DocumentSession::Origin origin;
    QByteArray url; // in the shortcut file
};

class OpenLink : public ::testing::TestWithParam<OpenCase>
{
};

// Reads the shortcut file during CreateLink, so the bytes are kept even if the file is gone after
// the call. Setting error before the call chooses the code that openLink gets back.
class RecordingOpener final : public OleContainer
{
public:
    int error = 0;
    QByteArray opened;
    int CreateLink(const QString& file) override
    {
        opened = test::ReadBytes(file);
        return error;
    }
    int DoVerb() override { return 0; }
};

TEST_P(OpenLink, ShortcutHoldsTheAddressAsABrowserReadsIt)
{
    test::Sandbox box;
    NoProgress none;
    DocumentSession session;
    ASSERT_TRUE(session.open(GetParam().html, QString::fromUtf8(GetParam().documentName),
                             GetParam().origin, none));
    RecordingOpener opener;
    EXPECT_EQ(session.openLink(0, box.path(QStringLiteral("temper.url")), opener), QString());
    EXPECT_EQ(opener.opened, "[InternetShortcut]\r\nURL=" + GetParam().url + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpenLink,
    ::testing::Values(
        OpenCase{"AmpDecoded", "<a href=\"https://x.example/search?q=a&amp;hl=en\">s</a>",
                 "/d/a.html", DocumentSession::Origin::File, "https://x.example/search?q=a&hl=en"},
        OpenCase{"NumericDecoded", "<a href=\"https://x.example/?a=1&#38;b=2&#x26;c\">s</a>",
                 "/d/a.html", DocumentSession::Origin::File, "https://x.example/?a=1&b=2&c"},
        // Bytes that need no decoding go out exactly as the document has them.
        OpenCase{"Latin1KeptAsBytes",
                 "<meta charset=\"windows-1252\"><a href=\"https://x.example/caf\xe9\">s</a>",
                 "/d/a.html", DocumentSession::Origin::File, "https://x.example/caf\xe9"},
        OpenCase{"RelativeBesideFile", "<a href=\"sub/p.html?a=1&amp;b\">s</a>", "/d/a.html",
                 DocumentSession::Origin::File, "file:///d/sub/p.html?a=1&b"},
        OpenCase{"RelativeFromStoreUnresolved", "<a href=\"sub/p.html\">s</a>", "places",
                 DocumentSession::Origin::Other, "sub/p.html"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OpenLinkErrors, OpenerFailuresBecomeMessages)
{
    test::Sandbox box;
    NoProgress none;
    DocumentSession session;
    ASSERT_TRUE(session.open("<a href=\"https://a.example/\">a</a>", QStringLiteral("/d/a.html"),
                             DocumentSession::Origin::File, none));
    const struct
    {
        int error;
        const char* message;
    } cases[] = {
        {0, ""},
        {oleerror::kNoAssociatedApplication, "Unable To Find Associated Application"},
        {oleerror::kFileNotFound, "Unable To Find Associated Application - Check Settings"},
        {oleerror::kNoAddress, "The link has no address that can be opened."},
    };
    for (const auto& c : cases) {
        RecordingOpener opener;
        opener.error = c.error;
        EXPECT_EQ(session.openLink(0, box.path(QStringLiteral("t.url")), opener),
                  QString::fromUtf8(c.message));
    }
    RecordingOpener opener;
    // The parent folders do not exist, so writing the shortcut fails. The opener would report
    // success, and its empty record shows that no shortcut content reached it.
    const QString unwritable = box.path(QStringLiteral("missing/dir/t.url"));
    EXPECT_TRUE(session.openLink(0, unwritable, opener)
                    .startsWith(QStringLiteral("Unable to write the shortcut file")));
    EXPECT_TRUE(opener.opened.isEmpty());
}

TEST(SessionAddresses, CopiedAddressesAreDecodedInRowOrder)
{
    NoProgress none;
    DocumentSession session;
    ASSERT_TRUE(session.open("<a href=\"https://a.example/?x&amp;y\">a</a>"
                             "<a href=\"https://b.example/\">b</a>"
                             "<a href=\"https://c.example/&#x3f;\">c</a>",
                             QStringLiteral("d"), DocumentSession::Origin::File, none));
    EXPECT_EQ(session.addressesOf({0, 2}), (QStringList{QStringLiteral("https://a.example/?x&y"),
                                                        QStringLiteral("https://c.example/?")}));
    ASSERT_TRUE(session.table().removeTableRows({0}));
    // After the removal row 0 is the former row 1. Row 5 is past the end of the two remaining rows
    // and is skipped without an error.
    EXPECT_EQ(session.addressesOf({0, 5}), QStringList{QStringLiteral("https://b.example/")});
}

} // namespace
