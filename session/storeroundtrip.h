#pragma once

#include "browser/browsertree.h"
#include "browser/profilefinder.h"
#include "browser/removalmatch.h"
#include "platform/savefile.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace corvana {

// Where a document read from a browser's own store came from, and what write-back needs.
struct BrowserOrigin
{
    browser::BrowserProfile profile;        // family, browser's name, profile's name, store path
    browser::BrowserBookmarks set;          // as read
    std::vector<browser::NodePlace> places; // the node of each scanned entry, by scan index
    std::vector<browser::NodePlace> folderPlaces; // the node of each folder, by folder number
    QString backup;                               // the bookmark file of the whole set in backups/
};

// A browser's store read as a bookmark document, and the removals from that document
// written back to the store.
class StoreRoundTrip
{
public:
    // The store read as a bookmark file of its whole set, which is first kept in the backups
    // folder; origin then says where it came from. The error says which store and why. The
    // backups folder keeps the ten newest backups of each profile, older ones go.
    Outcome read(const browser::BrowserProfile& profile, QByteArray& html,
                 std::unique_ptr<BrowserOrigin>& origin) const;

    // The places in the set as read of the scanned entries not among present (ascending).
    static browser::RemovedPlaces RemovedPlaces(const BrowserOrigin& origin,
                                                const std::vector<qsizetype>& present);

    // Chromium family: the Bookmarks file rewritten without the removed entries. Firefox: its
    // JSON backup of the store less the removed entries written to path. removed may name
    // folders too (see MatchRemoved); the moved bookmarks take their new addresses. The
    // Bookmarks file's backup of an earlier write-back is kept in the backups folder.
    browser::WriteBackResult writeBack(const BrowserOrigin& origin,
                                       const browser::RemovedPlaces& removed,
                                       const QString& path,
                                       const browser::MovedPlaces& moved = {}) const;

    // The folder where reading a store keeps the set as it was read.
    QString backupFolder() const;
    void setBackupFolder(const QString& folder) { m_backupFolder = folder; }

private:
    QString m_backupFolder;
};

// Who is in the store, told by content: a Firefox places database or a Chromium Bookmarks
// file; nothing for anything else.
std::optional<browser::BrowserProfile> StoreProfileOf(const QString& path, const QByteArray& bytes);

// Text made fit for part of a file name: letters, digits, '.', '_' and '-' only.
QString FileNamePart(const QString& text);

} // namespace corvana
