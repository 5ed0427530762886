/*
 * Finds nodes chosen in an earlier reading of the bookmarks again in a later one, which may have
 * changed since. A bookmark is sought by id, then at its exact place, then as the only equal one
 * in the same folder; one that stays in doubt is counted as unmatched instead of guessed. Chosen
 * folders follow last, as they go only when everything in them goes. Moved addresses use the same
 * search and are then written into the nodes. Results are pointers into the later set, which must
 * stay in place and unchanged while they are used.
 */
#include "browser/removalmatch.h"

#include <QHash>

namespace corvana::browser {

namespace {

// The nodes whose id no other node of the set has.
class UniqueIds
{
public:
    // Keeps pointers to the nodes, so the set must outlive this object.
    explicit UniqueIds(const BrowserBookmarks& set) { add(set.roots); }

    const BrowserNode* find(const QString& id) const
    {
        if (id.isEmpty())
            return nullptr;
        const auto it = m_nodes.constFind(id);
        return it == m_nodes.constEnd() ? nullptr : *it;
    }

private:
    void add(const std::vector<BrowserNode>& nodes)
    {
        for (const BrowserNode& node : nodes) {
            // Shared ids are remembered, not just removed. Of three nodes with one id, the first
            // is entered and the second takes it out; without the memory the third would be
            // entered again as unique.
            if (!node.id.isEmpty() && !m_shared.contains(node.id)) {
                if (m_nodes.contains(node.id)) {
                    m_nodes.remove(node.id);
                    m_shared.insert(node.id);
                } else {
                    m_nodes.insert(node.id, &node);
                }
            }
            add(node.children);
        }
    }

    QHash<QString, const BrowserNode*> m_nodes;
    QSet<QString> m_shared;
};

// Checks the kind of b only: a must already be known to be a bookmark, as it is in both calls
// below.
bool SameBookmark(const BrowserNode& a, const BrowserNode& b)
{
    return b.kind == NodeKind::Bookmark && a.url == b.url && a.title == b.title;
}

// The siblings, now, of the node at place as read, when the folders on the way there have
// the same titles; null otherwise.
const std::vector<BrowserNode>* SameFolder(const BrowserBookmarks& read, const NodePlace& place,
                                           const BrowserBookmarks& now)
{
    const std::vector<BrowserNode>* was = &read.roots;
    const std::vector<BrowserNode>* is = &now.roots;
    // The last index is the node's own position and is not followed. For the place 0, 2, 5 the
    // walk enters 0 and 2 and returns the children there.
    for (std::size_t level = 0; level + 1 < place.size(); ++level) {
        const auto index = static_cast<std::size_t>(place[level]);
        if (index >= was->size() || index >= is->size())
            return nullptr;
        const BrowserNode& a = (*was)[index];
        const BrowserNode& b = (*is)[index];
        // The root kinds must agree too, so that a top folder is not mistaken for another with the
        // same title.
        if (a.kind != NodeKind::Folder || b.kind != NodeKind::Folder || a.title != b.title ||
            a.root != b.root)
            return nullptr;
        was = &a.children;
        is = &b.children;
    }
    return is;
}

// The folder now that is the one at place as read, or null.
const BrowserNode* SameFolderNode(const BrowserBookmarks& read, const NodePlace& place,
                                  const BrowserBookmarks& now, const UniqueIds& readIds,
                                  const UniqueIds& nowIds)
{
    const BrowserNode* was = NodeAt(read, place);
    // Top folders and whatever lies directly at the top level are never matched, and so never
    // dropped.
    if (!was || was->kind != NodeKind::Folder || was->root != RootKind::None || place.size() < 2)
        return nullptr;
    // True only if the id is unique in the first reading and belongs to this very node. A folder
    // found by id may have been renamed or moved since; the search by place below insists on the
    // title.
    if (readIds.find(was->id) == was) {
        const BrowserNode* is = nowIds.find(was->id);
        if (is && is->kind == NodeKind::Folder && is->root == RootKind::None)
            return is;
    }
    const std::vector<BrowserNode>* siblings = SameFolder(read, place, now);
    const auto index = static_cast<std::size_t>(place.back());
    if (!siblings || index >= siblings->size())
        return nullptr;
    const BrowserNode& is = (*siblings)[index];
    return is.kind == NodeKind::Folder && is.root == RootKind::None && is.title == was->title
               ? &is
               : nullptr;
}

// Whether nothing of node stays: a removed bookmark, or a folder to drop whose every child
// goes (a separator goes with its folder). Folders that go are added to gone.
bool Goes(const BrowserNode& node, const NodeSet& folders, NodeSet& gone)
{
    // The set already holds the matched bookmarks, so those must all be settled before this runs.
    if (node.kind != NodeKind::Folder)
        return gone.contains(&node);
    bool all = true;
    for (const BrowserNode& child : node.children) {
        // No early exit: the remaining children are still visited, because folders among them may
        // go even though this one stays.
        if (child.kind != NodeKind::Separator && !Goes(child, folders, gone))
            all = false;
    }
    // An empty folder goes if it was chosen. One bookmark added since the first reading keeps its
    // folder, and every folder above it, in place.
    if (all && folders.contains(&node)) {
        gone.insert(&node);
        return true;
    }
    return false;
}

} // namespace

RemovalMatch MatchRemoved(const BrowserBookmarks& read, const RemovedPlaces& removed,
                          const BrowserBookmarks& now)
{
    RemovalMatch match;
    const UniqueIds readIds(read);
    const UniqueIds nowIds(now);
    // Ids and exact places first, so that a bookmark found there is never also taken as the
    // same-folder stand-in of another.
    std::vector<std::pair<const BrowserNode*, const NodePlace*>> open;
    NodeSet folders;
    for (const NodePlace& place : removed) {
        const BrowserNode* was = NodeAt(read, place);
        if (was && was->kind == NodeKind::Folder) {
            // A folder that is not found again is left alone and does not count as unmatched.
            if (const BrowserNode* is = SameFolderNode(read, place, now, readIds, nowIds))
                folders.insert(is);
            continue;
        }
        if (!was || was->kind != NodeKind::Bookmark) {
            ++match.unmatched;
            continue;
        }
        if (readIds.find(was->id) == was) {
            const BrowserNode* is = nowIds.find(was->id);
            // The address must be unchanged, while the title and the folder may differ. If this
            // fails, the exact place is tried next.
            if (is && is->kind == NodeKind::Bookmark && is->url == was->url &&
                !match.nodes.contains(is)) {
                match.nodes.insert(is);
                continue;
            }
        }
        const std::vector<BrowserNode>* siblings = SameFolder(read, place, now);
        const auto index = static_cast<std::size_t>(place.back());
        // Here the title must match as well, since the position alone proves little. A node
        // already taken is refused, so no node stands for two removals.
        if (siblings && index < siblings->size() && SameBookmark(*was, (*siblings)[index]) &&
            !match.nodes.contains(&(*siblings)[index])) {
            match.nodes.insert(&(*siblings)[index]);
            continue;
        }
        open.emplace_back(was, &place);
    }
    for (const auto& [was, place] : open) {
        // Looked up again for each open entry; null, when the folders on the way have changed,
        // leaves found at 0.
        const std::vector<BrowserNode>* siblings = SameFolder(read, *place, now);
        const BrowserNode* only = nullptr;
        int found = 0;
        for (std::size_t i = 0; siblings && i < siblings->size(); ++i) {
            const BrowserNode& node = (*siblings)[i];
            if (SameBookmark(*was, node) && !match.nodes.contains(&node)) {
                only = &node;
                ++found;
            }
        }
        // With two equal candidates there is no telling which was meant, so none is taken.
        if (found == 1)
            match.nodes.insert(only);
        else
            ++match.unmatched;
    }
    if (!folders.isEmpty()) {
        // Walks all roots, not just the chosen folders, so that nested folders are judged from the
        // inside out and added to the matches.
        for (const BrowserNode& root : now.roots)
            Goes(root, folders, match.nodes);
    }
    return match;
}

NewAddresses MatchMoved(const BrowserBookmarks& read, const MovedPlaces& moved,
                        const BrowserBookmarks& now)
{
    // A node found again has the address it was read with; the entries of one address moved
    // to one place, as a check asks each address once.
    RemovedPlaces places;
    // From old address to new. The matches do not say which entry they came from, but a matched
    // bookmark has its old address still, and that serves as the key.
    QHash<QString, QString> to;
    for (const MovedPlace& m : moved) {
        if (const BrowserNode* node = NodeAt(read, m.place)) {
            places.push_back(m.place);
            to.insert(node->url, m.url);
        }
    }
    NewAddresses found;
    // Spares indexing both sets when there is nothing to look for.
    if (places.empty())
        return found;
    for (const BrowserNode* node : MatchRemoved(read, places, now).nodes)
        found.insert(node, to.value(node->url));
    return found;
}

namespace {

void GiveNewAddresses(std::vector<BrowserNode>& nodes, const NewAddresses& addresses)
{
    for (BrowserNode& node : nodes) {
        // The key is the node's location in memory, so this must be the same set that was
        // searched. In a copy the nodes lie elsewhere and none would be found.
        if (const auto it = addresses.constFind(&node); it != addresses.constEnd())
            node.url = *it;
        GiveNewAddresses(node.children, addresses);
    }
}

} // namespace

void GiveNewAddresses(BrowserBookmarks& set, const NewAddresses& addresses)
{
    if (!addresses.isEmpty())
        GiveNewAddresses(set.roots, addresses);
}

} // namespace corvana::browser
