// Reading a Firefox profile of 100,000 bookmarks (folders, tags, keywords) and writing the
// JSON backup of what is kept: the times, and the database's size.
//   bench_firefox_places [BOOKMARKS]
#include "browser/firefoxbackup.h"
#include "browser/firefoxstore.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

using namespace corvana::browser;

namespace {

// Builds a places.sqlite in a temporary directory, then times two steps: loading it into a tree of
// nodes, and turning that tree into backup JSON with a third of the bookmarks left out. Generate
// runs its SQL through Exec in one transaction, and main rebuilds the same guids to pick the nodes
// to drop. The drop set points into the tree of the last read, so that tree must stay untouched
// until the JSON is written. Both steps run three times on the steady clock and the shortest time
// counts.
double Ms(const std::chrono::steady_clock::time_point& t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Runs the statements in sql in order; SQLite stops at the first one that fails.
bool Exec(sqlite3* db, const QString& sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "%s\n", error);
        return false;
    }
    return true;
}

// Firefox's layout, as many rows as a big profile: 50 bookmarks a folder, every tenth one
// tagged, every hundredth with a keyword.
bool Generate(const QString& path, int bookmarks)
{
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    // 100,000 bookmarks give 2,000 folders, stored under ids 100 to 2,099, clear of the fixed ids
    // 1 to 7.
    const int folders = bookmarks / 50;
    const bool ok =
        Exec(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = OFF; BEGIN;"
                 "CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url LONGVARCHAR, "
                 "title LONGVARCHAR, guid TEXT);"
                 "CREATE TABLE moz_bookmarks (id INTEGER PRIMARY KEY, type INTEGER, fk INTEGER, "
                 "parent INTEGER, position INTEGER, title LONGVARCHAR, dateAdded INTEGER, "
                 "lastModified INTEGER, guid TEXT UNIQUE);"
                 "CREATE INDEX moz_bookmarks_itemindex ON moz_bookmarks (parent, position);"
                 "CREATE TABLE moz_keywords (id INTEGER PRIMARY KEY, keyword TEXT UNIQUE, "
                 "place_id INTEGER, post_data TEXT);"
                 "PRAGMA user_version = 86;"
                 "INSERT INTO moz_bookmarks (id, type, parent, position, title, guid) VALUES "
                 "(1, 2, 0, 0, '', 'root________'), (2, 2, 1, 0, 'menu', 'menu________'),"
                 "(3, 2, 1, 1, 'toolbar', 'toolbar_____'), (4, 2, 1, 2, 'tags', 'tags________'),"
                 "(5, 2, 1, 3, 'unfiled', 'unfiled_____'), (6, 2, 1, 4, 'mobile', 'mobile______'),"
                 "(7, 2, 4, 0, 'news', 'tagnews_____');") &&
        Exec(db, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n "
                                "WHERE i < LAST) INSERT INTO moz_bookmarks (id, type, parent, "
                                "position, title, dateAdded, lastModified, guid) SELECT 100 + i, "
                                "2, 2, i, 'Folder ' || i, 1600000000000000 + i, "
                                "1600000000000000 + i, printf('f%011d', i) FROM n")
                     .replace(QLatin1String("LAST"), QString::number(folders - 1))) &&
        Exec(db, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n "
                                "WHERE i < LAST) INSERT INTO moz_places (id, url, title) SELECT "
                                "1000000 + i, 'https://site' || (i % 997) || '.example/page/' || "
                                "i, 'Page ' || i FROM n")
                     .replace(QLatin1String("LAST"), QString::number(bookmarks - 1))) &&
        Exec(db,
             QStringLiteral("INSERT INTO moz_bookmarks (type, fk, parent, position, title, "
                            "dateAdded, lastModified, guid) SELECT 1, id, 100 + (id - "
                            "1000000) / 50, (id - 1000000) % 50, title, 1700000000000000 + "
                            "id, 1700000000000000 + id, printf('b%011d', id) FROM moz_places")) &&
        Exec(db, "INSERT INTO moz_bookmarks (type, fk, parent, position, guid) SELECT 1, id, 7, "
                 "id, printf('t%011d', id) FROM moz_places WHERE id % 10 = 0;"
                 "INSERT INTO moz_keywords (keyword, place_id) SELECT 'k' || id, id FROM "
                 "moz_places WHERE id % 100 = 0;"
                 "COMMIT;");
    // Closing the last connection moves the WAL's content into the database file, so the size main
    // prints covers the rows. After a failure it rolls the open transaction back.
    sqlite3_close(db);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Text that is not a number counts as 0 and is raised to 100, which keeps the LAST values in
    // Generate positive.
    const int bookmarks = argc > 1 ? std::max(100, std::atoi(argv[1])) : 100000;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("places.sqlite"));
    if (!Generate(path, bookmarks)) {
        return 1;
    }
    std::printf("bookmarks                 %d\n", bookmarks);
    std::printf("places.sqlite            %.1f MB\n", QFileInfo(path).size() / 1e6);

    double best = 1e300;
    // Kept outside the loop because the backup below works on the tree from the last run.
    PlacesRead read;
    for (int run = 0; run < 3; ++run) { // best of 3: the machine is shared
        const auto t0 = std::chrono::steady_clock::now();
        read = ReadFirefoxPlaces(dir.path());
        best = std::min(best, Ms(t0));
        if (!read.ok()) {
            std::fprintf(stderr, "%s\n", read.message.toUtf8().constData());
            return 1;
        }
    }
    std::printf("read (copy + query)       %.0f ms\n", best);

    // Every third bookmark, by its guid.
    QSet<QString> guids;
    // Must match the guid format in Generate: i = 3 gives b00001000003. Folder and tag rows start
    // with other letters, so they are not matched.
    for (int i = 0; i < bookmarks; i += 3) {
        guids.insert(QString::asprintf("b%011d", 1000000 + i));
    }
    // Holds addresses of nodes inside read.bookmarks; assigning to read after this point would
    // leave them dangling.
    NodeSet removed;
    // A std::function, since the lambda has to call itself by name to go down into the children.
    std::function<void(const std::vector<BrowserNode>&)> collect =
        [&](const std::vector<BrowserNode>& nodes) {
            for (const BrowserNode& node : nodes) {
                if (guids.contains(node.id)) {
                    removed.insert(&node);
                }
                collect(node.children);
            }
        };
    collect(read.bookmarks.roots);
    best = 1e300;
    QByteArray json;
    for (int run = 0; run < 3; ++run) {
        const auto t0 = std::chrono::steady_clock::now();
        json = FirefoxBackupJson(read.bookmarks, removed);
        best = std::min(best, Ms(t0));
    }
    std::printf("backup JSON, 2/3 kept     %.0f ms (%.1f MB)\n", best, json.size() / 1e6);
    return 0;
}
