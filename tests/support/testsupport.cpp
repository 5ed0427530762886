/*
 * Gives tests their files, child processes and bookmark databases. File and SQLite errors are
 * reported as GoogleTest failures, but an ASSERT returns only from the helper it stands in, so the
 * caller runs on unless it checks. A Sandbox points the XDG variables into its own temporary
 * directory and must therefore exist before code looks those folders up. Changes that should not
 * outlast a test, such as giving up capabilities, can be confined to a forked child that sends
 * back a string.
 */
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace corvana::test {

// An unreadable file returns the same empty array as an empty one; only the recorded failure tells
// them apart.
QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << path.toStdString();
        return {};
    }
    return f.readAll();
}

// An existing file is truncated first. The function returns void because the ASSERT macros leave
// with a plain return.
void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// A failure to make the parent folders shows up when the file is opened for writing.
void PutFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    WriteBytes(path, bytes);
}

// Looks at a symbolic link itself, not its target. The mask drops the file type and keeps the
// permission, set-id and sticky bits: 0100644 gives 0644. After a failed lstat the zeroed
// structure gives 0.
unsigned ModeOf(const QString& path)
{
    struct stat st
    {
    };
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode & 07777u;
}

QString Fixture(const QString& name)
{
    return QStringLiteral(CORVANA_FIXTURES) + u'/' + name;
}

// Changes to memory, environment or privileges, and crashes, stay in the child. So do GoogleTest
// failures recorded there, so body must put its findings into the string it returns.
std::string InChild(const std::function<std::string()>& body)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return "no pipe";
    const pid_t pid = ::fork();
    if (pid < 0)
        return "no fork";
    // The child leaves through _exit, which skips the exit handlers and does not flush stdio
    // buffers copied from the parent.
    if (pid == 0) {
        ::close(fds[0]);
        std::string report;
        try {
            report = body();
        } catch (const std::exception& e) {
            report = std::string("exception: ") + e.what();
        }
        // A pipe may accept only part of a long report, so the rest is offered again.
        for (std::size_t done = 0; done < report.size();) {
            const ssize_t n = ::write(fds[1], report.data() + done, report.size() - done);
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    // The parent's write end is closed by now, or read would never see the end. Reading comes
    // before waitpid because a child whose report overfills the pipe cannot exit until somebody
    // empties it.
    std::string report;
    char chunk[4096];
    for (ssize_t n; (n = ::read(fds[0], chunk, sizeof chunk)) > 0;)
        report.append(chunk, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // What was received before a crash is kept, with the way the child ended added after it.
    if (WIFSIGNALED(status))
        report += " (the child was ended by signal " + std::to_string(WTERMSIG(status)) + ")";
    else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        report += " (the child failed)";
    return report;
}

// Each link has a host of its own: 2 gives s0.example and s1.example, 0 a page without links.
QByteArray LinksDocument(int links)
{
    QByteArray html = "<html><body>\n";
    for (int i = 0; i < links; ++i)
        html += QStringLiteral("<a href=\"https://s%1.example/\">Link %1</a>\n").arg(i).toUtf8();
    return html + "</body></html>\n";
}

// A process with these capabilities, as root usually is, gets past file modes, so a test of an
// unreadable file would prove nothing. Only the calling thread's effective set is changed, and
// nothing is if the set cannot be read.
void ObeyFilePermissions()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0)
        return;
    // The sets are split into 32-bit words: CAP_FOWNER, number 3, is bit 3 of word 0.
    for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
        data[cap / 32].effective &= ~(1u << (cap % 32));
    ::syscall(SYS_capset, &header, data);
}

Sandbox::Sandbox()
{
    EXPECT_TRUE(m_dir.isValid());
    for (const char* folder : {"userdata", "userconfig", "usercache", "userstate"})
        QDir(m_dir.path()).mkpath(QLatin1String(folder));
    // These hold for the whole process, so a Sandbox made later takes over from an earlier one.
    qputenv("XDG_DATA_HOME", path(QStringLiteral("userdata")).toUtf8());
    qputenv("XDG_CONFIG_HOME", path(QStringLiteral("userconfig")).toUtf8());
    qputenv("XDG_CACHE_HOME", path(QStringLiteral("usercache")).toUtf8());
    qputenv("XDG_STATE_HOME", path(QStringLiteral("userstate")).toUtf8());
}

QString Sandbox::path(const QString& name) const
{
    return name.isEmpty() ? m_dir.path() : m_dir.path() + u'/' + name;
}

// The guid column is UNIQUE, so inserted bookmarks need different ones; syncStatus may be left out
// because it has a default.
const char* const kPlacesTables =
    "CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url LONGVARCHAR, title LONGVARCHAR, "
    "guid TEXT);"
    "CREATE TABLE moz_bookmarks (id INTEGER PRIMARY KEY, type INTEGER, fk INTEGER, "
    "parent INTEGER, position INTEGER, title LONGVARCHAR, keyword_id INTEGER, "
    "folder_type TEXT, dateAdded INTEGER, lastModified INTEGER, guid TEXT UNIQUE, "
    "syncStatus INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE moz_keywords (id INTEGER PRIMARY KEY AUTOINCREMENT, keyword TEXT "
    "UNIQUE, place_id INTEGER, post_data TEXT);";

// Opening creates a missing file. Execution stops at the first failing statement, and those
// already committed stay.
void ExecSql(const QString& path, const QByteArray& sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, &error), SQLITE_OK) << error;
    sqlite3_free(error);
    sqlite3_close(db);
}

// The path must not hold these tables yet, since CREATE TABLE fails on an existing one. Root 1
// holds folders 2 to 6; the menu has Ay and the folder Work with Bee in it, the toolbar has Cee
// and unfiled has Dee. The fk of a link is its moz_places id, so Ay, with 100, points to
// a.example.
void MakePlaces(const QString& path, int schema)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    const QString sql =
        QLatin1String(kPlacesTables) +
        QStringLiteral(
            "PRAGMA user_version = %1;"
            "INSERT INTO moz_bookmarks (id, type, parent, position, title, guid, dateAdded, "
            "lastModified) VALUES (1, 2, 0, 0, '', 'root________', 1, 1),"
            "(2, 2, 1, 0, 'menu', 'menu________', 1, 1),(3, 2, 1, 1, 'toolbar', 'toolbar_____', "
            "1, 1),(4, 2, 1, 2, 'tags', 'tags________', 1, 1),(5, 2, 1, 3, 'unfiled', "
            "'unfiled_____', 1, 1),(6, 2, 1, 4, 'mobile', 'mobile______', 1, 1);"
            "INSERT INTO moz_places (id, url, title) VALUES (100, 'https://a.example/', 'A'),"
            "(101, 'https://b.example/', 'B'), (102, 'https://c.example/', 'C'),"
            "(103, 'https://d.example/', 'D');"
            "INSERT INTO moz_bookmarks (id, type, fk, parent, position, title, guid, dateAdded, "
            "lastModified) VALUES (10, 1, 100, 2, 0, 'Ay', 'guidA_______', 5, 6),"
            "(11, 2, NULL, 2, 1, 'Work', 'guidWork____', 5, 6),"
            "(12, 1, 101, 11, 0, 'Bee', 'guidB_______', 5, 6),"
            "(13, 1, 102, 3, 0, 'Cee', 'guidC_______', 5, 6),"
            "(14, 1, 103, 5, 0, 'Dee', 'guidD_______', 5, 6);")
            .arg(schema);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error), SQLITE_OK)
        << error;
    sqlite3_free(error);
    sqlite3_close(db);
}

} // namespace corvana::test
