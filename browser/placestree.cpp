/*
 * Builds the nested bookmark tree from flat database rows. Rows are grouped by parent and sorted,
 * tag folders are turned into labels for the addresses they list, and a walk from the root row
 * then converts the known top folders with all they hold. Rows that the walk does not reach are
 * left out. The groups point into the caller's tables, which must not change meanwhile.
 */
#include "browser/placestree.h"

#include "browser/firefoxstore.h"

#include <QSet>
#include <QStringList>

#include <algorithm>
#include <functional>

namespace corvana::browser {

namespace {

// These two rows never become roots of the result: the walk starts at the first, and the second
// only supplies tags.
const QString kRootGuid = QStringLiteral("root________");
const QString kTagsGuid = QStringLiteral("tags________");

const FirefoxRoot* RootByGuid(const QString& guid)
{
    for (const FirefoxRoot& r : kFirefoxRoots) {
        if (guid == QLatin1String(r.guid)) {
            return &r;
        }
    }
    return nullptr;
}

// The conversion tests for folders and separators; a row of any other type becomes a bookmark.
enum : int {
    kTypeBookmark = 1,
    kTypeFolder = 2,
    kTypeSeparator = 3,
};

} // namespace

Tree BuildTree(const Tables& tables)
{
    Tree tree;
    QHash<qint64, std::vector<const Row*>> children;
    const Row* root = nullptr;
    const Row* tagsRoot = nullptr;
    for (const Row& r : tables.rows) {
        children[r.parent].push_back(&r);
        if (r.guid == kRootGuid) {
            root = &r;
        } else if (r.guid == kTagsGuid) {
            tagsRoot = &r;
        }
    }
    for (auto& list : children) {
        // The id settles equal positions, so the order is the same on every read: ids 7 and 5,
        // both at position 0, come out as 5, 7.
        std::sort(list.begin(), list.end(), [](const Row* a, const Row* b) {
            return a->position != b->position ? a->position < b->position : a->id < b->id;
        });
    }

    // A tag is a folder under the tags root holding one entry per tagged address.
    QHash<qint64, QStringList> tags;
    if (tagsRoot) {
        for (const Row* tag : children.value(tagsRoot->id)) {
            if (tag->type != kTypeFolder) {
                continue;
            }
            for (const Row* entry : children.value(tag->id)) {
                // Tags belong to the address, not to one bookmark, so every bookmark of that
                // address gets them. An address listed twice under a tag still gets it once.
                if (entry->place != 0 && !tags[entry->place].contains(tag->title)) {
                    tags[entry->place].append(tag->title);
                }
            }
        }
        for (QStringList& list : tags) {
            list.sort();
        }
    }

    QSet<qint64> seen;
    const std::vector<const Row*> none;
    // The return type is spelled out to hand back a reference; a deduced one would copy the list
    // for each folder.
    const auto childrenOf = [&](qint64 id) -> const std::vector<const Row*>& {
        const auto it = children.constFind(id);
        return it == children.constEnd() ? none : *it;
    };
    std::function<BrowserNode(const Row&, int)> convert = [&](const Row& r, int depth) {
        BrowserNode node;
        node.id = r.guid;
        node.title = r.title;
        node.added = r.added;
        node.modified = r.modified;
        if (r.type == kTypeFolder) {
            node.kind = NodeKind::Folder;
            // Top folders are at depth 0, so a folder at depth 255 is still opened, while one at
            // 256 sets the flag and stays without children.
            if (depth >= kMaxFolderDepth) {
                tree.tooDeep = true;
                return node;
            }
            for (const Row* child : childrenOf(r.id)) {
                // A row listed as a child of its own descendant would lead round and round.
                if (!seen.contains(child->id)) {
                    // Marked before going down, so that a descendant naming this row as its child
                    // finds it already taken.
                    seen.insert(child->id);
                    node.children.push_back(convert(*child, depth + 1));
                }
            }
        } else if (r.type == kTypeSeparator) {
            node.kind = NodeKind::Separator;
        } else {
            node.kind = NodeKind::Bookmark;
            node.url = r.url;
            node.tags = tags.value(r.place);
            node.keyword = tables.keywords.value(r.place);
        }
        return node;
    };

    BrowserBookmarks& set = tree.set;
    set.family = Family::Firefox;
    // The set without roots is the signal; ReadFirefoxPlaces reports it as an unknown layout.
    if (!root) {
        return tree;
    }
    seen.insert(root->id);
    for (const Row* top : childrenOf(root->id)) {
        const FirefoxRoot* name = RootByGuid(top->guid);
        if (!name || top->type != kTypeFolder) {
            continue; // the tags root, or something Firefox would not restore
        }
        seen.insert(top->id);
        BrowserNode node = convert(*top, 0);
        node.root = name->kind;
        set.roots.push_back(std::move(node));
    }
    return tree;
}

} // namespace corvana::browser
