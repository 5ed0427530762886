/*
 * Replaces files by writing the new contents to a temporary file in the same folder and renaming
 * it over the target. PrepareFile writes and syncs, then hands the result to a PreparedFile, whose
 * commit renames it and whose destructor deletes it if that never happened. When the folder
 * refuses a new file and the options allow it, the fill function is kept instead and commit runs
 * it on the existing file. Failures travel as errno until Errno turns them into text, so it has to
 * be read before any clean-up call.
 */
#include "platform/savefile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringList>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace corvana {

namespace {

// Closes a descriptor when it goes out of scope.
class Fd
{
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    int get() const { return m_fd; }
    void adopt(int fd)
    {
        reset();
        m_fd = fd;
    }
    bool valid() const { return m_fd >= 0; }
    // Closes now; false (errno set) when the close reports a failed write.
    bool reset()
    {
        if (m_fd < 0)
            return true;
        const int rc = ::close(m_fd);
        // Given up even when close fails, so that the descriptor is never closed twice.
        m_fd = -1;
        return rc == 0;
    }

private:
    int m_fd;
};

Outcome Errno(int error)
{
    return Outcome::Failure(error == ENOMEM ? kNotEnoughMemoryToSave : SystemErrorText(error));
}

// Running out of memory while the contents are made fails like a write that failed.
bool Fill(const FillFile& fill, int fd)
{
    try {
        return fill(fd);
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        return false;
    }
}

bool WriteBytes(int fd, const char* data, qsizetype size)
{
    // write may take fewer bytes than asked, so the loop goes on from where it stopped; a call
    // interrupted by a signal is repeated.
    while (size > 0) {
        const ssize_t n = ::write(fd, data, static_cast<std::size_t>(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

bool FolderReadOnly(int error)
{
    return error == EACCES || error == EPERM;
}

// Rewrites an existing regular file in place: the folder cannot take a new file.
Outcome RewriteInPlace(const QByteArray& native, const FillFile& fill,
                       const ReplaceOptions& options)
{
    // Without O_TRUNC the old length is cut only after the new contents are in. O_NONBLOCK keeps a
    // pipe at this path from blocking the open before the type check.
    Fd fd(::open(native.constData(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid())
        return Errno(errno);
    struct stat st
    {
    };
    if (::fstat(fd.get(), &st) != 0)
        return Errno(errno);
    if (!S_ISREG(st.st_mode))
        return Outcome::Failure(QStringLiteral("It is not a regular file."));
    if (options.mode) {
        // A failed fchmod is accepted if the file has no bits beyond those wanted: 0644 with 0600
        // wanted has 0044 too many and is refused, 0600 with 0644 wanted goes on.
        const unsigned wanted = *options.mode & 0777u;
        // Never leave the contents readable by more people than the source allows.
        if (::fchmod(fd.get(), wanted) != 0 && (st.st_mode & 0777u & ~wanted) != 0)
            return Outcome::Failure(
                QStringLiteral("Its permissions cannot be narrowed to those of the original."));
    }
    if (!Fill(fill, fd.get()))
        return Errno(errno);
    // The offset after the fill is taken as the new length, so the fill must write in order from
    // the start: 10 bytes over an old 25 are cut to 10.
    const off_t end = ::lseek(fd.get(), 0, SEEK_CUR);
    if (end < 0 || ::ftruncate(fd.get(), end) != 0 || ::fsync(fd.get()) != 0 || !fd.reset())
        return Errno(errno);
    return {};
}

// A write past the file-size limit then fails with EFBIG, which is reported, instead of
// ending the program. Once for the whole process: files may be written on two threads.
void IgnoreFileSizeSignal()
{
    static const bool ignored = [] {
        std::signal(SIGXFSZ, SIG_IGN);
        return true;
    }();
    static_cast<void>(ignored);
}

} // namespace

bool WriteAll(int fd, const QByteArray& bytes)
{
    return WriteBytes(fd, bytes.constData(), bytes.size());
}

QString SystemErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// m_temp is exchanged for an empty array so that other's destructor cannot unlink the file this
// object now owns.
PreparedFile::PreparedFile(PreparedFile&& other) noexcept
    : m_outcome(std::move(other.m_outcome)), m_target(std::move(other.m_target)),
      m_temp(std::exchange(other.m_temp, {})), m_inPlace(std::move(other.m_inPlace)),
      m_options(other.m_options)
{
}

PreparedFile& PreparedFile::operator=(PreparedFile&& other) noexcept
{
    if (this != &other) {
        drop();
        m_outcome = std::move(other.m_outcome);
        m_target = std::move(other.m_target);
        m_temp = std::exchange(other.m_temp, {});
        m_inPlace = std::move(other.m_inPlace);
        m_options = other.m_options;
    }
    return *this;
}

PreparedFile::~PreparedFile()
{
    drop();
}

void PreparedFile::drop()
{
    if (!m_temp.isEmpty())
        ::unlink(m_temp.constData());
    m_temp.clear();
}

// May be called again: a failure is returned as before, and a finished commit does nothing more.
Outcome PreparedFile::commit()
{
    if (!m_outcome.ok)
        return m_outcome;
    if (m_inPlace) {
        m_outcome = RewriteInPlace(m_target, m_inPlace, m_options);
        m_inPlace = nullptr;
        return m_outcome;
    }
    if (m_temp.isEmpty())
        return m_outcome; // committed already
    if (::rename(m_temp.constData(), m_target.constData()) != 0) {
        // errno is read before drop, whose unlink could change it.
        m_outcome = Errno(errno);
        drop();
        return m_outcome;
    }
    m_temp.clear();
    return m_outcome;
}

PreparedFile PrepareFile(const QString& path, FillFile fill, const ReplaceOptions& options)
{
    IgnoreFileSizeSignal();
    PreparedFile prepared;
    prepared.m_target = QFile::encodeName(path);
    prepared.m_options = options;
    auto fail = [&](Outcome outcome) {
        prepared.m_outcome = std::move(outcome);
        return std::move(prepared);
    };
    struct stat st
    {
    };
    // lstat looks at a link itself, so even a link to a folder is accepted here and later replaced
    // by the rename.
    const bool exists = ::lstat(prepared.m_target.constData(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
        return fail(Outcome::Failure(S_ISDIR(st.st_mode)
                                         ? QStringLiteral("It is a folder, not a file.")
                                         : QStringLiteral("It is not a regular file.")));
    const QFileInfo info(path);
    // The same folder keeps the rename within one file system. For "d/a.txt" the names are
    // "d/.a.txt." followed by a random number in base 36.
    const QByteArray prefix =
        QFile::encodeName(info.path() + QStringLiteral("/.") + info.fileName() + u'.');
    std::optional<unsigned> mode = options.mode;
    if (!mode && exists && S_ISREG(st.st_mode))
        mode = st.st_mode & 0777u; // as the file it replaces
    // Without a mode, 0666 is left to the umask and the fchmod below is skipped.
    const unsigned createMode = mode ? (*mode & 0777u) : 0666u;
    QByteArray temp;
    Fd fd;
    // O_EXCL never opens an existing file, so a taken name gives EEXIST and another is drawn;
    // other errors end the loop. After a failed open adopt has nothing to close, so errno is still
    // that of the open.
    for (int attempt = 0; attempt < 100 && !fd.valid(); ++attempt) {
        temp = prefix + QByteArray::number(QRandomGenerator::global()->generate(), 36);
        fd.adopt(::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        createMode));
        if (!fd.valid() && errno != EEXIST)
            break;
    }
    if (!fd.valid()) {
        const int error = errno;
        if (options.inPlaceWhenFolderReadOnly && FolderReadOnly(error) && exists &&
            S_ISREG(st.st_mode)) {
            prepared.m_inPlace = std::move(fill); // nothing is written before the commit
            return prepared;
        }
        return fail(Errno(error));
    }
    prepared.m_temp = temp;
    // The umask may have narrowed the bits at creation; the copy gets exactly the source's.
    bool ok = !mode || ::fchmod(fd.get(), createMode) == 0;
    // The fsync puts the contents on disk before a rename can make the target's name point to
    // them.
    ok = ok && Fill(fill, fd.get()) && ::fsync(fd.get()) == 0;
    // reset comes first so that the file is closed even after a failure, and an error from close
    // counts too.
    ok = fd.reset() && ok;
    if (!ok) {
        const int error = errno;
        prepared.drop();
        return fail(Errno(error));
    }
    return prepared;
}

Outcome ReplaceFile(const QString& path, const FillFile& fill, const ReplaceOptions& options)
{
    return PrepareFile(path, fill, options).commit();
}

Outcome WriteWholeFile(const QString& path, const QByteArray& bytes)
{
    // Capturing bytes by reference holds because ReplaceFile runs the fill before it returns; a
    // PreparedFile may run it later.
    return ReplaceFile(path, [&](int fd) { return WriteAll(fd, bytes); });
}

Outcome WritePrivateFile(const QString& path, const QByteArray& bytes)
{
    ReplaceOptions options;
    options.mode = kPrivateFileMode;
    return ReplaceFile(
        path, [&](int fd) { return WriteAll(fd, bytes); }, options);
}

bool MakePrivateFolder(const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // The missing folders, from the deepest up to the first that exists.
    QStringList missing;
    // With only "/a" present, "/a/b/c" gives "/a/b", "/a/b/c": parents come first, as mkdir needs
    // them. The root is its own parent, which ends the walk.
    for (QString dir = absolute; !QFileInfo::exists(dir);) {
        missing.prepend(dir);
        const QString parent = QFileInfo(dir).path();
        if (parent == dir)
            break;
        dir = parent;
    }
    for (const QString& dir : missing) {
        const QByteArray native = QFile::encodeName(dir);
        // A folder that turned up since the check gives EEXIST and keeps its mode; the final isDir
        // test refuses anything else found at the path.
        if (::mkdir(native.constData(), 0700) == 0)
            ::chmod(native.constData(), 0700); // a umask such as 0277 narrows even 0700
        else if (errno != EEXIST)
            return false;
    }
    return QFileInfo(absolute).isDir();
}

bool IsUnsharedOwnFolder(const QString& path)
{
    struct stat st
    {
    };
    // stat follows a link, so the folder it leads to is judged: 0755 passes, 0775 fails on the
    // group's write bit.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

PreparedFile PrepareCopy(const QString& source, const QString& target)
{
    // Shared because std::function needs a copyable callable and Fd cannot be copied. It also
    // keeps the source open until an in-place commit has read it.
    auto in = std::make_shared<Fd>(
        ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st
    {
    };
    if (!in->valid() || ::fstat(in->get(), &st) != 0)
        return PreparedFile(Errno(errno));
    if (!S_ISREG(st.st_mode))
        return PreparedFile(Outcome::Failure(QStringLiteral("It is not a regular file.")));
    auto copy = [in](int out) {
        if (::lseek(in->get(), 0, SEEK_SET) != 0)
            return false;
        // Kernel-side where the file systems allow it: the document never passes through
        // our memory a second time.
        for (;;) {
            // Null offsets make the call use and advance both descriptors' own positions. A short
            // copy thus continues on the next turn, and the read loop below can take over midway
            // without losing or repeating bytes.
            const ssize_t n = ::copy_file_range(in->get(), nullptr, out, nullptr, 1 << 30, 0);
            if (n == 0)
                return true;
            if (n > 0 || errno == EINTR)
                continue;
            // These errors mean that the call cannot serve this pair of files, so plain reads and
            // writes are tried instead.
            if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
                return false;
            break;
        }
        char chunk[1 << 16];
        for (;;) {
            const ssize_t n = ::read(in->get(), chunk, sizeof chunk);
            if (n == 0)
                return true;
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            if (!WriteBytes(out, chunk, n))
                return false;
        }
    };
    ReplaceOptions options;
    options.mode = st.st_mode & 0777u;
    options.inPlaceWhenFolderReadOnly = true;
    return PrepareFile(target, copy, options);
}

Outcome CopyFileTo(const QString& source, const QString& target)
{
    return PrepareCopy(source, target).commit();
}

} // namespace corvana
