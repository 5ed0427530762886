#pragma once

#include "linkcheck/linkresult.h"

#include <QString>

#include <memory>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

namespace corvana {

// Check results kept between sessions in a SQLite database, one row per link with the time it
// was checked. A database that cannot be read as one, or a link in its place, is set aside
// (renamed) and a new one started; one that another process holds locked, or one in a folder
// that is not the user's alone, is not used this time. Either way the caller gets a message
// and checks on without it. The database and its folder are readable by the user alone.
class ResultStore final
{
public:
    struct Opened
    {
        std::unique_ptr<ResultStore> store; // null when none can be used
        QString message;                    // what went wrong, for the user; empty when nothing
    };
    struct Stored
    {
        LinkResult result;
        qint64 checkedAt = 0; // seconds since the epoch
    };

    static Opened open(const QString& path);
    ~ResultStore();
    ResultStore(const ResultStore&) = delete;
    ResultStore& operator=(const ResultStore&) = delete;

    std::optional<Stored> find(const QString& url);
    // Kept in a transaction that commit() ends; false (with error()) when the write failed.
    bool put(const QString& url, const LinkResult& result, qint64 checkedAt);
    bool commit();
    QString error() const { return m_error; }

private:
    ResultStore(sqlite3* db, QString path);
    bool prepare();
    bool fail(const char* what);

    sqlite3* m_db;
    QString m_path;
    sqlite3_stmt* m_find = nullptr;
    sqlite3_stmt* m_put = nullptr;
    bool m_inTransaction = false;
    int m_pending = 0;
    QString m_error;
};

} // namespace corvana
