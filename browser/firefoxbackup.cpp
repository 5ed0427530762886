/*
 * Turns a bookmark set into the JSON text of a Firefox backup, and makes such a backup from a
 * store read afresh with the user's changes applied. The set's roots are first sorted under
 * Firefox's own top folders; then a writer appends each folder and its kept descendants to one
 * buffer, depth first. Removed nodes are known by address, so the writer works on pointers into
 * the caller's set, which must not change between matching and writing. The result goes to a path
 * of its own, and the store is only read.
 */
#include "browser/firefoxbackup.h"

#include "browser/firefoxstore.h"
#include "browser/removalmatch.h"

#include <QHash>

namespace corvana::browser {

namespace {

// Written straight out rather than through QJsonObject: a big set is written in a fraction
// of the time, and no subtree is copied on the way.
class BackupWriter
{
public:
    // Guids are counted over the whole set before anything is written, removed nodes included, so
    // a kept node that shares its guid with a removed one loses it too. The writer holds removed
    // by reference, so it must outlive the writer.
    BackupWriter(const BrowserBookmarks& set, const NodeSet& removed) : m_removed(removed)
    {
        countGuids(set.roots);
    }

    using Children = std::vector<const BrowserNode*>;

    // Pointers, not copies: a copied child would have another address and would no longer be found
    // in m_removed.
    static Children ChildrenOf(const BrowserNode& node)
    {
        Children children;
        children.reserve(node.children.size());
        for (const BrowserNode& child : node.children)
            children.push_back(&child);
        return children;
    }

    // One node with the given children.
    void node(const BrowserNode& node, int index, const Children& children, const char* rootName)
    {
        m_out += '{';
        // Without a guid of its own, Firefox gives the node a new one as it restores.
        if (rootName || (!node.id.isEmpty() && m_guids.value(node.id) == 1)) {
            // A top folder skips the count: its guid is Firefox's fixed one, which the set may not
            // hold at all.
            m_out += "\"guid\":";
            string(node.id);
            m_out += ',';
        }
        m_out += "\"title\":";
        string(node.kind == NodeKind::Separator ? QString() : node.title);
        number(",\"index\":", index);
        // 0 stands for no date, so the key is left out rather than dating the node to 1970.
        if (node.added != 0) {
            number(",\"dateAdded\":", node.added);
        }
        if (node.modified != 0) {
            number(",\"lastModified\":", node.modified);
        }
        // Numbers are given in writing order, parent before children: the first top folder is 2
        // and its first kept child 3.
        number(",\"id\":", m_nextId++);
        switch (node.kind) {
        case NodeKind::Folder: {
            m_out += ",\"typeCode\":2,\"type\":\"text/x-moz-place-container\"";
            if (rootName) {
                m_out += ",\"root\":\"";
                m_out += rootName;
                m_out += '"';
            }
            m_out += ",\"children\":[";
            // Indexes count only the kept children, so they have no gaps: of A, B and C with B
            // removed, A gets 0 and C gets 1.
            int kept = 0;
            for (const BrowserNode* child : children) {
                // Skipping here leaves out the node with everything below it.
                if (m_removed.contains(child)) {
                    continue;
                }
                if (kept > 0) {
                    m_out += ',';
                }
                this->node(*child, kept++, ChildrenOf(*child), nullptr);
            }
            m_out += ']';
            break;
        }
        case NodeKind::Separator:
            m_out += ",\"typeCode\":3,\"type\":\"text/x-moz-place-separator\"";
            break;
        case NodeKind::Bookmark:
            m_out += ",\"typeCode\":1,\"type\":\"text/x-moz-place\",\"uri\":";
            string(node.url);
            if (!node.tags.isEmpty()) {
                m_out += ",\"tags\":";
                // Tags go out as one string with commas between them: "news" and "tech" become
                // "news,tech".
                string(node.tags.join(QLatin1Char(',')));
            }
            if (!node.keyword.isEmpty()) {
                m_out += ",\"keyword\":";
                string(node.keyword);
            }
            break;
        }
        m_out += '}';
    }

    void raw(const char* text) { m_out += text; }
    QByteArray take() { return std::move(m_out); }

private:
    void countGuids(const std::vector<BrowserNode>& nodes)
    {
        for (const BrowserNode& node : nodes) {
            ++m_guids[node.id];
            countGuids(node.children);
        }
    }

    void number(const char* key, qint64 value)
    {
        m_out += key;
        m_out += QByteArray::number(value);
    }

    void string(const QString& text)
    {
        static const char kHex[] = "0123456789abcdef";
        m_out += '"';
        for (const char c : text.toUtf8()) {
            // char may be signed, and the bytes of non-ASCII text would then be negative and pass
            // for control characters below.
            const auto u = static_cast<unsigned char>(c);
            if (c == '"' || c == '\\') {
                m_out += '\\';
                m_out += c;
            } else if (u < 0x20) {
                m_out += "\\u00";
                m_out += kHex[u >> 4];
                m_out += kHex[u & 0xf];
            } else {
                m_out += c;
            }
        }
        m_out += '"';
    }

    const NodeSet& m_removed;
    QHash<QString, int> m_guids; // how many nodes have each
    qint64 m_nextId = 2;         // 1 is the root's
    QByteArray m_out;
};

} // namespace

QByteArray FirefoxBackupJson(const BrowserBookmarks& set, const NodeSet& removed)
{
    BackupWriter writer(set, removed);

    // Firefox restores only its own top folders, each found by guid: a set read elsewhere
    // gets them by kind, and a node without a top folder of its own lands in "Other".
    std::vector<BrowserNode> tops;
    // topChildren[i] belongs to tops[i], whose own children stay empty: the pointers lead into
    // set, where the removed nodes are looked up.
    std::vector<BackupWriter::Children> topChildren;
    for (const FirefoxRoot& name : kFirefoxRoots) {
        BrowserNode top;
        top.kind = NodeKind::Folder;
        top.root = name.kind;
        top.id = QLatin1String(name.guid);
        top.title = QLatin1String(name.title);
        BackupWriter::Children children;
        BackupWriter::Children strays;
        for (const BrowserNode& node : set.roots) {
            if (node.root == name.kind && node.kind == NodeKind::Folder) {
                // When several roots share a kind, their children are joined in order, and the
                // last one's dates and non-empty title win.
                top.title = node.title.isEmpty() ? top.title : node.title;
                top.added = node.added;
                top.modified = node.modified;
                for (const BrowserNode& child : node.children)
                    children.push_back(&child);
            } else if (name.kind == RootKind::Other && !FirefoxRootOf(node.root)) {
                // Strays are taken only in the turn of "Other", so each is written once, as a
                // whole node behind that folder's own children.
                strays.push_back(&node);
            }
        }
        children.insert(children.end(), strays.begin(), strays.end());
        tops.push_back(std::move(top));
        topChildren.push_back(std::move(children));
    }

    // The root by hand: Firefox knows it by these names.
    writer.raw("{\"guid\":\"root________\",\"title\":\"\",\"index\":0,\"id\":1,\"typeCode\":2,"
               "\"type\":\"text/x-moz-place-container\",\"root\":\"placesRoot\",\"children\":[");
    // Each top folder is written, even an empty one. tops has one entry for each of kFirefoxRoots
    // in the same order, so i serves for both.
    for (std::size_t i = 0; i < tops.size(); ++i) {
        if (i > 0) {
            writer.raw(",");
        }
        writer.node(tops[i], static_cast<int>(i), topChildren[i], kFirefoxRoots[i].jsonRoot);
    }
    writer.raw("]}");
    return writer.take();
}

Outcome WriteFirefoxBackup(const BrowserBookmarks& set, const NodeSet& removed, const QString& path)
{
    return WritePrivateFile(path, FirefoxBackupJson(set, removed));
}

WriteBackResult WriteBackFirefox(const QString& store, const BrowserBookmarks& read,
                                 const RemovedPlaces& removed, const QString& path,
                                 const MovedPlaces& moved)
{
    WriteBackResult result;
    // Read again, so that what was added in Firefox since is in the backup too.
    PlacesRead now = ReadFirefoxPlaces(store);
    if (!now.ok()) {
        result.outcome = Outcome::Failure(now.message + QStringLiteral(" Nothing was written."));
        return result;
    }
    // Removals are matched while the tree still has the store's addresses; the new ones go in
    // afterwards. match.nodes points into now.bookmarks, so its nodes must stay where they are
    // until the counts below are done.
    const RemovalMatch match = MatchRemoved(read, removed, now.bookmarks);
    GiveNewAddresses(now.bookmarks, MatchMoved(read, moved, now.bookmarks));
    result.outcome = WriteFirefoxBackup(now.bookmarks, match.nodes, path);
    // After a failed write the counts stay 0, as no backup holds those bookmarks.
    if (result.outcome.ok) {
        result.bookmarks = CountBookmarks(now.bookmarks, match.nodes);
        result.unmatched = match.unmatched;
        result.added = CountAdded(read, now.bookmarks, match.nodes);
    }
    return result;
}

} // namespace corvana::browser
