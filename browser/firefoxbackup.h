#pragma once

#include "browser/browsertree.h"
#include "browser/removalmatch.h"
#include "platform/savefile.h"

#include <QByteArray>
#include <QString>

namespace corvana::browser {

// Firefox's JSON bookmarks backup (what its Restore takes, replacing every bookmark) of the set
// without the removed nodes; a removed folder goes with everything in it. A guid that is empty
// or shared with another node is left out, for Firefox to give the node a new one.
QByteArray FirefoxBackupJson(const BrowserBookmarks& set, const NodeSet& removed);

// FirefoxBackupJson written whole or not at all, readable by its owner only.
Outcome WriteFirefoxBackup(const BrowserBookmarks& set, const NodeSet& removed,
                           const QString& path);

// The store read again and written to path as FirefoxBackupJson without the bookmarks removed
// from the set as read, found again as MatchRemoved finds them; the database is never written.
// The moved bookmarks found again take their new addresses.
WriteBackResult WriteBackFirefox(const QString& store, const BrowserBookmarks& read,
                                 const RemovedPlaces& removed, const QString& path,
                                 const MovedPlaces& moved = {});

} // namespace corvana::browser
