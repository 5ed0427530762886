#pragma once

#include "extract/bookmarkstructure.h"

#include <QString>
#include <cstdint>
#include <vector>

namespace corvana {

// The folders of one scan as a tree, with each entry's folder looked up once: what the folder
// pane, "folder:" terms and the writers ask of it, quickly enough for 100,000 entries.
class FolderTree
{
public:
    FolderTree() = default;
    explicit FolderTree(const BookmarkStructure& structure);

    qsizetype folderCount() const { return static_cast<qsizetype>(m_parents.size()); }
    qsizetype entryCount() const { return static_cast<qsizetype>(m_folderOf.size()); }
    int parent(int folder) const { return m_parents[static_cast<std::size_t>(folder)]; }
    // -1 when the entry lies in no folder or is unknown.
    int folderOf(qsizetype scanIndex) const;
    // For each folder, how many of these entries (scan indexes) it holds, its subfolders'
    // included.
    std::vector<qsizetype> counts(const std::vector<qsizetype>& entries) const;
    // The folder and every folder below it.
    std::vector<bool> subtree(int folder) const;
    // The folders whose path ends with name, whole names ("Dev", "Bookmarks Toolbar/Dev"),
    // letter case and the way accents are stored aside, and every folder below them.
    std::vector<bool> named(const QString& name, const BookmarkStructure& structure) const;

private:
    std::vector<int> m_parents;
    std::vector<std::int32_t> m_folderOf; // by scan index
};

// The one rule for which folders a writer of bookmarks keeps: a folder that holds a kept
// entry (itself or below); a folder that held none in the source either, unless the user
// dropped it; a folder that always stays (a browser's own top folder); and every folder above
// a kept one. A folder emptied by removals goes. keptEntries are scan indexes; dropped and
// always are by folder number and may be shorter.
std::vector<bool> KeptFolders(const FolderTree& tree, const std::vector<qsizetype>& keptEntries,
                              const std::vector<bool>& dropped,
                              const std::vector<bool>& always = {});

// The folders that hold no kept entry and that KeptFolders keeps, but for those that always
// stay: what Remove Empty Folders drops.
std::vector<int> EmptyKeptFolders(const FolderTree& tree, const std::vector<qsizetype>& keptEntries,
                                  const std::vector<bool>& dropped,
                                  const std::vector<bool>& always = {});

// The ADD_DATE of the anchor whose URL starts at urlOffset (urlLength bytes long), in seconds;
// 0 when it has none that reads as a number.
qint64 AddDateOf(const BookmarkStructure& structure, qsizetype urlOffset, qsizetype urlLength);

} // namespace corvana
