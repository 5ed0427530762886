// Open and start-up under hostile conditions: little memory, a program folder that cannot
// be written, planted links.
#include "bookmarkgen.h"
#include "fakes.h"
#include "platform/profile.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace corvana;
using namespace corvana::test;

namespace {

// Helpers for opening a document through the scripted dialog, reading the settings and capping the
// address space. The cap applies to the whole process, so the tests set it within the function
// they hand to InChild and judge the outcome by the string that comes back.
class Safety : public WindowTest
{
protected:
    void open(const QString& path)
    {
        // The answer is queued first, because triggering the action brings up the dialog at once.
        dialog.choose(path);
        window().findChild<QAction*>(QStringLiteral("mnu_open"))->trigger();
    }
    QByteArray settingsBytes()
    {
        // A missing file gets a value of its own, so its appearing later shows up as a change.
        return QFile::exists(SettingsPath) ? ReadBytes(SettingsPath) : "<none>";
    }
    // Leaves this much address space beyond what the process holds now.
    static bool LimitMemory(double bytes)
    {
        // The cap is absolute, so it is the present size plus the allowance: a process holding 300
        // MB that is given 5 MB may grow to 305 MB.
        const auto total = static_cast<rlim_t>(static_cast<double>(VirtualMemoryBytes()) + bytes);
        // Just the soft limit is lowered. The hard one stays unlimited so that LiftMemoryLimit can
        // raise the soft one again. Where the hard limit is already finite, an unprivileged
        // process is refused and the result is false.
        const rlimit limit{total, RLIM_INFINITY};
        return ::setrlimit(RLIMIT_AS, &limit) == 0;
    }
    static void LiftMemoryLimit()
    {
        const rlimit limit{RLIM_INFINITY, RLIM_INFINITY};
        ::setrlimit(RLIMIT_AS, &limit);
    }
    static bool SaysNotEnoughMemory(const std::vector<QString>& texts)
    {
        // Exactly one message counts: a second one, or another wording, is reported as a failure.
        return texts.size() == 1 && texts.front().contains(QStringLiteral("not enough memory"));
    }
};

// Allowances as multiples of the big document's size in bytes, in rising order. For a document of
// 3,000,000 bytes, 1.4 leaves room for 4,200,000 more.
const std::vector<double> kShares = {0.2, 0.6, 1.0, 1.4, 1.8, 2.2, 3.0, 4.0, 6.0};

// Each limit in turn lets Open get a little further before memory runs out: whichever step
// fails, the message is shown and the window, settings and backup stay as they were.
TEST_F(Safety, OpenOutOfMemoryShowsTheMessageAndChangesNothing)
{
    const QString small = box.path(QStringLiteral("small.html"));
    const QString big = box.path(QStringLiteral("big.html"));
    WriteBytes(small, ReadBytes(Fixture(QStringLiteral("bookmarks.html"))));
    WriteBytes(big, bench::GenerateBookmarkExport(20000));
    const double size = static_cast<double>(QFileInfo(big).size());
    int shown = 0;
    int listed = 0;
    for (const double share : kShares) {
        const std::string report = InChild([&]() -> std::string {
            // The small document is opened without a limit first, so there is a list, a caption
            // and settings that a failed Open could damage.
            start();
            open(small);
            const QStringList before = titles();
            const QString caption = window().windowTitle();
            const QByteArray settings = settingsBytes();
            // Drops whatever the first Open may have said, so the count afterwards is about the
            // big document alone.
            messages.texts.clear();
            if (!LimitMemory(share * size))
                return "no limit";
            open(big);
            // Lifted before anything is checked, because reading the titles and files needs memory
            // too.
            LiftMemoryLimit();
            // Without a message the list has to be complete; a shortened list that nobody was told
            // about is a failure.
            if (messages.texts.empty())
                return titles().size() == 20000 ? "listed" : "listed only part";
            if (!SaysNotEnoughMemory(messages.texts))
                return "message: " + messages.texts.front().toStdString();
            if (titles() != before || window().windowTitle() != caption ||
                settingsBytes() != settings || QFile::exists(big + QStringLiteral(".backup")) ||
                !window().Label1().text().isEmpty() || window().ProgressBar1().Value() != 0)
                return "something changed";
            // Still working: the next Open lists the small document again.
            open(small);
            return titles() == before ? "message" : "not working afterwards";
        });
        EXPECT_TRUE(report == "message" || report == "listed") << share << ": " << report;
        shown += report == "message";
        listed += report == "listed";
    }
    // Guards against limits that miss the point: if they were all too generous no message would
    // come, and if all were too tight nothing would ever be listed.
    EXPECT_GE(shown, 2);
    EXPECT_GE(listed, 1);
}

TEST_F(Safety, StartUpOutOfMemoryShowsTheMessageAndAnEmptyWindow)
{
    const QString big = box.path(QStringLiteral("big.html"));
    WriteBytes(big, bench::GenerateBookmarkExport(20000));
    const double size = static_cast<double>(QFileInfo(big).size());
    // Makes the big document the remembered one, so that start-up itself tries to open it.
    ASSERT_TRUE(WriteProfileString(SettingsKey, SettingsKey, big, SettingsPath));
    const QByteArray settings = settingsBytes();
    int shown = 0;
    for (const double share : kShares) {
        const std::string report = InChild([&]() -> std::string {
            // The limit is set before start(), unlike in the Open test, since the reading happens
            // during start-up.
            if (!LimitMemory(share * size))
                return "no limit";
            start();
            LiftMemoryLimit();
            if (messages.texts.empty())
                return titles().size() == 20000 ? "listed" : "listed only part";
            if (!SaysNotEnoughMemory(messages.texts))
                return "message: " + messages.texts.front().toStdString();
            // After the failure the window names no document, in the caption or in the dialog's
            // file name.
            if (!titles().isEmpty() || window().windowTitle() != QStringLiteral("Corvana-") ||
                !window().CMD1().FileName.isEmpty())
                return "something changed";
            return "message";
        });
        EXPECT_TRUE(report == "message" || report == "listed") << share << ": " << report;
        shown += report == "message";
    }
    EXPECT_GE(shown, 2);
    // The remembered document outlasts the failed starts, so a later start with more memory can
    // still find it.
    EXPECT_EQ(settingsBytes(), settings);
}

// The settings file that an installation keeps in its read-only folder is still read at
// start-up; Open then writes the per-user one, which wins from then on.
TEST_F(Safety, ReadOnlyProgramFolderKeepsItsRememberedDocument)
{
    const QString program = box.path(QStringLiteral("program"));
    const QString first = box.path(QStringLiteral("first.html"));
    const QString second = box.path(QStringLiteral("second.html"));
    ASSERT_TRUE(QDir().mkpath(program));
    WriteBytes(first, "<a href=\"https://1.example/\">one</a>");
    WriteBytes(second, "<a href=\"https://2.example/\">two</a>");
    ASSERT_TRUE(WriteProfileString(SettingsKey, SettingsKey, first,
                                   program + QStringLiteral("/Corvana.ini")));
    ::chmod(QFile::encodeName(program).constData(), 0555);
    // Mode bits do not bind root, so ObeyFilePermissions comes before any file is read.
    // InitSettingsPath has to precede start(), which uses the path to find the remembered
    // document.
    const std::string report = InChild([&]() -> std::string {
        ObeyFilePermissions();
        InitSettingsPath(program);
        start();
        // The title "one" can come from the program folder's settings alone, since nothing has
        // been opened yet in this run.
        if (titles() != QStringList{QStringLiteral("one")})
            return "the program folder's settings were not read";
        open(second);
        // The program folder's file still names the first document, so listing the second shows
        // which settings file is preferred.
        restart();
        if (titles() != QStringList{QStringLiteral("two")})
            return "the per-user settings do not win";
        return {};
    });
    ::chmod(QFile::encodeName(program).constData(), 0755);
    // The folder is writable again by now, so a failure here does not leave it locked.
    EXPECT_EQ(report, "");
    EXPECT_EQ(ReadIni(box.path(QStringLiteral("userconfig/corvana/Corvana.ini")), SettingsKey,
                      SettingsKey),
              second);
}

// A backup name planted as a link to another file: Open replaces the link, never the file.
TEST_F(Safety, OpenNeverWritesThroughAPlantedBackupLink)
{
    start();
    const QString doc = box.path(QStringLiteral("doc.html"));
    const QString victim = box.path(QStringLiteral("victim.txt"));
    WriteBytes(doc, "<a href=\"u\">t</a>");
    WriteBytes(victim, "precious");
    // Without the link in place the checks below would prove nothing, so the test stops here if it
    // cannot be made.
    ASSERT_EQ(::symlink(QFile::encodeName(victim).constData(),
                        QFile::encodeName(doc + QStringLiteral(".backup")).constData()),
              0);
    ::chmod(QFile::encodeName(doc).constData(), 0600);
    open(doc);
    EXPECT_EQ(ReadBytes(victim), "precious");
    const QFileInfo backup(doc + QStringLiteral(".backup"));
    EXPECT_FALSE(backup.isSymLink());
    // The backup is a regular file of its own with the document's bytes, standing where the link
    // was.
    EXPECT_EQ(ReadBytes(backup.filePath()), ReadBytes(doc));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(backup.filePath()).constData(), &st), 0);
    // The mask drops the file type bits. A private document has to have an equally private backup,
    // not one with default permissions.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(titles(), QStringList{QStringLiteral("t")});
}

} // namespace
