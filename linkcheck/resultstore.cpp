/*
 * Keeps link check results in an SQLite file between runs. open() checks the folder, opens the
 * file and prepares the two statements; a locked file is given up for this check, while one that
 * fails in another way is renamed and a new one begun. put() gathers rows in a transaction and
 * commits it when a batch is full, so commit() has to follow the last put(); the destructor calls
 * it as well. Failed writes return false and leave their text in m_error.
 */
#include "linkcheck/resultstore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/savefile.h"

#include <cstdio>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvana {

namespace {

// Rows in one transaction. A commit for each row would be far slower; a larger batch would lose
// more rows if the program died.
constexpr int BatchSize = 500;

bool Exec(sqlite3* db, const char* sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Extended codes keep the basic one in the low byte: 517, a form of SQLITE_BUSY, masked with 0xff
// gives 5, SQLITE_BUSY itself.
bool IsLocked(int code)
{
    return (code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED;
}

QString Native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// Opens and readies the database; the SQLite result code of the first failure otherwise.
int OpenReady(const QString& path, sqlite3** out)
{
    sqlite3* db = nullptr;
    // Made here first, so that it is the user's alone: SQLite would create it 0644, and its
    // journal takes the database's mode. A link or anything else is left to fail below.
    const QByteArray native = QFile::encodeName(path);
    // O_NONBLOCK keeps a FIFO at this name from holding up the program, and O_NOFOLLOW makes a
    // link fail. The descriptor is closed before SQLite opens the file.
    if (const int fd = ::open(native.constData(),
                              O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        fd >= 0) {
        struct stat st
        {
        };
        // The mode given to open counts only for a new file, so one that already exists is
        // narrowed here.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
            ::fchmod(fd, 0600);
        ::close(fd);
    }
    // A link at the database is never followed: it could make SQLite write into another
    // program's database, or create one where the link points.
    int code =
        sqlite3_open_v2(path.toUtf8().constData(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW, nullptr);
    if (code == SQLITE_OK) {
        sqlite3_extended_result_codes(db, 1);
        // Waits up to 2 seconds for another program's lock before a call fails as busy.
        sqlite3_busy_timeout(db, 2000);
        const char* setup = "PRAGMA journal_mode=WAL;"
                            "CREATE TABLE IF NOT EXISTS results ("
                            " url TEXT PRIMARY KEY, state INTEGER NOT NULL,"
                            " status INTEGER NOT NULL, reason TEXT NOT NULL,"
                            " moved_to TEXT NOT NULL, checked_at INTEGER NOT NULL);"
                            "PRAGMA user_version=1;";
        // SQLite opens a file without reading it, so a file that is no database is first noticed
        // by this query, before the setup tries to change anything.
        code = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
        if (code == SQLITE_OK)
            code = sqlite3_exec(db, setup, nullptr, nullptr, nullptr);
        if (code == SQLITE_OK)
            code = sqlite3_exec(db, "PRAGMA quick_check", nullptr, nullptr, nullptr);
    }
    if (code != SQLITE_OK) {
        // SQLite can hand out a handle even when opening fails, and it must be closed too; closing
        // null does nothing.
        sqlite3_close(db);
        return code == SQLITE_OK ? SQLITE_ERROR : code;
    }
    *out = db;
    return SQLITE_OK;
}

} // namespace

ResultStore::ResultStore(sqlite3* db, QString path) : m_db(db), m_path(std::move(path)) {}

// The order matters: the last batch is written while the statements and connection still exist,
// and sqlite3_close refuses to close while statements are not finalized.
ResultStore::~ResultStore()
{
    commit();
    sqlite3_finalize(m_find);
    sqlite3_finalize(m_put);
    sqlite3_close(m_db);
}

ResultStore::Opened ResultStore::open(const QString& requested)
{
    const QString cannotKeep = QStringLiteral("The link check results cannot be kept in %1; "
                                              "this check is not remembered.")
                                   .arg(Native(requested));
    // Only in a folder of the user's that nobody else can write: there, no other user can
    // put a link or a file in the database's place. SQLite is given the folder's real path,
    // so that only the database's own name could be a link.
    const QFileInfo info(requested);
    MakePrivateFolder(info.absolutePath());
    // The canonical path is empty when the folder does not exist, for instance because it could
    // not be made.
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (folder.isEmpty() || !IsUnsharedOwnFolder(folder))
        return {nullptr, cannotKeep};
    const QString path = folder + u'/' + info.fileName();
    sqlite3* db = nullptr;
    int code = OpenReady(path, &db);
    if (code == SQLITE_OK) {
        // From here the store owns the connection. If prepare() fails, leaving this block closes
        // it before the file is renamed.
        auto store = std::unique_ptr<ResultStore>(new ResultStore(db, path));
        if (store->prepare())
            return {std::move(store), {}};
        code = SQLITE_CORRUPT;
    }
    // A locked database may be perfectly good, so it must not be set aside as damaged.
    if (IsLocked(code)) {
        return {nullptr, QStringLiteral("The link check results in %1 are in use by another "
                                        "program; this check is not remembered.")
                             .arg(Native(requested))};
    }
    // Damaged or not a database: keep it for whoever wants to look, start afresh.
    const QString aside =
        path + QStringLiteral(".damaged-") + QString::number(QDateTime::currentSecsSinceEpoch());
    // The name itself is moved, a link included; its target is never touched.
    const bool moved =
        ::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) == 0;
    // These belong to the file that was moved. Left here, they would be taken for the new
    // database's own.
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
    if (moved && OpenReady(path, &db) == SQLITE_OK) {
        auto store = std::unique_ptr<ResultStore>(new ResultStore(db, path));
        if (store->prepare()) {
            return {std::move(store),
                    QStringLiteral("The stored link check results could not be read and were "
                                   "set aside as %1; links are checked afresh.")
                        .arg(Native(aside))};
        }
    }
    return {nullptr, cannotKeep};
}

// Both statements are prepared once and reused for every row. This also shows whether the table
// has the expected columns: CREATE TABLE IF NOT EXISTS leaves an existing table as it is, so one
// of another shape fails here.
bool ResultStore::prepare()
{
    return sqlite3_prepare_v2(m_db,
                              "SELECT state, status, reason, moved_to, checked_at FROM results "
                              "WHERE url = ?1",
                              -1, &m_find, nullptr) == SQLITE_OK &&
           sqlite3_prepare_v2(m_db,
                              "INSERT OR REPLACE INTO results "
                              "(url, state, status, reason, moved_to, checked_at) "
                              "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                              -1, &m_put, nullptr) == SQLITE_OK;
}

// Returns false so that a caller can end with "return fail(...)". It has to run before any other
// call on the connection, which would replace SQLite's message.
bool ResultStore::fail(const char* what)
{
    // One arg() call fills all three places at once, so a "%3" in the path is not taken for a
    // placeholder.
    m_error =
        QStringLiteral("%1 %2: %3")
            .arg(QLatin1String(what), Native(m_path), QString::fromUtf8(sqlite3_errmsg(m_db)));
    return false;
}

std::optional<ResultStore::Stored> ResultStore::find(const QString& url)
{
    const QByteArray key = url.toUtf8();
    // A statement that has been stepped must be reset before it takes new values.
    sqlite3_reset(m_find);
    // SQLITE_STATIC means that SQLite keeps the pointer without a copy, so key has to live until
    // the step is done.
    sqlite3_bind_text(m_find, 1, key.constData(), static_cast<int>(key.size()), SQLITE_STATIC);
    if (sqlite3_step(m_find) != SQLITE_ROW)
        return std::nullopt;
    const int state = sqlite3_column_int(m_find, 0);
    // States are stored as their enum numbers, Ok = 2 to Unreachable = 6. Anything else counts as
    // no result. Reordering LinkState would change the meaning of rows already stored.
    if (state < static_cast<int>(LinkState::Ok) || state > static_cast<int>(LinkState::Unreachable))
        return std::nullopt;
    // Copies the text, because the column's memory is SQLite's and is gone after the reset below.
    const auto text = [this](int column) {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(m_find, column)),
                                 sqlite3_column_bytes(m_find, column));
    };
    Stored stored;
    stored.result.state = static_cast<LinkState>(state);
    stored.result.httpStatus = sqlite3_column_int(m_find, 1);
    stored.result.reason = text(2);
    stored.result.movedTo = text(3);
    stored.checkedAt = sqlite3_column_int64(m_find, 4);
    sqlite3_reset(m_find);
    return stored;
}

bool ResultStore::put(const QString& url, const LinkResult& result, qint64 checkedAt)
{
    // The first row of a batch opens the transaction. IMMEDIATE takes the write lock at once, so
    // another writer is met here and not at a later row. If it fails, the flag stays false and the
    // next put() tries again.
    if (!m_inTransaction) {
        if (!Exec(m_db, "BEGIN IMMEDIATE"))
            return fail("Cannot write to");
        m_inTransaction = true;
    }
    // Named variables, because the bindings below point into them until the step has run.
    const QByteArray key = url.toUtf8();
    const QByteArray reason = result.reason.toUtf8();
    const QByteArray movedTo = result.movedTo.toUtf8();
    sqlite3_reset(m_put);
    sqlite3_bind_text(m_put, 1, key.constData(), static_cast<int>(key.size()), SQLITE_STATIC);
    sqlite3_bind_int(m_put, 2, static_cast<int>(result.state));
    sqlite3_bind_int(m_put, 3, result.httpStatus);
    sqlite3_bind_text(m_put, 4, reason.constData(), static_cast<int>(reason.size()), SQLITE_STATIC);
    sqlite3_bind_text(m_put, 5, movedTo.constData(), static_cast<int>(movedTo.size()),
                      SQLITE_STATIC);
    sqlite3_bind_int64(m_put, 6, checkedAt);
    const int code = sqlite3_step(m_put);
    // The step's code is kept first; the reset then lets go of the row's values before these byte
    // arrays are destroyed.
    sqlite3_reset(m_put);
    if (code != SQLITE_DONE)
        return fail("Cannot write to");
    // With 499 rows pending, this one makes 500 and the batch is committed, so a false here can
    // concern the whole batch and not just this row.
    if (++m_pending >= BatchSize)
        return commit();
    return true;
}

bool ResultStore::commit()
{
    // With nothing open this succeeds, so it can be called at any time, also right after a full
    // batch.
    if (!m_inTransaction)
        return true;
    // Cleared before the outcome is known: after a commit or a rollback alike, the next put() has
    // to begin a new transaction.
    m_inTransaction = false;
    m_pending = 0;
    if (!Exec(m_db, "COMMIT")) {
        fail("Cannot write to"); // SQLite's reason, before the rollback's replaces it
        // Ends the failed transaction, which would otherwise stay open and make the next BEGIN
        // fail. The rows of this batch are lost; earlier batches stay.
        Exec(m_db, "ROLLBACK");
        return false;
    }
    return true;
}

} // namespace corvana
