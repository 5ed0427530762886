// Open, the start-up load and the save commands when memory runs out, each in a child process
// with a limited address space.
#include "bookmarkgen.h"
#include "fakes.h"
#include "platform/headroom.h"

#include <QFileInfo>
#include <QProcess>

using namespace corvana;
using namespace corvana::test;

namespace {

using OutOfMemory = WindowTest;

// Each limit in turn lets Open (or the start-up load) get a little further before memory
// runs out: whichever step fails, the message is shown, the window, settings and backup
// stay as they were, and the program goes on working. A document that is listed leaves room
// for what comes next: threads start and the window paints.
TEST_F(OutOfMemory, OpenShowsTheMessageAndChangesNothing)
{
#ifdef CORVANA_SANITIZED
    // The sanitizers reserve terabytes of shadow memory, so an address-space limit stops
    // their start-up, not our allocations; the plain build runs this.
    GTEST_SKIP() << "address-space limits do not work under the sanitizers";
#endif
    const QString listed = box.path(QStringLiteral("listed.html"));
    const QString big = box.path(QStringLiteral("big.html"));
    WriteBytes(listed, ReadBytes(Fixture(QStringLiteral("bookmarks.html"))));
    WriteBytes(big, test::GenerateBookmarkExport(20000));
    for (const char* way : {"open", "startup"}) {
        int shown = 0;
        int listedWhole = 0;
        // The last leaves the listing its room to work in besides.
        const double room = 1.25 * static_cast<double>(ListingHeadroom()) /
                            static_cast<double>(QFileInfo(big).size());
        for (const double share : {0.2, 0.6, 1.0, 1.4, 1.8, 2.2, 3.0, 4.0, 8.0, 8.0 + room}) {
            QProcess child;
            child.start(QStringLiteral(CORVANA_LOWMEMORY_CHILD),
                        {QLatin1String(way), QString::number(share), AppDir, listed, big,
                         QStringLiteral("20000")});
            ASSERT_TRUE(child.waitForFinished(60000));
            const QString report = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
            EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << way << " " << share;
            EXPECT_TRUE(report == QStringLiteral("message") || report == QStringLiteral("listed"))
                << way << " " << share << ": " << report.toStdString();
            shown += report == QStringLiteral("message");
            listedWhole += report == QStringLiteral("listed");
        }
        EXPECT_GE(shown, 2) << way;
        EXPECT_GE(listedWhole, 1) << way;
    }
}

// Whichever save command runs short of memory, and wherever: the message names the file,
// the old file stays whole, the list and the program go on as they were.
TEST_F(OutOfMemory, SavingShowsTheMessageAndKeepsTheOldFile)
{
#ifdef CORVANA_SANITIZED
    GTEST_SKIP() << "address-space limits do not work under the sanitizers";
#endif
    const QString big = box.path(QStringLiteral("big.html"));
    const QString target = box.path(QStringLiteral("saved.txt"));
    constexpr qsizetype kEntries = 100000;
    WriteBytes(big, test::GenerateBookmarkExport(kEntries));
    for (const char* command : {"mnuSaveSelectedLinks", "mnuSaveBookmarks", "mnuExport"}) {
        int shown = 0;
        int saved = 0;
        for (const double share : {0.0, 0.01, 0.03, 0.1, 0.3, 1.0, 4.0}) {
            QProcess child;
            child.start(QStringLiteral(CORVANA_LOWMEMORY_CHILD),
                        {QLatin1String(command), QString::number(share), AppDir, target, big,
                         QString::number(kEntries)});
            ASSERT_TRUE(child.waitForFinished(60000));
            const QString report = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
            EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << command << " " << share;
            EXPECT_TRUE(report == QStringLiteral("message") || report == QStringLiteral("saved"))
                << command << " " << share << ": " << report.toStdString();
            shown += report == QStringLiteral("message");
            saved += report == QStringLiteral("saved");
        }
        EXPECT_GE(shown, 1) << command;
        EXPECT_GE(saved, 1) << command;
    }
}

} // namespace
