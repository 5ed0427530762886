/*
 * Holds one open document: it turns the bytes into a table of links, tracks how that table differs
 * from the last saved state, and sends results to a shortcut file or back to a browser's store.
 * Files and browser profiles both end in list(), which replaces text, structure, table and browser
 * origin together. The table's signals lead to updateChanged(), which compares the table with the
 * snapshots that markSaved() takes. A large file's backup is prepared on another thread, but
 * committed through settleBackup() by the session itself. Source indexes tie table entries,
 * snapshots and browser places together.
 */
#include "session/documentsession.h"

#include "extract/anchorscan.h"
#include "extract/charrefs.h"
#include "extract/foldertree.h"
#include "extract/loader.h"
#include "output/shortcut.h"
#include "platform/headroom.h"

#include <QDir>
#include <QLocale>
#include <algorithm>
#include <future>
#include <iterator>
#include <numeric>
#include <system_error>

namespace corvana {

namespace {

// Folders dropped in one list and not in the other; either may be shorter.
qsizetype CountNewlyDropped(const std::vector<bool>& from, const std::vector<bool>& to)
{
    // A folder past the end of from counts as not dropped there, and one past the end of to needs
    // no look. With from {1,0} and to {1,1,1} the result is 2.
    qsizetype n = 0;
    for (std::size_t f = 0; f < to.size(); ++f) {
        if (to[f] && !(f < from.size() && from[f]))
            ++n;
    }
    return n;
}

qsizetype CountMissing(const std::vector<qsizetype>& from, const std::vector<qsizetype>& in)
{
    // Both lists must be in ascending order, because each search starts where the last one
    // stopped. With from {0,2,5} and in {0,5}, the search for 2 lands on 5 and counts one missing;
    // 5 is then found at that same place.
    qsizetype n = 0;
    auto it = in.begin();
    for (const qsizetype s : from) {
        it = std::lower_bound(it, in.end(), s);
        if (it == in.end() || *it != s)
            ++n;
    }
    return n;
}

} // namespace

DocumentSession::DocumentSession(QObject* parent)
    : QObject(parent), m_table(new LinkTableModel(this)),
      m_checker(new LinkChecker(LinkCheckOptions::fromEnvironment(), this))
{
    // The document's "&amp;" in an address stands for "&", as a browser reads it.
    m_table->setDecoder(DecodeCharacterReferences);
    m_table->setAddressDecoder(DecodeAttributeValue);
    m_checker->setAddressOf([](const QString& text) { return DecodeAttributeValue(text); });
    connect(m_table, &LinkTableModel::countsChanged, this, &DocumentSession::updateChanged);
    connect(m_table, &LinkTableModel::addressesChanged, this, &DocumentSession::updateChanged);
    connect(m_table, &LinkTableModel::droppedFoldersChanged, this, &DocumentSession::updateChanged);
}

DocumentSession::~DocumentSession()
{
    // The listing succeeded, so its copy is still wanted; the window may be gone.
    blockSignals(true);
    // Waits for a copy still being written while the session is whole, since the worker's task
    // uses this object. Signals are blocked first because settling emits backupSettled.
    settleBackup();
}

void DocumentSession::settleBackup()
{
    // get() blocks until the worker is done and leaves the future invalid, so a second call does
    // nothing and no copy is committed twice.
    if (m_backupCopy.valid())
        putBackupInPlace(m_backupCopy.get(), m_backupName);
}

void DocumentSession::settleBackupIfWritten()
{
    // The zero wait only asks, so the user interface is not held up. A queued call can arrive
    // after settleBackup() has taken its copy; it then finds no valid future, or a newer copy that
    // is left alone while it runs.
    if (m_backupCopy.valid() &&
        m_backupCopy.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
        settleBackup();
}

void DocumentSession::putBackupInPlace(PreparedFile prepared, const QString& name)
{
    // Cleared first so that a success leaves no old message behind. A failed backup is only
    // recorded here and announced by the signal; it does not make opening the document fail.
    m_backupProblem.clear();
    if (const Outcome made = prepared.commit(); !made.ok)
        m_backupProblem = QStringLiteral("No backup copy \"%1\" could be made: %2")
                              .arg(QDir::toNativeSeparators(name), made.error);
    emit backupSettled();
}

bool DocumentSession::open(QByteArray bytes, const QString& name, Origin origin,
                           ProgressDisplay& progress)
{
    // Without a browser origin, writeBack() refuses the list.
    return list(std::move(bytes), name, origin, progress, nullptr);
}

bool DocumentSession::list(QByteArray bytes, const QString& name, Origin origin,
                           ProgressDisplay& progress, std::unique_ptr<BrowserOrigin> browser)
{
    // Built beside the current table and put in place only when whole, so that running out
    // of memory leaves the session as it was. The lists share the text's bytes, so keeping
    // the old ones meanwhile costs no copy.
    try {
        TextBuffer text;
        LoadDocument(std::move(bytes), text);
        LinkTable table = ScanAnchors(text, progress);
        // Listed with too little room left, the window could not paint or start a thread.
        if (!HasAddressSpace(ListingHeadroom()))
            throw std::bad_alloc();
        // Sent while the old text and table are still in place, and only once the new ones have
        // been built.
        emit replacing();
        m_checker->clear();
        m_text = std::move(text);
        m_structure = std::move(table.structure);
        m_name = name;
        m_origin = origin;
        m_browser = std::move(browser);
        m_topFolders.assign(m_structure.folders().size(), false);
        // The places are matched to folders by index, so with a different count no folder is
        // marked as a top one.
        if (m_browser && m_browser->folderPlaces.size() == m_topFolders.size()) {
            for (std::size_t f = 0; f < m_topFolders.size(); ++f)
                m_topFolders[f] = m_browser->folderPlaces[f].size() == 1;
        }
        // The size has to be read before the URLs are moved into the table below. Three URLs give
        // the saved list {0, 1, 2}.
        m_saved.resize(static_cast<std::size_t>(table.urls.size()));
        std::iota(m_saved.begin(), m_saved.end(), qsizetype{0}); // every entry, as setTable
        m_table->setTable(std::move(table.urls), std::move(table.titles)); // clears the history
        // Comes after setTable so that the snapshots describe the new table, including its
        // addresses and dropped folders.
        markSaved();
        emit opened();
        return true;
    } catch (const std::bad_alloc&) {
        progress.end();
        return false;
    }
}

// The outcome tells only whether the document was read and listed; a backup problem is kept in
// m_backupProblem instead. A browser's store goes to openProfile() and gets no backup here,
// whatever the argument says.
Outcome DocumentSession::openFile(const QString& name, ProgressDisplay& progress, bool backup)
{
    DocumentFile document = ReadDocumentFile(name);
    if (!document.bytes)
        return Outcome::Failure(document.error);
    std::optional<browser::BrowserProfile> store;
    try {
        store = StoreProfileOf(name, *document.bytes);
    } catch (const std::bad_alloc&) {
        return Outcome::Failure(kNotEnoughMemory);
    }
    if (store) {
        document.bytes.reset(); // read again by the store's own reader
        return openProfile(*store, progress);
    }
    // The backup is copied file to file, so the loader keeps the only reference to the
    // bytes read. A big document's list is not held up by the copy, on the processor or on
    // the disk: its copy starts once the list is ready and is put in place when whole.
    const bool copyAfterwards = document.bytes->size() >= kBackupAfterListingFrom;
    if (!open(std::move(*document.bytes), name, Origin::File, progress))
        return Outcome::Failure(kNotEnoughMemory);
    if (!backup)
        return {};
    const QString backupName = name + QStringLiteral(".backup");
    // The names are captured by value because the worker may outlive this call. Running out of
    // memory becomes a failed PreparedFile, so that get() does not throw it later, when the
    // destructor may be the one settling the copy.
    auto prepare = [name, backupName] {
        try {
            return PrepareCopy(name, backupName);
        } catch (const std::bad_alloc&) {
            return PreparedFile(Outcome::Failure(kNotEnoughMemory));
        }
    };
    settleBackup(); // the document listed before keeps its copy
    if (copyAfterwards) {
        try {
            // The async policy demands a real thread; when none can be started, the exception
            // leads to the direct copy below.
            m_backupCopy = std::async(std::launch::async, [this, prepare] {
                PreparedFile prepared = prepare();
                // Queued, so the commit runs on the session's thread and the worker leaves the
                // backup members alone.
                QMetaObject::invokeMethod(this, &DocumentSession::settleBackupIfWritten,
                                          Qt::QueuedConnection);
                return prepared;
            });
            // Can be set after the launch, because the queued call waits for this thread's event
            // loop. It must stay paired with m_backupCopy, as settleBackup() uses both.
            m_backupName = backupName;
            return {};
        } catch (const std::system_error&) {
            // No thread to spare: copied now instead.
        }
    }
    putBackupInPlace(prepare(), backupName);
    return {};
}

Outcome DocumentSession::openProfile(const browser::BrowserProfile& profile,
                                     ProgressDisplay& progress)
{
    QByteArray html;
    std::unique_ptr<BrowserOrigin> origin;
    Outcome read;
    // The step works on locals by reference, so runStore() must not return before it has finished.
    // The exception is caught inside the step and handed over as an outcome, so it need not cross
    // whatever m_runStore does.
    runStore(QStringLiteral("Reading bookmarks..."), [&] {
        try {
            read = m_stores.read(profile, html, origin);
        } catch (const std::bad_alloc&) {
            read = Outcome::Failure(kNotEnoughMemory);
        }
    });
    if (!read.ok)
        return read;
    if (!list(std::move(html), profile.displayName(), Origin::Other, progress, std::move(origin)))
        return Outcome::Failure(kNotEnoughMemory);
    return {};
}

browser::RemovedPlaces DocumentSession::removedPlaces() const
{
    if (!m_browser)
        return {};
    return StoreRoundTrip::RemovedPlaces(*m_browser, m_table->presentSources());
}

browser::RemovedPlaces DocumentSession::droppedFolderPlaces() const
{
    if (!m_browser || m_browser->folderPlaces.size() != m_structure.folders().size())
        return {}; // folders not told apart: none goes
    const std::vector<bool> kept = KeptFolders(FolderTree(m_structure), m_table->presentSources(),
                                               m_table->droppedFolders(), m_topFolders);
    browser::RemovedPlaces dropped;
    // With kept {true, false, true}, only the place of folder 1 is returned.
    for (std::size_t f = 0; f < kept.size(); ++f) {
        if (!kept[f])
            dropped.push_back(m_browser->folderPlaces[f]);
    }
    return dropped;
}

browser::WriteBackResult DocumentSession::writeBack(const QString& path)
{
    browser::WriteBackResult written;
    if (!m_browser) {
        written.outcome =
            Outcome::Failure(QStringLiteral("The list was not opened from a browser."));
        return written;
    }
    bool enough = true;
    try {
        browser::RemovedPlaces removed = removedPlaces();
        // Links and folders go to the store as one list of removals.
        const browser::RemovedPlaces folders = droppedFolderPlaces();
        removed.insert(removed.end(), folders.begin(), folders.end());
        browser::MovedPlaces moved;
        // A new address is sent only for an entry that still has a row and a known place; an
        // updated link that was removed later is left out of the moves.
        for (const auto& [source, address] : m_table->updatedAddresses()) {
            if (m_table->rowOfSource(source) >= 0 &&
                static_cast<std::size_t>(source) < m_browser->places.size())
                moved.push_back({m_browser->places[static_cast<std::size_t>(source)], address});
        }
        runStore(QStringLiteral("Writing back..."), [&] {
            try {
                written = m_stores.writeBack(*m_browser, removed, path, moved);
            } catch (const std::bad_alloc&) {
                enough = false;
            }
        });
    } catch (const std::bad_alloc&) {
        enough = false;
    }
    if (!enough) {
        // Nothing is replaced before the new contents are whole.
        written = {};
        written.outcome = Outcome::Failure(kNotEnoughMemoryToSave);
        return written;
    }
    // After a failure the snapshots stay as they were, so the list still counts as unsaved.
    if (written.outcome.ok)
        markSaved();
    return written;
}

void DocumentSession::runStore(const QString& doing, const std::function<void()>& step)
{
    // Without a runner installed, the step runs directly on the calling thread.
    if (m_runStore)
        m_runStore(doing, step);
    else
        step();
}

qsizetype DocumentSession::removedSinceSaved() const
{
    // With 0, 1, 2, 3 saved and 0, 2, 4 present, links 1 and 3 are missing, giving 2.
    return CountMissing(m_saved, m_table->presentSources());
}

qsizetype DocumentSession::restoredSinceSaved() const
{
    // The same comparison turned round: in that example only link 4 is new, giving 1.
    return CountMissing(m_table->presentSources(), m_saved);
}

qsizetype DocumentSession::updatedSinceSaved() const
{
    const std::map<qsizetype, QString>& now = m_table->updatedAddresses();
    // The first loop counts addresses that are new or differ from the saved ones, the second those
    // saved but since taken back. Saved {3: a, 5: b} against {3: c, 7: d} gives 2 + 1 = 3.
    qsizetype n = 0;
    for (const auto& [source, address] : now) {
        const auto saved = m_savedAddresses.find(source);
        n += saved == m_savedAddresses.end() || saved->second != address ? 1 : 0;
    }
    for (const auto& [source, address] : m_savedAddresses)
        n += now.contains(source) ? 0 : 1;
    return n;
}

qsizetype DocumentSession::foldersDroppedSinceSaved() const
{
    return CountNewlyDropped(m_savedDropped, m_table->droppedFolders());
}

qsizetype DocumentSession::foldersRestoredSinceSaved() const
{
    return CountNewlyDropped(m_table->droppedFolders(), m_savedDropped);
}

void DocumentSession::markSaved()
{
    m_saved = m_table->presentSources();
    m_savedAddresses = m_table->updatedAddresses();
    m_savedDropped = m_table->droppedFolders();
    m_table->undoStack().setClean();
    // Must come last, as it compares the table with the snapshots just taken.
    updateChanged();
}

void DocumentSession::updateChanged()
{
    // Contents are compared rather than undo steps, so removing a link and putting it back counts
    // as unchanged. Dropped folders are compared by count because their lists may differ in length
    // yet mean the same: {} and {false, false} both drop nothing.
    const bool changed = m_saved != m_table->presentSources() ||
                         m_savedAddresses != m_table->updatedAddresses() ||
                         foldersDroppedSinceSaved() > 0 || foldersRestoredSinceSaved() > 0;
    if (changed == m_changed)
        return;
    m_changed = changed;
    emit changedChanged(changed);
}

QString DocumentSession::unsavedQuestion(const QString& doing) const
{
    // Names only the first kind of change found: with 3 links removed and 2 updated, it speaks of
    // the 3. To be asked only when something has changed, since the last branch assumes a restored
    // folder.
    QString what;
    if (const qsizetype removed = removedSinceSaved(); removed > 0)
        what = Counted(removed, "link was removed", "links were removed");
    else if (const qsizetype restored = restoredSinceSaved(); restored > 0)
        what = Counted(restored, "removed link was put back", "removed links were put back");
    else if (const qsizetype updated = updatedSinceSaved(); updated > 0)
        what = Counted(updated, "link was given a new address", "links were given new addresses");
    else if (const qsizetype dropped = foldersDroppedSinceSaved(); dropped > 0)
        what = Counted(dropped, "empty folder was removed", "empty folders were removed");
    else
        what = Counted(foldersRestoredSinceSaved(), "removed folder was put back",
                       "removed folders were put back");
    return what + QStringLiteral(" and not saved. Save the remaining links before %1?").arg(doing);
}

Outcome DocumentSession::writeShortcut(qsizetype source, const QString& path,
                                       TextEncoding* written) const
{
    const TextList& urls = m_table->scanned(LinkTableModel::Urls);
    const QString url = ShortcutUrl(m_table->address(source), filePath());
    // Whatever it is shown as, an address kept as listed goes out as the document's own bytes.
    const bool asListed = url == urls.at(source);
    // Set before the write, so the caller gets the encoding even when writing fails; a null
    // pointer means it is not wanted.
    if (written)
        *written = asListed ? urls.encoding() : TextEncoding::Utf8;
    return asListed ? WriteShortcutFile(path, urls.bytesAt(source))
                    : WriteShortcutFile(path, url, TextEncoding::Utf8);
}

QString DocumentSession::openLink(qsizetype source, const QString& path, OleContainer& opener) const
{
    TextEncoding sent = TextEncoding::Utf8;
    const Outcome written = writeShortcut(source, path, &sent);
    if (!written.ok) {
        return QStringLiteral("Unable to write the shortcut file \"%1\".\n%2")
            .arg(QDir::toNativeSeparators(path), written.error);
    }
    // Belongs to the next source file, so it has to be set before CreateLink. DoVerb runs only
    // when the link was created.
    opener.SourceEncoding = sent;
    int error = opener.CreateLink(path);
    if (error == 0)
        error = opener.DoVerb();
    switch (error) {
    case oleerror::kNoAssociatedApplication:
        return QStringLiteral("Unable To Find Associated Application");
    case oleerror::kFileNotFound:
        return QStringLiteral("Unable To Find Associated Application - Check Settings");
    case oleerror::kNoAddress:
        return QStringLiteral("The link has no address that can be opened.");
    case oleerror::kAddressTooLong:
        return QStringLiteral("The link's address is too long to be passed to the browser.");
    // An empty text means there is nothing to tell the user: success, or a code without a message
    // of its own.
    default:
        return {};
    }
}

QStringList DocumentSession::addressesOf(const std::vector<qsizetype>& rows) const
{
    QStringList addresses;
    for (const qsizetype row : rows) {
        // Rows outside the table are skipped, so the result can be shorter than the list given. A
        // row is a position in the table as shown and has to be turned into a source index before
        // its address is read.
        if (row >= 0 && row < m_table->count())
            addresses.append(m_table->address(m_table->sourceIndex(row)));
    }
    return addresses;
}

QString DocumentSession::folderOf(qsizetype source) const
{
    return m_structure.folderPath(m_structure.folderOf(source));
}

QString DocumentSession::notALinkReason(qsizetype source) const
{
    return m_structure.notALinkReason(source);
}

} // namespace corvana
