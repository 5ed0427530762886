/*
 * Keeps a document's unsaved removals in a small JSON file and offers to make them again when that
 * document is next opened. RecoveryRecordOf and RecoveryBytes lead from the session to the file;
 * ReadSmallFile, ParseRecovery and MatchRecovery lead back, each giving nothing rather than a
 * part. RecoveryKeeper drives both ways from the session's and the table's signals. Its m_path is
 * empty when the document has no file to keep, and while m_offerPending is set nothing is written,
 * so that the old file lasts until the user has answered.
 */
#include "session/recoveryfile.h"

#include "platform/numbers.h"
#include "platform/savefile.h"
#include "session/documentsession.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QtEndian>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvana {

namespace {

const QString kFormat = QStringLiteral("corvana-recovery");
// ParseRecovery refuses any other number, so a change to what RecoveryBytes writes needs a new one
// here.
constexpr int kVersion = 1;
// Far more than a recovery file of millions of removals takes; anything larger is not ours.
constexpr qint64 kMaxRecoveryBytes = qint64{256} << 20;

// The first eight bytes of a SHA-256 over the URL, a zero byte and the title, as scanned. The zero
// byte keeps "ab" with "c" apart from "a" with "bc". Reading the bytes as big-endian gives the
// same number on every machine.
quint64 Fingerprint(const LinkTableModel& table, qsizetype source)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const std::string_view url = table.scanned(LinkTableModel::Urls).bytesAt(source);
    const std::string_view title = table.scanned(LinkTableModel::Titles).bytesAt(source);
    hash.addData(QByteArrayView(url.data(), static_cast<qsizetype>(url.size())));
    hash.addData(QByteArrayView("\0", 1));
    hash.addData(QByteArrayView(title.data(), static_cast<qsizetype>(title.size())));
    return qFromBigEndian<quint64>(hash.resultView().data());
}

// The whole file, when it is a regular file of a sane size; nothing otherwise.
std::optional<QByteArray> ReadSmallFile(const QString& path)
{
    // O_NOFOLLOW refuses a symbolic link as the last part of the path, and O_NONBLOCK keeps the
    // opening of a named pipe from waiting for a writer.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    QFile file;
    // Once this succeeds the QFile closes the descriptor on every return below; until then it has
    // to be closed by hand.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    struct stat st
    {
    };
    // Asked of the open descriptor and not of the path, so the answer is about the very file that
    // is read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxRecoveryBytes)
        return std::nullopt;
    // One byte more than the limit is asked for, so a file that grew after the size was checked is
    // noticed: 268,435,457 bytes read means too large.
    QByteArray bytes = file.read(kMaxRecoveryBytes + 1);
    if (bytes.size() > kMaxRecoveryBytes)
        return std::nullopt;
    return bytes;
}

} // namespace

QString RecoveryFolder()
{
    // Kept across restarts, but not worth a backup: the XDG state folder.
#if QT_VERSION >= QT_VERSION_CHECK(6, 7, 0)
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericStateLocation);
#else
    // An unset or relative value is not used, and the default below the home folder takes its
    // place.
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (!QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
#endif
    return base + QStringLiteral("/corvana");
}

Outcome PrepareRecoveryFolder(const QString& folder)
{
    // A symbolic link is let through to the checks below, where lstat does not follow it and the
    // folder is refused with a message of its own.
    if (!MakePrivateFolder(folder) && !QFileInfo(folder).isSymLink())
        return Outcome::Failure(SystemErrorText(errno));
    const QByteArray native = QFile::encodeName(folder);
    struct stat st
    {
    };
    if (::lstat(native.constData(), &st) != 0)
        return Outcome::Failure(SystemErrorText(errno));
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return Outcome::Failure(QStringLiteral("It is not a folder of the user's own."));
    // Takes away what group and others may do: 0755 & 0077 is 0055, so the mode becomes 0700,
    // while 0700 gives 0 and is left alone.
    if ((st.st_mode & 0077u) != 0 && ::chmod(native.constData(), 0700) != 0)
        return Outcome::Failure(SystemErrorText(errno));
    return {};
}

// Tells which document a recovery file belongs to; nothing for a list that came from neither a
// file nor a browser's store.
std::optional<RecoveryRecord> RecoveryDocumentOf(const DocumentSession& session)
{
    RecoveryRecord record;
    if (const BrowserOrigin* browser = session.browserOrigin()) {
        record.browser = true;
        record.document = browser->profile.store;
    } else if (!session.filePath().isEmpty()) {
        record.document = session.filePath();
    } else {
        return std::nullopt;
    }
    const QFileInfo info(record.document);
    // The canonical path gives a file reached through a symbolic link the same record as when it
    // is opened directly. It is empty when the file no longer exists, and the absolute path then
    // stands in.
    const QString canonical = info.canonicalFilePath();
    record.document = canonical.isEmpty() ? info.absoluteFilePath() : canonical;
    return record;
}

QString RecoveryPath(const QString& folder, const RecoveryRecord& document)
{
    // The prefix gives a path opened as a store another name than the same path opened as a file.
    // The name keeps 24 hex digits, 96 bits, of the hash; offerRestore still compares the document
    // written inside.
    const QByteArray key =
        (document.browser ? QByteArrayLiteral("store:") : QByteArrayLiteral("file:")) +
        document.document.toUtf8();
    const QByteArray hash = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex();
    return folder + QStringLiteral("/recovery-") + QString::fromLatin1(hash.left(24)) +
           QStringLiteral(".json");
}

std::optional<RecoveryRecord> RecoveryRecordOf(const DocumentSession& session)
{
    std::optional<RecoveryRecord> record = RecoveryDocumentOf(session);
    if (!record)
        return std::nullopt;
    const LinkTableModel& table = session.table();
    record->entries = table.scannedCount();
    const std::vector<qsizetype>& present = table.presentSources();
    record->removed.reserve(static_cast<std::size_t>(record->entries) - present.size());
    // Walks all source indexes beside the ascending list of those present. With five entries and
    // {0, 2, 3} present, 1 and 4 are recorded, in ascending order as ParseRecovery demands.
    auto it = present.begin();
    for (qsizetype s = 0; s < record->entries; ++s) {
        if (it != present.end() && *it == s)
            ++it;
        else
            record->removed.push_back({s, Fingerprint(table, s)});
    }
    return record;
}

QByteArray RecoveryBytes(const RecoveryRecord& record)
{
    QJsonArray removed;
    for (const RecoveryRecord::Removed& r : record.removed) {
        // The fingerprint goes out as text because a JSON number read as a double is exact only up
        // to 2^53. Zeros fill it to 16 digits, the length ParseRecovery insists on: 0xab becomes
        // "00000000000000ab".
        removed.append(QJsonArray{static_cast<qint64>(r.source),
                                  QString::number(r.fingerprint, 16).rightJustified(16, u'0')});
    }
    const QJsonObject object{{QStringLiteral("format"), kFormat},
                             {QStringLiteral("version"), kVersion},
                             {QStringLiteral("document"), record.document},
                             {QStringLiteral("browser"), record.browser},
                             {QStringLiteral("entries"), static_cast<qint64>(record.entries)},
                             {QStringLiteral("removed"), removed}};
    // The same record gives the same bytes, which write() relies on to leave out a needless write.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<RecoveryRecord> ParseRecovery(const QByteArray& bytes)
{
    QJsonParseError error{};
    const QJsonDocument json = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !json.isObject())
        return std::nullopt;
    const QJsonObject object = json.object();
    const auto count = [](const QJsonValue& value) -> std::optional<qint64> {
        // Whole, not negative and exact in a double.
        if (!value.isDouble())
            return std::nullopt;
        const double d = value.toDouble();
        // 9007199254740992 is 2^53. A value such as 3.5 fails the second test, as it comes back
        // from the integer as 3.
        if (!(d >= 0 && d <= 9007199254740992.0) ||
            d != static_cast<double>(static_cast<qint64>(d)))
            return std::nullopt;
        return static_cast<qint64>(d);
    };
    const auto entries = count(object.value(QStringLiteral("entries")));
    const QJsonValue document = object.value(QStringLiteral("document"));
    const QJsonValue browser = object.value(QStringLiteral("browser"));
    const QJsonValue removed = object.value(QStringLiteral("removed"));
    // A missing key gives an undefined value, which reads as an empty string or 0 and is of none
    // of the types asked for, so it is refused here too.
    if (object.value(QStringLiteral("format")).toString() != kFormat ||
        object.value(QStringLiteral("version")).toInt() != kVersion || !entries ||
        !document.isString() || document.toString().isEmpty() || !browser.isBool() ||
        !removed.isArray())
        return std::nullopt;
    RecoveryRecord record;
    record.document = document.toString();
    record.browser = browser.toBool();
    record.entries = static_cast<qsizetype>(*entries);
    const QJsonArray list = removed.toArray();
    record.removed.reserve(static_cast<std::size_t>(list.size()));
    for (const QJsonValue& item : list) {
        // An item that is no array gives an empty one, and at() past its end an undefined value,
        // so the parts can be read before the size is checked.
        const QJsonArray pair = item.toArray();
        const auto source = count(pair.at(0));
        bool hex = false;
        const QString print = pair.at(1).toString();
        const quint64 fingerprint = print.toULongLong(&hex, 16);
        // Sources must rise strictly and stay below entries: 4 followed by 4, or 7 among 7
        // entries, refuses the whole file. MatchRecovery can therefore use them as indexes without
        // duplicates.
        if (pair.size() != 2 || !source || *source >= record.entries || print.size() != 16 ||
            !hex || (!record.removed.empty() && *source <= record.removed.back().source))
            return std::nullopt;
        record.removed.push_back({static_cast<qsizetype>(*source), fingerprint});
    }
    return record;
}

std::optional<std::vector<qsizetype>> MatchRecovery(const RecoveryRecord& record,
                                                    const DocumentSession& session)
{
    const std::optional<RecoveryRecord> listed = RecoveryDocumentOf(session);
    const LinkTableModel& table = session.table();
    // The number of entries has to agree before any fingerprint is taken, since that is what keeps
    // each recorded source inside this table.
    if (!listed || listed->document != record.document || listed->browser != record.browser ||
        table.scannedCount() != record.entries)
        return std::nullopt;
    std::vector<qsizetype> sources;
    sources.reserve(record.removed.size());
    for (const RecoveryRecord::Removed& r : record.removed) {
        // One entry that differs gives up the whole record, as the other indexes may then no
        // longer mean the same links.
        if (Fingerprint(table, r.source) != r.fingerprint)
            return std::nullopt;
        sources.push_back(r.source);
    }
    return sources;
}

QString RestoreQuestion(qsizetype removals)
{
    return CountedSentence(
        removals, QStringLiteral("Corvana was closed with 1 removal not saved. Restore it?"),
        QStringLiteral("Corvana was closed with %1 removals not saved. Restore them?"));
}

RecoveryKeeper::RecoveryKeeper(DocumentSession& session, MessageBoxes& messages, QString folder,
                               QObject* parent)
    : QObject(parent), m_session(session), m_messages(messages), m_folder(std::move(folder))
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(kWriteDelayMs);
    connect(&m_timer, &QTimer::timeout, this, &RecoveryKeeper::write);
    connect(&m_session.table(), &LinkTableModel::countsChanged, this, &RecoveryKeeper::changed);
    connect(&m_session, &DocumentSession::changedChanged, this, &RecoveryKeeper::changed);
    // The list being replaced was saved or given up on: its file goes with it.
    connect(&m_session, &DocumentSession::replacing, this, [this] {
        // A pending offer means the user has not been asked yet, so that file stays for the next
        // opening.
        m_timer.stop();
        if (!m_offerPending)
            remove();
        // With no path, the signals sent while the new table is put in place cannot start a write
        // for the old document; opened sets the new path.
        m_path.clear();
        m_offerPending = false;
    });
    connect(&m_session, &DocumentSession::opened, this, [this] {
        const std::optional<RecoveryRecord> document = RecoveryDocumentOf(m_session);
        m_path = document ? RecoveryPath(m_folder, *document) : QString();
        m_offerPending = !m_path.isEmpty() && QFileInfo::exists(m_path);
        // Asked once the opening has finished and the window shows the list.
        if (m_offerPending)
            QMetaObject::invokeMethod(this, &RecoveryKeeper::offerRestore, Qt::QueuedConnection);
    });
}

void RecoveryKeeper::changed()
{
    // A running timer is not started again, so during steady changes a write still comes
    // kWriteDelayMs after the first of them.
    if (m_path.isEmpty() || m_offerPending || m_timer.isActive())
        return;
    m_timer.start();
}

void RecoveryKeeper::flush()
{
    // Writes at once what the timer was still holding back; with no timer running there is nothing
    // new to write.
    if (m_timer.isActive()) {
        m_timer.stop();
        write();
    }
}

void RecoveryKeeper::discard()
{
    m_timer.stop();
    m_offerPending = false;
    remove();
}

void RecoveryKeeper::write()
{
    if (m_path.isEmpty() || m_offerPending)
        return;
    // After a save the list is unchanged and there is no record, so the file is removed. A list
    // changed only in its addresses or folders has no removals and leaves no file either.
    const std::optional<RecoveryRecord> record =
        m_session.isChanged() ? RecoveryRecordOf(m_session) : std::nullopt;
    if (!record || record->removed.empty()) {
        remove();
        return;
    }
    QByteArray bytes = RecoveryBytes(*record);
    // The find changes the counts too; the same removals are not written again.
    if (bytes == m_written && QFileInfo::exists(m_path))
        return;
    // A recovery file that cannot be written costs nothing now; the list is as it was.
    ReplaceOptions options;
    // Only the user may read or write the file, which names the document.
    options.mode = 0600;
    const auto fill = [&bytes](int fd) { return WriteAll(fd, bytes); };
    // The folder is made ready at each write, as it may have gone meanwhile. m_written changes
    // only on success, so the same bytes are tried again at the next write after a failure.
    if (PrepareRecoveryFolder(m_folder).ok && ReplaceFile(m_path, fill, options).ok)
        m_written = std::move(bytes);
    emit written();
}

void RecoveryKeeper::remove()
{
    if (!m_path.isEmpty() && QFile::exists(m_path))
        QFile::remove(m_path);
    m_written.clear();
    emit written();
}

void RecoveryKeeper::offerRestore()
{
    // The call was queued, and the offer may have been withdrawn since by another document or by
    // discard().
    if (!m_offerPending)
        return;
    const std::optional<QByteArray> bytes = ReadSmallFile(m_path);
    const std::optional<RecoveryRecord> record =
        bytes ? ParseRecovery(*bytes) : std::optional<RecoveryRecord>();
    const std::optional<RecoveryRecord> listed = RecoveryDocumentOf(m_session);
    if (record && listed &&
        (record->document != listed->document || record->browser != listed->browser)) {
        // Another document's file under the same name: this document has none.
        m_offerPending = false;
        // Changes made while the offer was pending were not timed, so a write is asked for now.
        changed();
        return;
    }
    if (!record) {
        m_messages.MsgBox(
            QStringLiteral("The removals not saved when Corvana was last closed cannot be "
                           "restored: their recovery file \"%1\" cannot be read.")
                .arg(QDir::toNativeSeparators(m_path)));
        discard();
        return;
    }
    const std::optional<std::vector<qsizetype>> sources = MatchRecovery(*record, m_session);
    if (!sources) {
        m_messages.MsgBox(
            QStringLiteral("Corvana was closed with %1 not saved, but \"%2\" has changed since, "
                           "so they cannot be restored.")
                .arg(Counted(static_cast<qsizetype>(record->removed.size()), "removal", "removals"),
                     QDir::toNativeSeparators(record->document)));
        discard();
        return;
    }
    // Nothing to restore, so the user is not asked.
    if (sources->empty()) {
        discard();
        return;
    }
    // Declining also removes the file, so the same question does not come back at the next
    // opening.
    if (!m_messages.AskToRestore(RestoreQuestion(static_cast<qsizetype>(sources->size())))) {
        discard();
        return;
    }
    // Cleared before the entries are removed, because changed() and write() do nothing while an
    // offer is pending.
    m_offerPending = false;
    m_session.table().removeSources(*sources);
    changed(); // written again, as it is now this run's list
}

} // namespace corvana
