/*
 * Loads Firefox bookmarks into the program's own tree from a private copy of the database.
 * ReadFirefoxPlaces settles the path, has the database copied to a temporary folder, opens the
 * copy read-only, lets ReadTables gather flat rows and keywords, and passes them to BuildTree.
 * Trouble inside SQLite travels back as a Failure, which Explain words for the user along with the
 * path the user knows rather than that of the copy. A separate quick test recognises such a
 * database in place, and the table of Firefox's top folders serves the tree building too.
 */
#include "browser/firefoxstore.h"

#include "browser/placessnapshot.h"
#include "browser/placestree.h"
#include "browser/storefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>
#include <QUrl>

#include <sqlite3.h>

#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <new>
#include <optional>

namespace corvana::browser {

namespace {

struct DbCloser
{
    // With the _v2 form a connection whose statements are still open is closed once the last of
    // them is finalized, so the order in which Db and Stmt objects end does not matter.
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StmtFinalizer
{
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

QString Text(sqlite3_stmt* s, int column)
{
    // The text is fetched before its length, because sqlite3_column_text may convert the value to
    // UTF-8 and sqlite3_column_bytes then counts the converted bytes. NULL gives a null QString.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(s, column)) : QString();
}

// A failed read, its kind told by SQLite's result code.
struct Failure
{
    PlacesError error;
    QString detail;
};

// Sorts a result code into the kinds the user is told about. Only the low byte counts, since
// OpenReadOnly turns on extended codes: SQLITE_IOERR_READ is 266, and 266 & 0xff is 10,
// SQLITE_IOERR. Call it before anything else uses db, as sqlite3_errmsg speaks of the latest call
// only.
Failure FromSqlite(sqlite3* db, int rc)
{
    // Told as everywhere else: the caller keeps what it had.
    if ((rc & 0xff) == SQLITE_NOMEM) {
        throw std::bad_alloc();
    }
    // There is no connection to ask when SQLite could not even allocate one; the general text for
    // the code has to do.
    const QString words =
        db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return {PlacesError::Locked, words};
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_FORMAT:
        return {PlacesError::Damaged, words};
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_IOERR:
        return {PlacesError::Unreadable, words};
    // The general code is what preparing a statement gives for a missing table or column, hence a
    // matter of schema and not of damage.
    case SQLITE_ERROR:
        return {PlacesError::UnknownSchema, words};
    default:
        return {PlacesError::Damaged, words};
    }
}

int Prepare(sqlite3* db, const char* sql, Stmt& out)
{
    sqlite3_stmt* s = nullptr;
    const int rc = sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
    // On failure s is null, so out ends up empty. A statement that out held before is finalized
    // here, which lets one Stmt serve several queries in turn.
    out.reset(s);
    return rc;
}

// Answers in two parts: false with rc at SQLITE_OK means the table is absent, false with another
// rc means the question failed. Callers must look at rc before they take false for an answer.
bool HasTable(sqlite3* db, const char* name, int& rc)
{
    Stmt s;
    rc = Prepare(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", s);
    if (rc != SQLITE_OK) {
        return false;
    }
    // SQLITE_STATIC makes no copy of name, which must therefore outlive the statement; the
    // statement ends with this function.
    sqlite3_bind_text(s.get(), 1, name, -1, SQLITE_STATIC);
    rc = sqlite3_step(s.get());
    const bool found = rc == SQLITE_ROW;
    if (rc == SQLITE_ROW || rc == SQLITE_DONE) {
        // Both a row and the end of the rows are good answers, so neither is left for the caller
        // to mistake for an error.
        rc = SQLITE_OK;
    }
    return found;
}

// Returns nothing on success. After a failure out may hold part of the rows and must be dropped.
// The checks run from the general to the particular, so that a foreign database is called that,
// and a newer schema is named before a query can trip over it.
std::optional<Failure> ReadTables(sqlite3* db, Tables& out)
{
    int rc = SQLITE_OK;
    if (!HasTable(db, "moz_bookmarks", rc)) {
        if (rc != SQLITE_OK) {
            return FromSqlite(db, rc);
        }
        return Failure{PlacesError::NotPlaces, {}};
    }
    {
        Stmt s;
        rc = Prepare(db, "PRAGMA user_version", s);
        if (rc == SQLITE_OK && (rc = sqlite3_step(s.get())) == SQLITE_ROW) {
            const int version = sqlite3_column_int(s.get(), 0);
            // Version 86 still passes; 87 stops here, with "87" as the detail that Explain puts
            // into its message.
            if (version > kNewestPlacesSchema) {
                return Failure{PlacesError::NewerSchema, QString::number(version)};
            }
        } else {
            return FromSqlite(db, rc);
        }
    }
    Stmt s;
    // The LEFT JOIN keeps folders and separators, which have no address; a plain join would drop
    // them and with them the whole hierarchy. The columns are read by number below, so the two
    // lists must change together.
    rc = Prepare(db,
                 "SELECT b.id, b.type, b.parent, b.position, b.fk, b.guid, b.title, "
                 "b.dateAdded, b.lastModified, h.url "
                 "FROM moz_bookmarks b LEFT JOIN moz_places h ON h.id = b.fk",
                 s);
    if (rc != SQLITE_OK) {
        return FromSqlite(db, rc);
    }
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        Row r;
        r.id = sqlite3_column_int64(s.get(), 0);
        r.type = sqlite3_column_int(s.get(), 1);
        r.parent = sqlite3_column_int64(s.get(), 2);
        r.position = sqlite3_column_int64(s.get(), 3);
        // A NULL reads as 0, and BuildTree takes place 0 to mean that the row has no address.
        r.place = sqlite3_column_int64(s.get(), 4);
        r.guid = Text(s.get(), 5);
        r.title = Text(s.get(), 6);
        r.added = sqlite3_column_int64(s.get(), 7);
        r.modified = sqlite3_column_int64(s.get(), 8);
        r.url = Text(s.get(), 9);
        out.rows.push_back(std::move(r));
    }
    // The loop also ends on an error midway; only SQLITE_DONE says that all rows were seen.
    if (rc != SQLITE_DONE) {
        return FromSqlite(db, rc);
    }
    // Older databases kept keywords elsewhere; without the table there are none to show.
    if (HasTable(db, "moz_keywords", rc)) {
        rc = Prepare(db, "SELECT place_id, keyword FROM moz_keywords ORDER BY keyword", s);
        if (rc != SQLITE_OK) {
            return FromSqlite(db, rc);
        }
        while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
            const qint64 place = sqlite3_column_int64(s.get(), 0);
            // One address can have several keywords and only one is kept. With the ORDER BY this
            // is the first in order, "a" out of "a" and "b", so repeated reads agree.
            if (!out.keywords.contains(place)) {
                out.keywords.insert(place, Text(s.get(), 1));
            }
        }
        if (rc != SQLITE_DONE) {
            return FromSqlite(db, rc);
        }
    } else if (rc != SQLITE_OK) {
        return FromSqlite(db, rc);
    }
    return std::nullopt;
}

PlacesRead Fail(PlacesError error, QString message)
{
    PlacesRead read;
    read.error = error;
    read.message = std::move(message);
    return read;
}

QString Native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// Turns a Failure into the result the caller sees. The path and the detail go into one arg() call
// where both are used, so a "%2" within a file name is not taken for a placeholder.
PlacesRead Explain(const QString& path, const Failure& f)
{
    const QString file = Native(path);
    switch (f.error) {
    case PlacesError::Locked:
        return Fail(f.error, QStringLiteral("Firefox is writing %1 right now, so no steady copy "
                                            "could be read. Wait a moment, or close Firefox, and "
                                            "try again.")
                                 .arg(file));
    case PlacesError::Damaged:
        return Fail(f.error, QStringLiteral("%1 is damaged: %2.").arg(file, f.detail));
    case PlacesError::NotPlaces:
        return Fail(
            f.error,
            QStringLiteral("%1 is a database, but it holds no Firefox bookmarks.").arg(file));
    case PlacesError::UnknownSchema:
        return Fail(f.error, QStringLiteral("%1 is laid out in a way Corvana does not know: %2.")
                                 .arg(file, f.detail));
    case PlacesError::NewerSchema:
        return Fail(f.error, QStringLiteral("%1 was written by a newer Firefox (database version "
                                            "%2); Corvana reads versions up to %3.")
                                 .arg(file, f.detail, QString::number(kNewestPlacesSchema)));
    case PlacesError::Missing:
        return Fail(f.error, QStringLiteral("%1 does not exist.").arg(file));
    case PlacesError::Unreadable:
    case PlacesError::None:
        break;
    }
    return Fail(PlacesError::Unreadable, QStringLiteral("Cannot read %1: %2.").arg(file, f.detail));
}

// Opens a file: URI, never creating or writing the database. The handle goes into Db even when
// opening failed, because SQLite usually hands one out then too: it carries the error text and
// must be closed.
Db OpenReadOnly(const QString& uri, int& rc)
{
    sqlite3* raw = nullptr;
    rc = sqlite3_open_v2(QFile::encodeName(uri).constData(), &raw,
                         SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
    Db db(raw);
    if (rc == SQLITE_OK) {
        sqlite3_extended_result_codes(raw, 1);
    }
    return db;
}

} // namespace

PlacesRead ReadFirefoxPlaces(const QString& profileOrDatabase)
{
    QString database = profileOrDatabase;
    if (QFileInfo(profileOrDatabase).isDir()) {
        database = QDir(profileOrDatabase).filePath(QStringLiteral("places.sqlite"));
        if (!QFileInfo::exists(database)) {
            return Fail(PlacesError::Missing,
                        QStringLiteral("%1 holds no Firefox bookmarks database (places.sqlite).")
                            .arg(Native(profileOrDatabase)));
        }
    }
    const QFileInfo info(database);
    // A folder without places.sqlite was answered above in words that name the folder; this is for
    // a path given to the file itself.
    if (!info.exists()) {
        return Explain(database, {PlacesError::Missing, {}});
    }
    if (!info.isFile()) {
        return Explain(database, {PlacesError::Unreadable, QStringLiteral("not a regular file")});
    }
    // A rollback journal beside it means a write is under way, or was cut short: the file
    // alone is not a whole database.
    const QString journal = database + QStringLiteral("-journal");
    // size() is 0 for a file that does not exist, so a missing journal and an empty one both pass.
    if (QFileInfo(journal).size() > 0) {
        return Explain(database, {PlacesError::Locked, {}});
    }

    // Declared before db, so that the connection is closed before the folder and the copy in it
    // are deleted.
    QTemporaryDir temp;
    if (!temp.isValid()) {
        return Explain(database, {PlacesError::Unreadable, temp.errorString()});
    }
    QFile::setPermissions(temp.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const PlacesSnapshot snapshot = TakePlacesSnapshot(database, temp.path());
    switch (snapshot.problem) {
    case PlacesSnapshot::Problem::Unreadable:
        // snapshot.file may be the write-ahead log instead of the database, so the message names
        // whichever file refused.
        return Explain(snapshot.file, {PlacesError::Unreadable, snapshot.why});
    case PlacesSnapshot::Problem::NotCopied:
        return Fail(PlacesError::Unreadable,
                    QStringLiteral("Cannot copy %1 into the temporary folder %2: %3.")
                        .arg(Native(snapshot.file), Native(temp.path()), snapshot.why));
    case PlacesSnapshot::Problem::Unsteady:
        return Explain(database, {PlacesError::Locked, {}});
    case PlacesSnapshot::Problem::None:
        break;
    }
    const QString& copy = snapshot.copy;

    int rc = SQLITE_OK;
    // The path is percent-encoded because SQLite parses the name as a URI: a "#" in a folder name
    // becomes "%23" and does not cut the path short. SQLite finds the copied log by its name
    // beside the copy, and with it the changes not yet moved into the database.
    Db db = OpenReadOnly(QString::fromLatin1(QUrl::fromLocalFile(copy).toEncoded()), rc);
    if (rc != SQLITE_OK) {
        return Explain(database, FromSqlite(db.get(), rc));
    }
    sqlite3_busy_timeout(db.get(), 2000);
    Tables tables;
    if (const auto failure = ReadTables(db.get(), tables)) {
        return Explain(database, *failure);
    }
    Tree tree = BuildTree(tables);
    // The tree was cut off at the deep folder, so it is refused whole rather than shown with
    // bookmarks silently left out.
    if (tree.tooDeep) {
        return Explain(database,
                       {PlacesError::Damaged,
                        QStringLiteral("folders nested more than %1 deep").arg(kMaxFolderDepth)});
    }
    PlacesRead read;
    read.bookmarks = std::move(tree.set);
    // Empty top folders still count as roots, so a profile without bookmarks passes. No roots at
    // all means that the root row, or every known folder under it, was not found.
    if (read.bookmarks.roots.empty()) {
        return Explain(database, {PlacesError::UnknownSchema,
                                  QStringLiteral("no bookmarks menu, toolbar or other folder")});
    }
    return read;
}

bool IsPlacesDatabase(const QString& path)
{
    QString why;
    const int fd = OpenRegularFile(path, why);
    if (fd < 0) {
        return false;
    }
    // The length is given because the closing NUL belongs to the mark: 15 characters and the NUL
    // make 16 bytes. Checking them first spares opening SQLite on every other kind of file.
    static const QByteArray kMagic("SQLite format 3\0", 16);
    char start[16] = {};
    const bool magic = ::read(fd, start, sizeof start) == 16 && QByteArray(start, 16) == kMagic;
    ::close(fd);
    if (!magic) {
        return false;
    }
    // immutable: no lock taken and nothing written, even beside the file.
    int rc = SQLITE_OK;
    // The option is added after encoding; encoded along with the path, its "?" would become part
    // of the file name.
    const Db db = OpenReadOnly(QString::fromLatin1(QUrl::fromLocalFile(path).toEncoded()) +
                                   QStringLiteral("?immutable=1"),
                               rc);
    if (rc != SQLITE_OK) {
        return false;
    }
    return HasTable(db.get(), "moz_bookmarks", rc) && rc == SQLITE_OK;
}

// The guids are compared whole, underscores included. The header declares the size as 4, so a new
// row needs a change there too.
const FirefoxRoot kFirefoxRoots[4] = {
    {RootKind::Menu, "menu________", "bookmarksMenuFolder", "menu"},
    {RootKind::Toolbar, "toolbar_____", "toolbarFolder", "toolbar"},
    {RootKind::Other, "unfiled_____", "unfiledBookmarksFolder", "unfiled"},
    {RootKind::Mobile, "mobile______", "mobileFolder", "mobile"},
};

const FirefoxRoot* FirefoxRootOf(RootKind kind)
{
    for (const FirefoxRoot& r : kFirefoxRoots) {
        if (r.kind == kind) {
            return &r;
        }
    }
    // RootKind::None, the kind of an ordinary node, ends here.
    return nullptr;
}

} // namespace corvana::browser
