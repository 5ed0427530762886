/*
 * Copies a live database together with its write-ahead log so that the two belong to the same
 * moment. The size and time of both files are noted before and after copying, and the copy counts
 * only if nothing moved; otherwise it is made afresh, up to five times. A file that cannot be read
 * or written ends the attempts at once, with the file and the reason left in the snapshot for the
 * caller's message.
 */
#include "browser/placessnapshot.h"

#include "browser/storefile.h"
#include "platform/savefile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace corvana::browser {

namespace {

// What is compared to tell whether a file moved; the contents are not. A missing file keeps the
// defaults, so two marks of a missing file are equal.
struct FileMark
{
    bool exists = false;
    qint64 size = 0;
    qint64 modifiedMs = 0;
    bool operator==(const FileMark&) const = default;
};

FileMark Mark(const QString& path)
{
    // A new QFileInfo each time, since one object may go on giving the details it has cached.
    const QFileInfo info(path);
    if (!info.exists()) {
        return {};
    }
    return {true, info.size(), info.lastModified().toMSecsSinceEpoch()};
}

enum class CopyFailure {
    None,
    Reading,   // the profile's file
    NotCopied, // the copy in the temporary folder
};

// Copies one file and tells which side failed, as the user needs to hear of the profile in one
// case and of the temporary folder in the other.
CopyFailure CopyInto(const QString& source, const QString& target, QString& why)
{
    const int in = OpenRegularFile(source, why);
    if (in < 0) {
        return CopyFailure::Reading;
    }
    // Mode 0600 keeps the copied bookmarks to the owner, and O_NOFOLLOW refuses a symbolic link at
    // the target's name.
    const int out = ::open(QFile::encodeName(target).constData(),
                           O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (out < 0) {
        // Taken before close(), which may change errno.
        why = SystemErrorText(errno);
        ::close(in);
        return CopyFailure::NotCopied;
    }
    CopyFailure failure = CopyFailure::None;
    std::vector<char> buffer(std::size_t{1} << 20);
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        // A signal interrupted the read before any bytes came; it is simply repeated.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            why = SystemErrorText(errno);
            failure = CopyFailure::Reading;
            break;
        }
        if (n == 0) {
            break;
        }
        if (!WriteAll(out, QByteArray::fromRawData(buffer.data(), static_cast<qsizetype>(n)))) {
            why = SystemErrorText(errno);
            failure = CopyFailure::NotCopied;
            break;
        }
    }
    ::close(in);
    // close() can be the first to report a failed write, so its result counts. An earlier failure
    // keeps its own reason.
    if (::close(out) != 0 && failure == CopyFailure::None) {
        why = SystemErrorText(errno);
        failure = CopyFailure::NotCopied;
    }
    return failure;
}

} // namespace

PlacesSnapshot TakePlacesSnapshot(const QString& database, const QString& tempFolder)
{
    PlacesSnapshot snapshot;
    snapshot.copy = QDir(tempFolder).filePath(QStringLiteral("places.sqlite"));
    const QString& copy = snapshot.copy;
    const QString wal = database + QStringLiteral("-wal");
    bool steady = false;
    for (int attempt = 0; attempt < 5 && !steady; ++attempt) {
        const FileMark dbBefore = Mark(database);
        const FileMark walBefore = Mark(wal);
        // A log left by the last attempt must go: if the profile has none by now, SQLite would
        // apply the old log to the newer database.
        QFile::remove(copy);
        QFile::remove(copy + QStringLiteral("-wal"));
        QFile::remove(copy + QStringLiteral("-shm"));
        for (const auto& [from, to] :
             {std::pair{database, copy}, std::pair{wal, copy + QStringLiteral("-wal")}}) {
            // Without a log the database is copied alone. Should one appear meanwhile, the marks
            // differ below and the attempt is repeated.
            if (from == wal && !walBefore.exists) {
                continue;
            }
            const CopyFailure failure = CopyInto(from, to, snapshot.why);
            if (failure != CopyFailure::None) {
                snapshot.problem = failure == CopyFailure::Reading
                                       ? PlacesSnapshot::Problem::Unreadable
                                       : PlacesSnapshot::Problem::NotCopied;
                snapshot.file = from;
                return snapshot;
            }
        }
        steady = Mark(database) == dbBefore && Mark(wal) == walBefore;
    }
    if (!steady) {
        snapshot.problem = PlacesSnapshot::Problem::Unsteady;
        snapshot.file = database;
    }
    return snapshot;
}

} // namespace corvana::browser
