/*
 * Checks the reading of Firefox's bookmark database and the writing of its JSON backup. The tests
 * build real SQLite files in temporary folders, read them back and compare the resulting tree with
 * a text dump, or the error with the one expected. Damaged, foreign and locked files are made by
 * altering the same sample database. A rule tested throughout is that reading leaves the folder as
 * it was, so bytes and file names are compared before and after. The backup tests take a tree and
 * a set of nodes to drop, and parse the JSON that comes out.
 */
#include "browser/firefoxbackup.h"
#include "browser/firefoxstore.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>

using namespace corvana::browser;
using corvana::test::ReadBytes;
using corvana::test::WriteBytes;

namespace {

// Goes on into the children of a matching node too, so a folder and something inside it can both
// be picked. Ids that match nothing are passed over silently.
void CollectWithIds(const std::vector<BrowserNode>& nodes, const QStringList& ids, NodeSet& out)
{
    for (const BrowserNode& node : nodes) {
        if (ids.contains(node.id)) {
            // The set holds addresses of nodes inside the tree, so the tree must outlive it and
            // its child vectors must not grow or be copied in the meantime.
            out.insert(&node);
        }
        CollectWithIds(node.children, ids, out);
    }
}

// The nodes of the set whose ids are given.
NodeSet NodesWithIds(const BrowserBookmarks& set, const QStringList& ids)
{
    NodeSet nodes;
    CollectWithIds(set.roots, ids, nodes);
    return nodes;
}

// A places database as Firefox lays it out, cut down to what bookmarks use.
class Places
{
public:
    // Creates the file if it isn't there. With withRoots false the tables exist but hold no rows,
    // which is the store the NoRoots case needs.
    explicit Places(const QString& path, bool withRoots = true)
    {
        sqlite3_open(QFile::encodeName(path).constData(), &m_db);
        // Skips waiting for the disk; a throwaway file need not survive a crash.
        Exec("PRAGMA synchronous = OFF;");
        Exec(corvana::test::kPlacesTables);
        // The reader accepts this version; the NewerSchema case raises it to 4000 to be refused.
        Exec("PRAGMA user_version = 78;");
        if (withRoots) {
            // Other rows hang from these ids: 2 is the menu, 3 the toolbar, 4 the tags, 5 unfiled
            // and 6 mobile. The dates differ from root to root, so a mix-up shows in the dump.
            Exec("INSERT INTO moz_bookmarks (id, type, parent, position, title, guid, dateAdded, "
                 "lastModified) VALUES "
                 "(1, 2, 0, 0, '', 'root________', 1, 1),"
                 "(2, 2, 1, 0, 'menu', 'menu________', 10, 20),"
                 "(3, 2, 1, 1, 'toolbar', 'toolbar_____', 11, 21),"
                 "(4, 2, 1, 2, 'tags', 'tags________', 12, 22),"
                 "(5, 2, 1, 3, 'unfiled', 'unfiled_____', 13, 23),"
                 "(6, 2, 1, 4, 'mobile', 'mobile______', 14, 24);");
        }
    }
    // The connection lasts as long as the object. Tests that need a closed file end its scope
    // first; those about a running Firefox keep it alive while reading.
    ~Places() { sqlite3_close(m_db); }
    // A copy would share the handle and close it twice.
    Places(const Places&) = delete;
    Places& operator=(const Places&) = delete;

    // Runs a string of several statements in turn, stopping at the first that fails. ASSERT_EQ
    // leaves just this function, which therefore has to return void; the calling test runs on with
    // the failure recorded.
    void Exec(const char* sql)
    {
        char* error = nullptr;
        ASSERT_EQ(sqlite3_exec(m_db, sql, nullptr, nullptr, &error), SQLITE_OK) << error;
    }
    void Exec(const QString& sql) { Exec(sql.toUtf8().constData()); }

    // Bookmarks, folders and separators under the roots, tags and a keyword: rows entered
    // out of order, so that only the positions give Firefox's order.
    void AddSample()
    {
        // Type 1 is a bookmark, 2 a folder and 3 a separator. Row 30 comes before its parent 21,
        // and the separator, entered later, has the lower position and so reads first. Tags are
        // folders under 4 whose entries point at a place: 100 is in both zeta and alpha, so both
        // bookmarks of that address carry both tags.
        Exec("INSERT INTO moz_places (id, url, title) VALUES "
             "(100, 'https://a.example/', 'A'), (101, 'https://b.example/x?y=1&z', 'B'),"
             "(102, 'https://c.example/', 'C'), (103, 'place:sort=8', 'Q');"
             "INSERT INTO moz_keywords (keyword, place_id) VALUES ('bee', 101);"
             "INSERT INTO moz_bookmarks (id, type, fk, parent, position, title, guid, dateAdded, "
             "lastModified) VALUES "
             "(30, 1, 102, 21, 1, 'Deep C', 'guidDeepC___', 1700000000000005, 1700000000000006),"
             "(20, 2, NULL, 2, 2, 'Work', 'guidWork____', 1600000000000001, 1600000000000002),"
             "(12, 1, 101, 2, 1, 'Bee & co', 'guidB_______', 1500000000000003, 1500000000000004),"
             "(11, 1, 100, 2, 0, 'Ay', 'guidA_______', 1400000000000001, 1400000000000002),"
             "(21, 2, NULL, 20, 0, 'Inner', 'guidInner___', 1, 2),"
             "(31, 3, NULL, 21, 0, NULL, 'guidSep_____', 3, 4),"
             "(40, 1, 100, 3, 0, 'Ay on bar', 'guidBarA____', 5, 6),"
             "(41, 1, 103, 5, 0, 'Query', 'guidQuery___', 7, 8),"
             "(50, 2, NULL, 4, 0, 'zeta', 'guidTagZ____', 9, 9),"
             "(51, 2, NULL, 4, 1, 'alpha', 'guidTagA____', 9, 9),"
             "(52, 1, 100, 50, 0, NULL, 'guidT1______', 9, 9),"
             "(53, 1, 100, 51, 0, NULL, 'guidT2______', 9, 9),"
             "(54, 1, 102, 51, 1, NULL, 'guidT3______', 9, 9);");
    }

    // The handle stays owned by this object; callers must not close it.
    sqlite3* db() const { return m_db; }

private:
    sqlite3* m_db = nullptr;
};

// The tree as one line per node, indented by depth, to compare whole trees at once.
void Dump(const BrowserNode& node, int depth, QStringList& out)
{
    // Indexed by the value of NodeKind, so the order here must follow that enum.
    static const char* kinds[] = {"folder", "bookmark", "separator"};
    // The first call fills %1 to %5 in one go, and each later one takes the lowest markers left,
    // up to %10 for the root. Text put in early is scanned again by the later calls, so sample
    // titles must not hold things like "%1".
    out << QStringLiteral("%1%2 %3 \"%4\" %5 %6/%7 [%8] %9 root=%10")
               .arg(QString(depth * 2, QLatin1Char(' ')), kinds[int(node.kind)], node.id,
                    node.title, node.url)
               .arg(node.added)
               .arg(node.modified)
               .arg(node.tags.join(QLatin1Char(',')), node.keyword)
               .arg(int(node.root));
    for (const BrowserNode& child : node.children) {
        Dump(child, depth + 1, out);
    }
}

QStringList Dump(const BrowserBookmarks& set)
{
    QStringList out;
    for (const BrowserNode& root : set.roots) {
        Dump(root, 0, out);
    }
    return out;
}

// AddSample as Dump prints it, parents before children. An empty address or keyword leaves two
// spaces in a row. The tags root has no line of its own, as its content shows in the brackets,
// sorted by name: alpha comes first though zeta has the lower position. Root is 0 for nodes that
// are not roots.
const QStringList kSampleTree = {
    "folder menu________ \"menu\"  10/20 []  root=1",
    "  bookmark guidA_______ \"Ay\" https://a.example/ 1400000000000001/1400000000000002 "
    "[alpha,zeta]  root=0",
    "  bookmark guidB_______ \"Bee & co\" https://b.example/x?y=1&z "
    "1500000000000003/1500000000000004 [] bee root=0",
    "  folder guidWork____ \"Work\"  1600000000000001/1600000000000002 []  root=0",
    "    folder guidInner___ \"Inner\"  1/2 []  root=0",
    "      separator guidSep_____ \"\"  3/4 []  root=0",
    "      bookmark guidDeepC___ \"Deep C\" https://c.example/ 1700000000000005/1700000000000006 "
    "[alpha]  root=0",
    "folder toolbar_____ \"toolbar\"  11/21 []  root=2",
    "  bookmark guidBarA____ \"Ay on bar\" https://a.example/ 5/6 [alpha,zeta]  root=0",
    "folder unfiled_____ \"unfiled\"  13/23 []  root=3",
    "  bookmark guidQuery___ \"Query\" place:sort=8 7/8 []  root=0",
    "folder mobile______ \"mobile\"  14/24 []  root=4",
};

} // namespace

TEST(FirefoxPlaces, ReadsEveryNodeInFirefoxsOrderWithTagsAndKeywords)
{
    QTemporaryDir dir;
    {
        Places places(dir.filePath("places.sqlite"));
        places.AddSample();
    }
    // Taken after the inner scope has closed the database, so that the fixture's own writes can't
    // count as a change by the reader.
    const QByteArray before = ReadBytes(dir.filePath("places.sqlite"));
    // The reader takes either the profile folder or the database file, and must give the same tree
    // for both.
    for (const QString& path : {dir.path(), dir.filePath("places.sqlite")}) {
        const PlacesRead read = ReadFirefoxPlaces(path);
        ASSERT_TRUE(read.ok()) << read.message.toStdString();
        EXPECT_EQ(read.bookmarks.family, Family::Firefox);
        EXPECT_EQ(Dump(read.bookmarks), kSampleTree);
    }
    EXPECT_EQ(ReadBytes(dir.filePath("places.sqlite")), before);
    // Also catches journal, log or shared-memory files left beside the database.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"places.sqlite"});
}

// Parent links now run from 2 to 71 to 70 and back to 2, so nothing leads from the root to the
// menu and that ring drops out. The root sits under the toolbar as well, so 1, 3, 1 is a ring that
// can be reached, and a walk that kept following children would not end.
TEST(FirefoxPlaces, StrayAndLoopingRowsAreLeftOutWithoutHanging)
{
    QTemporaryDir dir;
    {
        Places places(dir.filePath("places.sqlite"));
        // Two folders that hold each other, hanging from nothing, and one child listed under
        // a folder that holds its own parent.
        places.Exec("INSERT INTO moz_places (id, url) VALUES (100, 'https://a.example/');"
                    "INSERT INTO moz_bookmarks (id, type, fk, parent, position, title, guid) "
                    "VALUES (60, 2, NULL, 61, 0, 'x', 'guidLoopX___'),"
                    "(61, 2, NULL, 60, 0, 'y', 'guidLoopY___'),"
                    "(62, 1, 100, 99, 0, 'orphan', 'guidOrphan__'),"
                    "(70, 2, NULL, 2, 0, 'self', 'guidSelf____'),"
                    "(71, 2, NULL, 70, 0, 'child', 'guidChild___');"
                    "UPDATE moz_bookmarks SET parent = 71 WHERE id = 2;"
                    "UPDATE moz_bookmarks SET parent = 3 WHERE id = 1;");
        // The menu now hangs from its own grandchild, and the root from the toolbar.
    }
    const PlacesRead read = ReadFirefoxPlaces(dir.path());
    ASSERT_TRUE(read.ok()) << read.message.toStdString();
    QStringList ids;
    // The toolbar must come out empty although row 1 names it as parent.
    for (const BrowserNode& root : read.bookmarks.roots) {
        ids << root.id;
        EXPECT_TRUE(root.children.empty()) << root.id.toStdString() << " holds what it should not";
    }
    EXPECT_EQ(ids, (QStringList{"toolbar_____", "unfiled_____", "mobile______"}));
}

namespace {

struct BadStore
{
    const char* name;
    PlacesError error;
    // Makes the store in dir and returns the path to read.
    std::function<QString(const QString& dir)> make;
};

// The change runs on the filled database while it is still open. Places closes it on return, so a
// caller can then rewrite the file's bytes.
QString MakePlaces(const QString& dir, const std::function<void(Places&)>& change)
{
    const QString path = dir + "/places.sqlite";
    Places places(path);
    places.AddSample();
    change(places);
    return path;
}

// Overwrites the first page of the bookmarks table with noise.
QString CorruptBookmarksTable(const QString& dir)
{
    int page = 0;
    const QString path = MakePlaces(dir, [&](Places& p) {
        // One transaction for the 400 rows; otherwise each insert would commit by itself, which is
        // slow.
        p.Exec("BEGIN");
        // With 60-character titles the rows take well over 24,000 bytes, so the table spreads over
        // several pages. The number is padded to eight digits, which makes guids of twelve
        // characters such as "bulk00000007".
        for (int i = 0; i < 400; ++i) {
            p.Exec(QStringLiteral("INSERT INTO moz_bookmarks (type, fk, parent, position, title, "
                                  "guid) VALUES (1, 100, 5, %1, '%2', 'bulk%3')")
                       .arg(i + 1)
                       .arg(QString(60, QLatin1Char('t')))
                       .arg(i, 8, 10, QLatin1Char('0')));
        }
        p.Exec("COMMIT");
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(p.db(), "SELECT rootpage FROM sqlite_master WHERE name='moz_bookmarks'",
                           -1, &s, nullptr);
        sqlite3_step(s);
        page = sqlite3_column_int(s, 0);
        // SQLite won't close a connection that still has an open statement, and Places closes it
        // right after this lambda.
        sqlite3_finalize(s);
    });
    QByteArray bytes = ReadBytes(path);
    // SQLite counts pages from 1, so page 3 starts at byte 8192. This relies on the default page
    // size of 4096.
    const qsizetype at = qsizetype(page - 1) * 4096;
    for (qsizetype i = at; i < at + 4096 && i < bytes.size(); ++i) {
        // At the start of a page the low six bits of i are 0, so its first byte becomes 0xA5,
        // which is no b-tree page type. The file header lies on page 1 and stays whole, so the
        // damage shows only when the table is read.
        bytes[i] = char(0xA5 ^ (i & 0x3f));
    }
    WriteBytes(path, bytes);
    return path;
}

// Each entry gives a store, its maker and the error it must lead to. The first two make nothing at
// all and differ in whether the path names the file or its folder.
const BadStore kBadStores[] = {
    {"MissingFile", PlacesError::Missing, [](const QString& d) { return d + "/places.sqlite"; }},
    {"ProfileWithoutDatabase", PlacesError::Missing, [](const QString& d) { return d; }},
    {"NotADatabase", PlacesError::Damaged,
     [](const QString& d) {
         // Not even the SQLite header is there, yet under this name the file counts as damaged
         // rather than as some other database.
         WriteBytes(d + "/places.sqlite", QByteArray(8192, 'x'));
         return d + "/places.sqlite";
     }},
    {"TruncatedAfterTheHeader", PlacesError::Damaged,
     [](const QString& d) {
         const QString path = MakePlaces(d, [](Places&) {});
         // SQLite's file header is 100 bytes long, so it survives complete while the rest of the
         // first page is gone.
         WriteBytes(path, ReadBytes(path).left(100));
         return path;
     }},
    {"CorruptBookmarksTable", PlacesError::Damaged, CorruptBookmarksTable},
    {"FoldersNestedTooDeep", PlacesError::Damaged,
     [](const QString& d) {
         return MakePlaces(d, [](Places& p) {
             // Makes a chain of 5000 folders with ids 1001 to 6000. The first hangs from the menu,
             // id 2, and each other from the id before it: i = 2 gives id 1002 with parent 1001.
             // The reader must answer with an error instead of running out of stack.
             p.Exec("INSERT INTO moz_bookmarks (id, type, parent, position, title, guid) "
                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                    "WHERE i < 5000) SELECT 1000 + i, 2, CASE i WHEN 1 THEN 2 ELSE 999 + i END, "
                    "0, 'f', printf('deep%08d', i) FROM n");
         });
     }},
    {"OtherDatabase", PlacesError::NotPlaces,
     [](const QString& d) {
         sqlite3* db = nullptr;
         sqlite3_open(QFile::encodeName(d + "/places.sqlite").constData(), &db);
         // A sound database without bookmark tables, as opposed to the next case, where the table
         // is there but lacks a column the reader needs.
         sqlite3_exec(db, "CREATE TABLE cookies (name TEXT)", nullptr, nullptr, nullptr);
         sqlite3_close(db);
         return d + "/places.sqlite";
     }},
    {"BookmarksWithoutGuids", PlacesError::UnknownSchema,
     [](const QString& d) {
         return MakePlaces(
             d, [](Places& p) { p.Exec("ALTER TABLE moz_bookmarks RENAME guid TO uid"); });
     }},
    {"NoRoots", PlacesError::UnknownSchema,
     [](const QString& d) {
         Places places(d + "/places.sqlite", false);
         return d + "/places.sqlite";
     }},
    {"NewerSchema", PlacesError::NewerSchema,
     [](const QString& d) {
         return MakePlaces(d, [](Places& p) { p.Exec("PRAGMA user_version = 4000"); });
     }},
    {"WriteUnderWay", PlacesError::Locked,
     [](const QString& d) {
         const QString path = MakePlaces(d, [](Places&) {});
         // A journal file beside the database is enough to report it as locked, though no
         // connection holds it here.
         WriteBytes(path + "-journal", QByteArray(512, '\xd9'));
         return path;
     }},
};

class BadPlaces : public testing::TestWithParam<BadStore>
{
};

} // namespace

TEST_P(BadPlaces, SaysWhichFileAndWhyAndTouchesNothing)
{
    QTemporaryDir top;
    // A folder name that looks like a message's placeholders must show as it is.
    QDir(top.path()).mkdir("p%1 %3");
    // The six X's are replaced by random characters. This folder lies inside top and is declared
    // after it, so it is removed first.
    QTemporaryDir dir(top.filePath("p%1 %3/XXXXXX"));
    const QString path = GetParam().make(dir.path());
    // Taken after the store is made, so files that belong to the case, such as the journal, are
    // part of it. Comparing by name and content finds added, lost and altered files alike.
    QHash<QString, QByteArray> before;
    for (const QString& name : QDir(dir.path()).entryList(QDir::Files)) {
        before.insert(name, ReadBytes(dir.filePath(name)));
    }
    const PlacesRead read = ReadFirefoxPlaces(path);
    EXPECT_EQ(read.error, GetParam().error) << read.message.toStdString();
    // A store that fails partway, such as the one with a corrupt table, must not hand over the
    // nodes read until then.
    EXPECT_TRUE(read.bookmarks.roots.empty());
    // For a missing store the message names the path that was asked for, which may be the folder;
    // otherwise it names the database file.
    const QString shown = QDir::toNativeSeparators(
        GetParam().error == PlacesError::Missing ? path : dir.filePath("places.sqlite"));
    EXPECT_TRUE(read.message.contains(shown)) << read.message.toStdString();
    QHash<QString, QByteArray> after;
    for (const QString& name : QDir(dir.path()).entryList(QDir::Files)) {
        after.insert(name, ReadBytes(dir.filePath(name)));
    }
    EXPECT_EQ(after, before);
}

INSTANTIATE_TEST_SUITE_P(Cases, BadPlaces, testing::ValuesIn(kBadStores),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FirefoxPlaces, AFileThatMayNotBeReadSaysSo)
{
    QTemporaryDir dir;
    const QString path = MakePlaces(dir.path(), [](Places&) {});
    // Leaves the owner the right to write but not to read. Root would get past that, which is why
    // the read below runs in a child that first calls ObeyFilePermissions.
    QFile::setPermissions(path, QFile::WriteOwner);
    const std::string report = corvana::test::InChild([&] {
        corvana::test::ObeyFilePermissions();
        const PlacesRead read = ReadFirefoxPlaces(dir.path());
        // The outcome is handed back as text, with an empty string for success, and is checked
        // outside the lambda.
        if (read.error != PlacesError::Unreadable ||
            !read.message.contains(QStringLiteral("Permission denied"))) {
            return "got: " + read.message.toStdString();
        }
        return std::string();
    });
    EXPECT_EQ(report, "");
}

TEST(FirefoxPlaces, ReadsWhatARunningFirefoxHoldsLockedInItsLog)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("places.sqlite");
    // Kept open to the end of the test, so the lock and the log are there while the reader works.
    Places places(path);
    // As Firefox runs it: write-ahead log, the file locked for itself, no checkpoints.
    places.Exec("PRAGMA journal_mode = WAL; PRAGMA locking_mode = EXCLUSIVE;"
                "PRAGMA wal_autocheckpoint = 0;");
    places.AddSample();
    places.Exec("INSERT INTO moz_places (id, url) VALUES (200, 'https://late.example/');"
                "INSERT INTO moz_bookmarks (id, type, fk, parent, position, title, guid) "
                "VALUES (80, 1, 200, 6, 0, 'Late', 'guidLate____');");
    ASSERT_GT(QFileInfo(path + "-wal").size(), 0);

    // Proves that the lock is real: a plain read-only connection gets SQLITE_BUSY, so the reader
    // can't succeed just by opening the file in place.
    sqlite3* other = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &other, SQLITE_OPEN_READONLY, nullptr);
    const int direct =
        sqlite3_exec(other, "SELECT count(*) FROM moz_bookmarks", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    ASSERT_EQ(direct, SQLITE_BUSY) << "the fixture should hold the database as Firefox does";

    const QByteArray db = ReadBytes(path), wal = ReadBytes(path + "-wal");
    const PlacesRead read = ReadFirefoxPlaces(dir.path());
    ASSERT_TRUE(read.ok()) << read.message.toStdString();
    // Row 80 hangs from mobile, the last root, so its line simply goes at the end. It was entered
    // without dates, which read as 0.
    QStringList expected = kSampleTree;
    expected << "  bookmark guidLate____ \"Late\" https://late.example/ 0/0 []  root=0";
    EXPECT_EQ(Dump(read.bookmarks), expected);
    // Neither file may change, which also rules out a checkpoint that moves the log into the
    // database.
    EXPECT_EQ(ReadBytes(path), db);
    EXPECT_EQ(ReadBytes(path + "-wal"), wal);
    EXPECT_FALSE(QFileInfo::exists(path + "-shm"));
}

TEST(FirefoxPlaces, IsToldByContentNotByName)
{
    QTemporaryDir dir;
    {
        // Closed again at once, leaving a real places database under a name that suggests a web
        // page.
        Places places(dir.filePath("bookmarks.html"));
    }
    {
        sqlite3* db = nullptr;
        sqlite3_open(QFile::encodeName(dir.filePath("cookies.sqlite")).constData(), &db);
        sqlite3_exec(db, "CREATE TABLE moz_cookies (name TEXT)", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    WriteBytes(dir.filePath("places.sqlite"), "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n");
    // The length is given so that the closing zero byte counts: 15 characters and the zero make
    // 16. The file starts like a database but holds none.
    WriteBytes(dir.filePath("header-only.sqlite"), QByteArray("SQLite format 3\0", 16));
    WriteBytes(dir.filePath("empty"), {});
    QDir(dir.path()).mkdir("folder.sqlite");

    const struct
    {
        const char* name;
        bool places;
    } cases[] = {
        {"bookmarks.html", true}, {"cookies.sqlite", false},
        {"places.sqlite", false}, {"header-only.sqlite", false},
        {"empty", false},         {"folder.sqlite", false},
        {"missing", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsPlacesDatabase(dir.filePath(c.name)), c.places) << c.name;
    }
    // The folder isn't counted, and "missing" must not have come into being, as a file can when
    // SQLite opens a path with its default flags.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 5) << "nothing made beside them";
}

TEST(FirefoxPlaces, IsToldWhileFirefoxHoldsItLocked)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("places.sqlite");
    Places places(path);
    places.AddSample();
    places.Exec("PRAGMA journal_mode = WAL; PRAGMA locking_mode = EXCLUSIVE;"
                "INSERT INTO moz_places (id, url) VALUES (300, 'https://x.example/');");
    EXPECT_TRUE(IsPlacesDatabase(path));
}

namespace {

// A missing key or an index out of range yields an empty object rather than a crash, so nested
// calls are fine and the comparison that uses the result fails instead.
QJsonObject Child(const QJsonObject& node, int index)
{
    return node.value("children").toArray().at(index).toObject();
}

QStringList Guids(const QJsonObject& node)
{
    QStringList out;
    for (const QJsonValue& v : node.value("children").toArray()) {
        out << v.toObject().value("guid").toString();
    }
    return out;
}

} // namespace

TEST(FirefoxBackup, HoldsTheKeptSetInFirefoxsBackupFormat)
{
    QTemporaryDir dir;
    {
        Places places(dir.filePath("places.sqlite"));
        places.AddSample();
    }
    const PlacesRead read = ReadFirefoxPlaces(dir.path());
    ASSERT_TRUE(read.ok()) << read.message.toStdString();
    // Picks a bookmark, a folder with content and the sole entry of a root. The set points into
    // read.bookmarks, which has to stay alive and unchanged until the backup is written.
    const NodeSet removed =
        NodesWithIds(read.bookmarks, {"guidA_______", "guidInner___", "guidQuery___"});

    const QString path = dir.filePath("pruned.json");
    ASSERT_TRUE(WriteFirefoxBackup(read.bookmarks, removed, path).ok);
    QJsonParseError error;
    const QJsonObject root = QJsonDocument::fromJson(ReadBytes(path), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    EXPECT_EQ(ReadBytes(path), FirefoxBackupJson(read.bookmarks, removed));

    EXPECT_EQ(root.value("guid").toString(), "root________");
    EXPECT_EQ(root.value("root").toString(), "placesRoot");
    EXPECT_EQ(root.value("type").toString(), "text/x-moz-place-container");
    // The four roots stay even when emptied, in this fixed order, which the names below rely on.
    // The tags root is not among them.
    EXPECT_EQ(Guids(root),
              (QStringList{"menu________", "toolbar_____", "unfiled_____", "mobile______"}));
    const char* rootNames[] = {"bookmarksMenuFolder", "toolbarFolder", "unfiledBookmarksFolder",
                               "mobileFolder"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Child(root, i).value("root").toString(), rootNames[i]);
        EXPECT_EQ(Child(root, i).value("index").toInt(), i);
    }

    const QJsonObject menu = Child(root, 0);
    EXPECT_EQ(menu.value("dateAdded").toInteger(), 10);
    EXPECT_EQ(Guids(menu), (QStringList{"guidB_______", "guidWork____"}));
    const QJsonObject bee = Child(menu, 0);
    // Indices are counted anew among the nodes kept: this one was at position 1 and moves to 0
    // because the bookmark before it is gone.
    EXPECT_EQ(bee.value("index").toInt(), 0);
    EXPECT_EQ(bee.value("typeCode").toInt(), 1);
    EXPECT_EQ(bee.value("type").toString(), "text/x-moz-place");
    EXPECT_EQ(bee.value("title").toString(), "Bee & co");
    EXPECT_EQ(bee.value("uri").toString(), "https://b.example/x?y=1&z");
    EXPECT_EQ(bee.value("keyword").toString(), "bee");
    // Read with toInteger because the value is far beyond 32 bits, where toInt would give 0.
    EXPECT_EQ(bee.value("dateAdded").toInteger(), 1500000000000003);
    EXPECT_EQ(bee.value("lastModified").toInteger(), 1500000000000004);
    // Without tags the key is left out, not written empty.
    EXPECT_FALSE(bee.contains("tags"));
    const QJsonObject work = Child(menu, 1);
    EXPECT_EQ(work.value("index").toInt(), 1);
    EXPECT_EQ(work.value("typeCode").toInt(), 2);
    EXPECT_FALSE(work.contains("root"));
    EXPECT_TRUE(work.value("children").toArray().isEmpty()) << "the removed folder goes whole";

    // Bookmarks the same address as the removed guidA_______ but stays, since removal goes by node
    // and not by address.
    const QJsonObject barA = Child(Child(root, 1), 0);
    EXPECT_EQ(barA.value("tags").toString(), "alpha,zeta");
    EXPECT_TRUE(Child(root, 2).value("children").toArray().isEmpty());

    QSet<qint64> ids;
    // A std::function, since the lambda has to call itself by name. A missing id reads as 0, so
    // two nodes without one would fail here as duplicates.
    std::function<void(const QJsonObject&)> collect = [&](const QJsonObject& node) {
        EXPECT_FALSE(ids.contains(node.value("id").toInteger())) << "ids are unique";
        ids.insert(node.value("id").toInteger());
        for (const QJsonValue& v : node.value("children").toArray()) {
            collect(v.toObject());
        }
    };
    collect(root);
}

TEST(FirefoxBackup, SeparatorsAndOddTextSurvive)
{
    BrowserBookmarks set;
    BrowserNode menu;
    menu.kind = NodeKind::Folder;
    menu.root = RootKind::Menu;
    menu.id = "menu________";
    // The separator gets an address, a title and tags like the others, so the checks below show
    // that the writer drops its address and title because of its kind.
    for (const char* id : {"one_________", "sep_________", "two_________"}) {
        BrowserNode node;
        node.id = id;
        node.kind = QByteArray(id).startsWith("sep") ? NodeKind::Separator : NodeKind::Bookmark;
        node.url = "https://example.org/";
        // Mixes what JSON has to escape (quotes, a backslash, a tab, a control character) with
        // text beyond ASCII, an emoji that takes two UTF-16 units, and a closing tag.
        node.title = QString::fromUtf8("Say \"hi\" \\ \t\x01 caf\u00e9 \U0001F642 </script>");
        node.tags = QStringList{"a\"b", "c"};
        menu.children.push_back(node);
    }
    set.roots.push_back(menu);
    // push_back copied the menu, so the node to remove must be named by its address in set; one
    // taken from menu.children would match nothing. With the first child gone, the separator has
    // index 0 and the last bookmark 1.
    const QJsonObject root =
        QJsonDocument::fromJson(FirefoxBackupJson(set, {&set.roots[0].children[0]})).object();
    const QJsonObject sep = Child(Child(root, 0), 0);
    EXPECT_EQ(sep.value("type").toString(), "text/x-moz-place-separator");
    EXPECT_EQ(sep.value("typeCode").toInt(), 3);
    EXPECT_FALSE(sep.contains("uri"));
    const QJsonObject two = Child(Child(root, 0), 1);
    EXPECT_EQ(two.value("index").toInt(), 1);
    EXPECT_EQ(two.value("title").toString(), menu.children[2].title);
    EXPECT_EQ(two.value("tags").toString(), "a\"b,c");
    // An absent title would read as empty here too, so either form passes.
    EXPECT_EQ(sep.value("title").toString(), "");
}

TEST(FirefoxBackup, AFailedWriteSaysWhy)
{
    QTemporaryDir dir;
    BrowserBookmarks set;
    // An empty set will do, as the write has to fail on the path. The writer must pass on the
    // system's reason and must not create the folder to get round it.
    const auto outcome = WriteFirefoxBackup(set, {}, dir.filePath("no-such-folder/out.json"));
    EXPECT_FALSE(outcome.ok);
    EXPECT_TRUE(outcome.error.contains("No such file")) << outcome.error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("no-such-folder")));
}
