#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace corvana {

// Success, or the reason for a failure in words for the user.
struct Outcome
{
    bool ok = true;
    QString error;
    static Outcome Failure(QString why) { return {false, std::move(why)}; }
};

inline const QString kNotEnoughMemoryToSave =
    QStringLiteral("There is not enough memory to save it.");

// The system's words for an errno value ("No space left on device").
QString SystemErrorText(int error);

// Writes the new contents to an open descriptor; errno tells why when it returns false.
// Running out of memory in it is reported as kNotEnoughMemoryToSave, the file left as it was.
using FillFile = std::function<bool(int fd)>;

struct ReplaceOptions
{
    // Permission bits for the new file; otherwise those of the regular file it replaces, or
    // of a newly created file.
    std::optional<unsigned> mode;
    // Where the folder cannot be written, an existing regular file is rewritten in place
    // (never made readable by more people than mode allows).
    bool inPlaceWhenFolderReadOnly = false;
};

// A new version of a file, written beside it and put in its place by commit(); dropped,
// leaving the file as it was, unless committed. Where the folder cannot be written and an
// existing file is rewritten in place, nothing is written before the commit.
class PreparedFile
{
public:
    PreparedFile() = default;
    explicit PreparedFile(Outcome failure) : m_outcome(std::move(failure)) {}
    PreparedFile(PreparedFile&& other) noexcept;
    PreparedFile& operator=(PreparedFile&& other) noexcept;
    PreparedFile(const PreparedFile&) = delete;
    PreparedFile& operator=(const PreparedFile&) = delete;
    ~PreparedFile();

    Outcome commit();

private:
    friend PreparedFile PrepareFile(const QString&, FillFile, const ReplaceOptions&);
    void drop();

    Outcome m_outcome;
    QByteArray m_target;
    QByteArray m_temp;  // the new version, until renamed
    FillFile m_inPlace; // the contents, when the file is rewritten in place
    ReplaceOptions m_options;
};

PreparedFile PrepareFile(const QString& path, FillFile fill, const ReplaceOptions& options = {});

// Replaces path whole or not at all, through a new file renamed over it. A symbolic link
// at path is replaced by a regular file; its target is never written. Any other file that
// is not a regular file (a folder, a pipe) is refused.
Outcome ReplaceFile(const QString& path, const FillFile& fill, const ReplaceOptions& options = {});

// Writes all of bytes to fd; false (errno set) when a write fails.
bool WriteAll(int fd, const QByteArray& bytes);

// ReplaceFile with the given bytes.
Outcome WriteWholeFile(const QString& path, const QByteArray& bytes);

// The mode of the files that only their owner may read: the program's own copies of the
// user's bookmarks, settings and results, as a browser keeps its store.
constexpr unsigned kPrivateFileMode = 0600;

// ReplaceFile with the given bytes, the new file readable by its owner only.
Outcome WritePrivateFile(const QString& path, const QByteArray& bytes);

// Creates path and any missing folder above it, each readable by its owner only (0700,
// whatever the umask); folders that exist are left as they are. False when path is not a
// folder afterwards.
bool MakePrivateFolder(const QString& path);

// True when path is a folder that belongs to the running user and that no group or other
// user may write (a sticky bit does not make it theirs).
bool IsUnsharedOwnFolder(const QString& path);

// Copies the file source to target with ReplaceFile: byte for byte, with the source's
// permission bits, rewritten in place where the folder cannot be written.
Outcome CopyFileTo(const QString& source, const QString& target);
PreparedFile PrepareCopy(const QString& source, const QString& target);

} // namespace corvana
