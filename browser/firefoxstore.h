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
// copy: the profile is never written or locked, so this works while Firefox runs. Throws
// std::bad_alloc when memory runs out, as the other readers do.
PlacesRead ReadFirefoxPlaces(const QString& profileOrDatabase);

// Firefox's own top folders, in the order it keeps them under its root.
struct FirefoxRoot
{
    RootKind kind;
    const char* guid;
    const char* jsonRoot; // its name in a JSON backup
    const char* title;    // the title Firefox gives it
};
extern const FirefoxRoot kFirefoxRoots[4];
const FirefoxRoot* FirefoxRootOf(RootKind kind);

// True when the file is an SQLite database holding Firefox's bookmarks table, whatever its
// name. Reads the file only, without locking it.
bool IsPlacesDatabase(const QString& path);

} // namespace corvana::browser
