/*
 * Opens a path as a descriptor, checks on that same descriptor that it is a regular file, and
 * reads it to the end. ReadRegularFile takes its descriptor from OpenRegularFile, owns it from
 * then on and closes it on each way out. The caller's bytes change only on success.
 */
#include "browser/storefile.h"

#include "platform/savefile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvana::browser {

int OpenRegularFile(const QString& path, QString& why)
{
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // errno is read before close() or any other call can overwrite it.
        why = SystemErrorText(errno);
        return -1;
    }
    struct stat status = {};
    if (::fstat(fd, &status) != 0) {
        why = SystemErrorText(errno);
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(status.st_mode)) {
        why = QStringLiteral("it is not a regular file");
        ::close(fd);
        return -1;
    }
    // F_SETFL replaces the flags as a whole, so the present ones are fetched first and only
    // O_NONBLOCK is cleared.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

bool ReadRegularFile(const QString& path, QByteArray& bytes, QString& why, qint64 limit)
{
    const int fd = OpenRegularFile(path, why);
    if (fd < 0)
        return false;
    struct stat status = {};
    ::fstat(fd, &status);
    if (limit >= 0 && status.st_size > limit) {
        why = QStringLiteral("it is too big");
        ::close(fd);
        return false;
    }
    QByteArray read;
    read.reserve(static_cast<qsizetype>(status.st_size) + 1);
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            why = SystemErrorText(errno);
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        // The file can grow after fstat(), so the bytes really read are counted too: with a limit
        // of 10 and 8 held, 2 more are kept and 3 are refused.
        if (limit >= 0 && read.size() + n > limit) {
            why = QStringLiteral("it is too big");
            ::close(fd);
            return false;
        }
        read.append(buffer, n);
    }
    ::close(fd);
    bytes = std::move(read);
    return true;
}

} // namespace corvana::browser
