#pragma once

#include "platform/savefile.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <vector>

namespace corvana::browser {

enum class Family
{
    Firefox,
    Chromium,
};

enum class NodeKind
{
    Folder,
    Bookmark,
    Separator,
};

// Which of the browser's own top folders a root folder is.
enum class RootKind
{
    None,
    Menu,    // Firefox's bookmarks menu
    Toolbar, // Firefox's toolbar, Chromium's bookmark bar
    Other,   // Firefox's unfiled ("Other Bookmarks"), Chromium's other
    Mobile,  // Firefox's mobile, Chromium's synced
};

// One node of a browser's bookmark tree, as the store holds it.
struct BrowserNode
{
    NodeKind kind = NodeKind::Bookmark;
    QString id; // the store's own identity: Firefox's guid, Chromium's id
    QString title;
    QString url;       // bookmarks only, as the store holds it
    qint64 added = 0;  // microseconds since the Unix epoch; 0 when the store has none
    qint64 modified = 0;
    QStringList tags;  // Firefox only
    QString keyword;   // Firefox only
    RootKind root = RootKind::None; // set on the browser's top folders
    std::vector<BrowserNode> children;
};

// A whole bookmark set of one profile, top folders in the browser's own order.
struct BrowserBookmarks
{
    Family family = Family::Firefox;
    std::vector<BrowserNode> roots;
};

// Where a node lies in its set: its index among its siblings at each level, from the roots.
// Ids alone cannot tell nodes apart: stores in the wild hold duplicate and empty ones.
using NodePlace = std::vector<int>;

// The node at place, or null when the set has none there.
const BrowserNode* NodeAt(const BrowserBookmarks& set, const NodePlace& place);

// The set written as a bookmark file: the document that is listed (and kept as the backup),
// and the place of each anchor's node in document order, so entry i of its scan is the
// node at places[i].
struct BookmarkDocument
{
    QByteArray html;
    std::vector<NodePlace> places;
    std::vector<NodePlace> folderPlaces; // the node of each folder heading, in document order
};

BookmarkDocument ToBookmarkFile(const BrowserBookmarks& set);

// Places, in the set as read, of the bookmarks the user removed; everything else is kept.
using RemovedPlaces = std::vector<NodePlace>;

// Nodes of a set, by address.
using NodeSet = QSet<const BrowserNode*>;

// The bookmarks of the set holds, less those in without.
qsizetype CountBookmarks(const BrowserBookmarks& set, const NodeSet& without = {});

// What a write-back did: the bookmarks the written store holds, and how many removed ones
// could not be found in it with certainty and were left there.
struct WriteBackResult
{
    Outcome outcome;
    qsizetype bookmarks = 0;
    qsizetype unmatched = 0;
    qsizetype added = 0; // bookmarks the store holds now that were not there when it was read
};

// The bookmarks of now, less those in without, that read does not hold (by id).
qsizetype CountAdded(const BrowserBookmarks& read, const BrowserBookmarks& now,
                     const NodeSet& without);

} // namespace corvana::browser
