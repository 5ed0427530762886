#pragma once

#include "extract/bookmarkstructure.h"
#include "linkcheck/linkchecker.h"
#include "linktable/linktablemodel.h"
#include "platform/numbers.h"
#include "platform/progress.h"
#include "platform/savefile.h"
#include "services/services.h"
#include "session/storeroundtrip.h"
#include "text/textbuffer.h"

#include <QObject>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace corvana {

// One open document: its name, its text, its folders, the link table with its undo history,
// what a link check found, and whether the list differs from what was opened or last saved.
// The window shows it; the commands that open, prune and save go through it.
class DocumentSession final : public QObject
{
    Q_OBJECT
public:
    // A file opened by name, or a list made from something else (a browser's store) that has
    // no file of its own to back up or to remember.
    enum class Origin { File, Other };

    explicit DocumentSession(QObject* parent = nullptr);
    ~DocumentSession() override;

    // Lists bytes already in hand as the new document, unchanged. False, with the session
    // as it was, when memory ran out.
    bool open(QByteArray bytes, const QString& name, Origin origin, ProgressDisplay& progress);
    // Reads the file and lists it. With backup, a copy "<name>.backup" is written beside it
    // once the listing succeeded (a copy that cannot be written does not stop the opening).
    // The error says why nothing changed.
    // A browser's store (a places.sqlite or a Chromium Bookmarks file, told by its content) is
    // opened as openProfile does, without a backup beside it.
    // The copy of a document of kBackupAfterListingFrom bytes or more is written beside the
    // shown list and put in place once whole (backupSettled): the list waits for no disk.
    Outcome openFile(const QString& name, ProgressDisplay& progress, bool backup);
    static constexpr qsizetype kBackupAfterListingFrom = qsizetype(4) << 20;
    // Why the last backup copy put in place could not be made, or nothing.
    const QString& backupProblem() const { return m_backupProblem; }
    // Waits for a backup copy still being written and puts it in place: whatever writes a
    // file calls this first, so that the copy is never taken of a file being replaced.
    void settleBackup();
    // Reads a browser profile's bookmarks and lists them as a bookmark file of the whole set,
    // which is first kept in the backups folder. The error says which store and why; the
    // session is then as it was.
    Outcome openProfile(const browser::BrowserProfile& profile, ProgressDisplay& progress);

    // The folder where opening a browser store keeps the set as it was read.
    QString backupFolder() const { return m_stores.backupFolder(); }
    void setBackupFolder(const QString& folder) { m_stores.setBackupFolder(folder); }
    // How a step on a browser's store (reading it, writing back) runs: by default here and
    // now; a window runs it beside its event loop, to keep painting and show what it does.
    // The runner returns when step has run, and passes on what step threw.
    using StoreRunner =
        std::function<void(const QString& doing, const std::function<void()>& step)>;
    void setStoreRunner(StoreRunner run) { m_runStore = std::move(run); }
    // The browser store the listed document came from, or null for any other document.
    const BrowserOrigin* browserOrigin() const { return m_browser.get(); }
    // The places in the set as read of the scanned entries no longer in the list.
    browser::RemovedPlaces removedPlaces() const;
    // The places in the set as read of the folders a writer leaves out now (KeptFolders).
    browser::RemovedPlaces droppedFolderPlaces() const;
    // By folder number, the folders that are a browser's own top folders: always kept.
    const std::vector<bool>& topFolders() const { return m_topFolders; }
    // Chromium family: the Bookmarks file rewritten without the removed entries and the folders
    // they emptied. Firefox: its JSON backup of the store less those written to path. Either
    // marks the list saved.
    browser::WriteBackResult writeBack(const QString& path = QString());

    const QString& name() const { return m_name; }
    Origin origin() const { return m_origin; }
    // The listed file's name; empty for a document that is not a file.
    QString filePath() const { return m_origin == Origin::File ? m_name : QString(); }
    const TextBuffer& text() const { return m_text; }
    const BookmarkStructure& structure() const { return m_structure; }
    LinkTableModel& table() { return *m_table; }
    const LinkTableModel& table() const { return *m_table; }
    // Results keyed by the entries' URL texts.
    LinkChecker& checker() { return *m_checker; }

    // The list differs from the document as opened or as last written.
    bool isChanged() const { return m_changed; }
    // Entries of the list last opened or saved that are no longer in it, and entries put
    // back (by undo) since it was saved without them.
    qsizetype removedSinceSaved() const;
    qsizetype restoredSinceSaved() const;
    // Entries whose address differs from the one last opened or saved.
    qsizetype updatedSinceSaved() const;
    // Folders dropped since the list was last opened or saved, and put back since.
    qsizetype foldersDroppedSinceSaved() const;
    qsizetype foldersRestoredSinceSaved() const;
    // Whatever wrote the current list (a save, an export, a write-back) calls this.
    void markSaved();
    // "N links were removed and not saved. Save the remaining links before <doing>?"
    QString unsavedQuestion(const QString& doing) const;

    // Writes the shortcut file for opening a scanned entry: its address decoded, a relative
    // one resolved beside the file listed; an address that needed neither keeps the
    // document's bytes exactly; written says in which encoding the address went out.
    Outcome writeShortcut(qsizetype source, const QString& path,
                          TextEncoding* written = nullptr) const;
    // Opens a scanned entry through the shortcut file at path and the opener; what to tell the
    // user when that failed, or nothing.
    QString openLink(qsizetype source, const QString& path, OleContainer& opener) const;
    // The addresses of table rows, one a line: what Copy Address puts on the clipboard.
    QStringList addressesOf(const std::vector<qsizetype>& rows) const;

    // The folder path of a scanned entry, empty when it has none.
    QString folderOf(qsizetype source) const;
    // Why a browser would not see the entry as a link; empty when it would.
    QString notALinkReason(qsizetype source) const;

signals:
    // The document was read and is about to replace the one listed (after the scan).
    void replacing();
    // A new document is listed.
    void opened();
    void changedChanged(bool changed);
    // A backup copy was put in place, or could not be made (backupProblem).
    void backupSettled();

private:
    void updateChanged();
    void runStore(const QString& doing, const std::function<void()>& step);
    void settleBackupIfWritten();
    void putBackupInPlace(PreparedFile prepared, const QString& name);

    bool list(QByteArray bytes, const QString& name, Origin origin, ProgressDisplay& progress,
              std::unique_ptr<BrowserOrigin> browser);

    QString m_name;
    StoreRoundTrip m_stores;
    StoreRunner m_runStore;
    std::unique_ptr<BrowserOrigin> m_browser;
    Origin m_origin = Origin::File;
    TextBuffer m_text;
    BookmarkStructure m_structure;
    LinkTableModel* m_table;
    LinkChecker* m_checker;
    std::vector<qsizetype> m_saved; // the source indexes present when last opened or saved
    std::map<qsizetype, QString> m_savedAddresses; // the updated addresses then
    std::vector<bool> m_savedDropped;              // the folders dropped then
    std::vector<bool> m_topFolders;
    bool m_changed = false;
    QString m_backupProblem;
    std::future<PreparedFile> m_backupCopy; // being written, for the file listed
    QString m_backupName;
};

} // namespace corvana
