// Files on the disk as they are: a program folder that cannot be written, a planted link, a
// folder shared read-only, and what the program writes kept private.
#include "browser/firefoxbackup.h"
#include "browser/firefoxstore.h"
#include "browser/profilefinder.h"
#include "fakes.h"
#include "inifile/profile.h"
#include "linkcheck/resultstore.h"
#include "session/documentsession.h"
#include "widgets/windowmemory.h"

#include <QAction>
#include <QFileInfo>
#include <sys/stat.h>
#include <unistd.h>

using namespace corvana;
using namespace corvana::test;

namespace {

class FileSafety : public WindowTest
{
protected:
    void open(const QString& path)
    {
        dialog.choose(path);
        Trigger(window(), "mnu_open");
    }
};

// The settings file that an installation keeps in its read-only folder is still read at
// start-up; Open then writes the per-user one, which wins from then on.
TEST_F(FileSafety, ReadOnlyProgramFolderKeepsItsRememberedDocument)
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
    const std::string report = InChild([&]() -> std::string {
        ObeyFilePermissions();
        InitSettingsPath(program);
        start();
        if (titles() != QStringList{QStringLiteral("one")})
            return "the program folder's settings were not read";
        open(second);
        restart();
        if (titles() != QStringList{QStringLiteral("two")})
            return "the per-user settings do not win";
        return {};
    });
    ::chmod(QFile::encodeName(program).constData(), 0755);
    EXPECT_EQ(report, "");
    EXPECT_EQ(ReadIni(box.path(QStringLiteral("userconfig/corvana/Corvana.ini")), SettingsKey,
                      SettingsKey),
              second);
}

// A backup name planted as a link to another file: Open replaces the link, never the file.
TEST_F(FileSafety, OpenNeverWritesThroughAPlantedBackupLink)
{
    start();
    const QString doc = box.path(QStringLiteral("doc.html"));
    const QString victim = box.path(QStringLiteral("victim.txt"));
    WriteBytes(doc, "<a href=\"u\">t</a>");
    WriteBytes(victim, "precious");
    ASSERT_EQ(::symlink(QFile::encodeName(victim).constData(),
                        QFile::encodeName(doc + QStringLiteral(".backup")).constData()),
              0);
    ::chmod(QFile::encodeName(doc).constData(), 0600);
    open(doc);
    EXPECT_EQ(ReadBytes(victim), "precious");
    const QFileInfo backup(doc + QStringLiteral(".backup"));
    EXPECT_FALSE(backup.isSymLink());
    EXPECT_EQ(ReadBytes(backup.filePath()), ReadBytes(doc));
    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(backup.filePath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(titles(), QStringList{QStringLiteral("t")});
}

// In a folder the user cannot write but whose backup can be written (a shared folder), Open
// brings the backup up to date instead of leaving an old one to be trusted.
TEST_F(FileSafety, OpenInAReadOnlyFolderLeavesNoStaleBackup)
{
    const QString shared = box.path(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkpath(shared));
    const QString doc = shared + QStringLiteral("/doc.html");
    WriteBytes(doc, "<a href=\"u\">new</a>");
    WriteBytes(doc + QStringLiteral(".backup"), "<a href=\"u\">an old version</a>");
    ::chmod(QFile::encodeName(doc + QStringLiteral(".backup")).constData(), 0666);
    ::chmod(QFile::encodeName(shared).constData(), 0555);
    const std::string report = InChild([&]() -> std::string {
        ObeyFilePermissions();
        start();
        open(doc);
        return titles() == QStringList{QStringLiteral("new")} ? "" : "not listed";
    });
    ::chmod(QFile::encodeName(shared).constData(), 0755);
    EXPECT_EQ(report, "");
    EXPECT_EQ(ReadBytes(doc + QStringLiteral(".backup")), ReadBytes(doc));
}

// Restores the umask a test changed.
class UmaskFor
{
public:
    explicit UmaskFor(mode_t mask) : m_old(::umask(mask)) {}
    ~UmaskFor() { ::umask(m_old); }

private:
    mode_t m_old;
};

// What the program keeps of the user's bookmarks, results and settings is as private as the
// browser's own store, however open the umask: files 0600, the folders it makes 0700.
TEST(PrivateFiles, AreTheUsersAloneWhateverTheUmask)
{
    Sandbox box;
    const UmaskFor open(022);
    const QString home = box.path(QStringLiteral("home"));
    PutFile(home + QStringLiteral("/.config/chromium/Local State"),
            R"({"profile":{"info_cache":{"Default":{"name":"Person 1"}}}})");
    PutFile(home + QStringLiteral("/.config/chromium/Default/Bookmarks"),
            ReadBytes(Fixture(QStringLiteral("chromium/Bookmarks"))));
    const auto profile = browser::FindProfile(home, QStringLiteral("chromium:Default"));
    ASSERT_TRUE(profile.has_value());
    DocumentSession session;
    NoProgress none;
    ASSERT_TRUE(session.openProfile(*profile, none).ok);
    const QString backups = box.path(QStringLiteral("userdata/corvana/backups"));
    const QStringList made = QDir(backups).entryList(QDir::Files);
    ASSERT_EQ(made.size(), 1);
    const QString json = box.path(QStringLiteral("firefox-pruned.json"));
    ASSERT_TRUE(browser::WriteFirefoxBackup(session.browserOrigin()->set, {}, json).ok);

    const QString store = box.path(QStringLiteral("usercache/corvana/linkcheck.sqlite"));
    {
        ResultStore::Opened opened = ResultStore::open(store);
        ASSERT_TRUE(opened.store) << opened.message.toStdString();
        ASSERT_TRUE(
            opened.store->put(QStringLiteral("http://a/"), {LinkState::Ok, 200, {}, {}}, 1));
        ASSERT_TRUE(opened.store->commit());
        EXPECT_EQ(ModeOf(store + QStringLiteral("-wal")), 0600u);
    }
    const QString window = box.path(QStringLiteral("userconfig/corvana/window.ini"));
    const WindowMemory memory{{{10, 20}, {300, 400}}, true};
    ASSERT_TRUE(WriteWindowMemory(window, memory));
    EXPECT_EQ(ReadWindowMemory(window), memory);
    const QString program = box.path(QStringLiteral("program"));
    ASSERT_TRUE(QDir().mkpath(program));
    InitSettingsPath(program);
    ASSERT_EQ(RememberDocument(QStringLiteral("/docs/private.html")), QString());

    for (const QString& file : {backups + u'/' + made.first(), json, store, window,
                                program + QStringLiteral("/Corvana.ini")})
        EXPECT_EQ(ModeOf(file), 0600u) << file.toStdString();
    for (const char* folder : {"userdata/corvana", "userdata/corvana/backups", "usercache/corvana",
                               "userconfig/corvana"})
        EXPECT_EQ(ModeOf(box.path(QLatin1String(folder))), 0700u) << folder;
}

} // namespace
