#pragma once

#include "platform/savefile.h"
#include "services/services.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <optional>
#include <vector>

namespace corvana {

class DocumentSession;

// The removals of a changed list, as kept until they are saved: which document or browser
// store they belong to, how many entries it listed, and each removed entry's source index
// with a fingerprint of its address and title, so that a document changed since is never
// pruned by them.
struct RecoveryRecord
{
    QString document;      // the file's or the browser store's path
    bool browser = false;  // the document is a browser's store
    qsizetype entries = 0; // the entries listed when the removals were made
    struct Removed
    {
        qsizetype source;
        quint64 fingerprint;
        bool operator==(const Removed&) const = default;
    };
    std::vector<Removed> removed; // ascending by source

    bool operator==(const RecoveryRecord&) const = default;
};

// The per-user state folder that recovery files go in ($XDG_STATE_HOME/corvana).
QString RecoveryFolder();
// Creates folder 0700 (its parents as usual) or, when it is there, makes sure it is the
// user's own folder and not a link, and takes away the others' access.
Outcome PrepareRecoveryFolder(const QString& folder);

// Which document the session lists: a file's or a browser store's absolute path; nothing
// for a list that is neither (no recovery then).
std::optional<RecoveryRecord> RecoveryDocumentOf(const DocumentSession& session);
// The recovery file for a document in folder.
QString RecoveryPath(const QString& folder, const RecoveryRecord& document);

// The session's removals now: every listed entry no longer in the list.
std::optional<RecoveryRecord> RecoveryRecordOf(const DocumentSession& session);
QByteArray RecoveryBytes(const RecoveryRecord& record);
// A record read back; nothing for bytes that are not a whole recovery file.
std::optional<RecoveryRecord> ParseRecovery(const QByteArray& bytes);
// The source indexes to remove again when the record was made from the document the session
// lists now (same file or store, same entries at those places); otherwise nothing.
std::optional<std::vector<qsizetype>> MatchRecovery(const RecoveryRecord& record,
                                                    const DocumentSession& session);

// "Corvana was closed with 1,471 removals not saved. Restore them?"
QString RestoreQuestion(qsizetype removals);

// Keeps a session's unsaved removals in its recovery file, written within a second of each
// change and removed once the list is saved or no longer differs, and offers them back when
// the same document is listed again.
class RecoveryKeeper final : public QObject
{
    Q_OBJECT
public:
    RecoveryKeeper(DocumentSession& session, MessageBoxes& messages,
                   QString folder = RecoveryFolder(), QObject* parent = nullptr);

    // The recovery file of the listed document; empty when it has none.
    const QString& path() const { return m_path; }
    // Writes a change not yet written now (the program is about to be ended).
    void flush();
    // The removals were dropped on purpose: the file goes and comes back only with the next
    // change.
    void discard();
    // Asks whether to restore the removals a recovery file holds for the listed document,
    // and restores them as one undoable step. Runs by itself after each opening.
    void offerRestore();

    static constexpr int kWriteDelayMs = 400;

signals:
    // A recovery file was written or removed (tests wait for it).
    void written();

private:
    void changed();
    void write();
    void remove();

    DocumentSession& m_session;
    MessageBoxes& m_messages;
    QString m_folder;
    QString m_path;
    QTimer m_timer;
    QByteArray m_written;        // what the file holds
    bool m_offerPending = false; // the file is the last run's, not yet offered
};

} // namespace corvana
