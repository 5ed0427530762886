#pragma once

#include "browser/browsertree.h"
#include "platform/savefile.h"

#include <QByteArray>
#include <QString>

namespace corvana::browser {

// Why a Firefox bookmarks database could not be read.
enum class PlacesError {
    None,
    Missing,       // no such file, or no places.sqlite in the profile folder
    Unreadable,    // the disk or the permissions refused it
    Locked,        // Firefox was writing it and no steady copy could be taken
    Damaged,       // not a database, or SQLite found it corrupt
    NotPlaces,     // a database, but not one of Firefox's bookmarks
    UnknownSchema, // lacks a table or column the bookmarks need
    NewerSchema,   // written by a Firefox newer than we know
};

struct PlacesRead
{
    BrowserBookmarks bookmarks;
    PlacesError error = PlacesError::None;
    QString message; // which file and why, for the user
    bool ok() const { return error == PlacesError::None; }
};

// The newest places schema (its user_version) whose meaning we know: Firefox ESR 153.
inline constexpr int kNewestPlacesSchema = 86;

// Reads the bookmarks of a Firefox profile folder, or of a places.sqlite file, from a private
// copy: the profile is never written or locked, so this works while Firefox runs.
PlacesRead ReadFirefoxPlaces(const QString& profileOrDatabase);

// Firefox's JSON bookmarks backup (what its Restore takes, replacing every bookmark) of the set
// without the removed nodes; a removed folder goes with everything in it. A guid that is empty
// or shared with another node is left out, for Firefox to give the node a new one.
QByteArray FirefoxBackupJson(const BrowserBookmarks& set, const NodeSet& removed);

// FirefoxBackupJson written whole or not at all, readable by its owner only.
Outcome WriteFirefoxBackup(const BrowserBookmarks& set, const NodeSet& removed,
                           const QString& path);

// The store read again and written to path as FirefoxBackupJson without the bookmarks removed
// from the set as read, found again as MatchRemoved finds them; the database is never written.
WriteBackResult WriteBackFirefox(const QString& store, const BrowserBookmarks& read,
                                 const RemovedPlaces& removed, const QString& path);

// True when the file is an SQLite database holding Firefox's bookmarks table, whatever its
// name. Reads the file only, without locking it.
bool IsPlacesDatabase(const QString& path);

} // namespace corvana::browser
