#pragma once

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

// The set written as a bookmark file: the document that is listed (and kept as the backup),
// and the id of each anchor in document order, so entry i of its scan is node ids[i].
struct BookmarkDocument
{
    QByteArray html;
    QStringList ids;
};

BookmarkDocument ToBookmarkFile(const BrowserBookmarks& set);

// Ids of bookmarks the user removed; everything else is kept.
using RemovedIds = QSet<QString>;

} // namespace corvana::browser
