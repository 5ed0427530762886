#pragma once

#include "browser/browsertree.h"
#include "browser/removalmatch.h"
#include "platform/savefile.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace corvana::browser {

// A bookmark set read from a store, or why it could not be read.
struct ReadResult
{
    BrowserBookmarks set;
    QString error; // empty on success
    bool ok() const { return error.isEmpty(); }
};

// Chromium's Bookmarks JSON (Chrome, Brave, Edge and Vivaldi use the same file): the bookmark
// bar, other and synced roots with their folders, bookmarks and dates.
ReadResult ParseChromiumBookmarks(const QByteArray& json);
ReadResult ReadChromiumBookmarks(const QString& path);

// The MD5 that Chromium stores as "checksum", computed over a parsed Bookmarks file the way
// Chromium computes it when it loads the file.
QString ChromiumChecksum(const QJsonObject& file);

// Whether the bytes are a Chromium Bookmarks file, whatever its name.
bool IsChromiumBookmarks(const QByteArray& bytes);

// Whether a browser of this host runs on the user-data folder, as its SingletonLock link
// ("HOST-PID") tells. A lock of another host or of a process that is gone does not count.
bool IsUserDataInUse(const QString& userDataFolder, const QString& thisHost);
QString ThisHostName();

// Rewrites the Bookmarks file at path, whole or not at all, without the bookmarks removed from
// the set as read, found again in the file as it is now (see MatchRemoved); every other node
// keeps all of its fields, its place and its folder, and the checksum is Chromium's own. The
// file as it was is kept beside it as "Bookmarks.corvana-backup"; the backup that held
// before is first copied to keepPrevious, when one is named. Refused, changing nothing, while
// the browser (named for the message) runs on the profile's user-data folder.
// The moved bookmarks found again take their new addresses.
WriteBackResult WriteBackChromium(const QString& path, const BrowserBookmarks& read,
                                  const RemovedPlaces& removed, const QString& browser,
                                  const QString& keepPrevious = {},
                                  const QString& thisHost = ThisHostName(),
                                  const MovedPlaces& moved = {});

// Removes the temporary files beside the Bookmarks file at path that a write-back cut short
// left behind: only ours, by their names, and only regular files of this user.
void RemoveStaleTemporaries(const QString& path);

} // namespace corvana::browser
