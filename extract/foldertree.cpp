/*
 * Keeps a document's folders as two arrays, the parent of each folder and the folder of each
 * anchor, and answers questions about them. The constructor makes sure that a parent has a lower
 * index than its children, and the rest depends on it: a forward pass hands a mark down to
 * subfolders, a backward pass carries counts or marks up. KeptFolders and EmptyKeptFolders use
 * this to tell which folders remain when only some entries are kept. AddDateOf needs no tree and
 * reads one anchor's markup.
 */
#include "extract/foldertree.h"

#include "extract/markupreader.h"

#include <algorithm>

namespace corvana {

FolderTree::FolderTree(const BookmarkStructure& structure)
{
    const std::vector<BookmarkFolder>& folders = structure.folders();
    m_parents.reserve(folders.size());
    for (std::size_t f = 0; f < folders.size(); ++f) {
        // A folder's parent is read before it; anything else is not a parent.
        const int parent = folders[f].parent;
        // With -1 for other values, each step from a folder to its parent lowers the index, so a
        // climb to the top must end.
        m_parents.push_back(parent >= 0 && static_cast<std::size_t>(parent) < f ? parent : -1);
    }
    m_folderOf.resize(static_cast<std::size_t>(structure.anchorCount()));
    for (qsizetype i = 0; i < structure.anchorCount(); ++i)
        m_folderOf[static_cast<std::size_t>(i)] = structure.folderOf(i);
}

int FolderTree::folderOf(qsizetype scanIndex) const
{
    if (scanIndex < 0 || scanIndex >= static_cast<qsizetype>(m_folderOf.size()))
        return -1;
    const int folder = m_folderOf[static_cast<std::size_t>(scanIndex)];
    // A negative folder passes through unchanged, so callers test for f >= 0.
    return folder < folderCount() ? folder : -1;
}

// The entries in each folder and below it; an entry listed twice counts twice. With parents {-1,
// 0, 1} and own counts {1, 0, 2}, the backward pass gives {3, 2, 2}.
std::vector<qsizetype> FolderTree::counts(const std::vector<qsizetype>& entries) const
{
    std::vector<qsizetype> counts(m_parents.size(), 0);
    for (const qsizetype entry : entries) {
        if (const int f = folderOf(entry); f >= 0)
            ++counts[static_cast<std::size_t>(f)];
    }
    // Children come after their parents: one pass backwards adds each to its parent.
    for (std::size_t f = m_parents.size(); f-- > 0;) {
        if (m_parents[f] >= 0)
            counts[static_cast<std::size_t>(m_parents[f])] += counts[f];
    }
    return counts;
}

std::vector<bool> FolderTree::subtree(int folder) const
{
    std::vector<bool> in(m_parents.size(), false);
    if (folder < 0 || folder >= folderCount())
        return in;
    in[static_cast<std::size_t>(folder)] = true;
    // Descendants have higher indexes, so the pass can start after the folder. With parents {-1,
    // 0, 1, 0} and folder 1, it marks 2 and leaves 3.
    for (std::size_t f = static_cast<std::size_t>(folder) + 1; f < m_parents.size(); ++f)
        in[f] = m_parents[f] >= 0 && in[static_cast<std::size_t>(m_parents[f])];
    return in;
}

// Marks the folders whose path is the name or ends in it at a "/", and everything below them.
// Letter case and the way accents are composed do not matter, nor do slashes at the end of the
// name. A name with nothing left matches no folder.
std::vector<bool> FolderTree::named(const QString& name, const BookmarkStructure& structure) const
{
    auto fold = [](const QString& text) {
        return text.normalized(QString::NormalizationForm_C).toCaseFolded();
    };
    QString wanted = fold(name.trimmed());
    while (wanted.endsWith(u'/'))
        wanted.chop(1);
    std::vector<bool> in(m_parents.size(), false);
    if (wanted.isEmpty())
        return in;
    for (std::size_t f = 0; f < m_parents.size(); ++f) {
        if (m_parents[f] >= 0 && in[static_cast<std::size_t>(m_parents[f])]) {
            in[f] = true;
            continue;
        }
        const QString path = fold(structure.folderPath(static_cast<int>(f)));
        // The path is longer than wanted once equality has failed, so the index is not negative.
        // For "work", "home/work" has "/" at 4 and matches, while "homework" has "e" at 3 and does
        // not.
        in[f] = path == wanted ||
                (path.endsWith(wanted) && path.at(path.size() - wanted.size() - 1) == u'/');
    }
    return in;
}

namespace {

// Folders that hold one of the entries, themselves or below.
std::vector<bool> Holding(const FolderTree& tree, const std::vector<qsizetype>& entries)
{
    std::vector<bool> holds(static_cast<std::size_t>(tree.folderCount()), false);
    for (const qsizetype entry : entries) {
        // The climb stops at a folder already marked, because the folders above it were marked
        // with it.
        for (int f = tree.folderOf(entry); f >= 0 && !holds[static_cast<std::size_t>(f)];
             f = tree.parent(f))
            holds[static_cast<std::size_t>(f)] = true;
    }
    return holds;
}

} // namespace

// A folder stays if it holds a kept entry, if it held none in the source and is not dropped, or if
// always names it. One that lost all its entries goes, unless always or a kept subfolder holds it.
// Both lists may be shorter than the tree; missing places count as false.
std::vector<bool> KeptFolders(const FolderTree& tree, const std::vector<qsizetype>& keptEntries,
                              const std::vector<bool>& dropped, const std::vector<bool>& always)
{
    std::vector<bool> kept = Holding(tree, keptEntries);
    std::vector<qsizetype> all(static_cast<std::size_t>(tree.entryCount()));
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i] = static_cast<qsizetype>(i);
    const std::vector<bool> heldInSource = Holding(tree, all);
    const auto n = static_cast<std::size_t>(tree.folderCount());
    for (std::size_t f = 0; f < n; ++f) {
        if ((!heldInSource[f] && !(f < dropped.size() && dropped[f])) ||
            (f < always.size() && always[f]))
            kept[f] = true;
    }
    // A kept folder keeps the folders it lies in.
    for (std::size_t f = n; f-- > 0;) {
        if (kept[f] && tree.parent(static_cast<int>(f)) >= 0)
            kept[static_cast<std::size_t>(tree.parent(static_cast<int>(f)))] = true;
    }
    return kept;
}

// The folders KeptFolders keeps although no kept entry lies in or below them, leaving out those in
// always. They come in index order, parents before children.
std::vector<int> EmptyKeptFolders(const FolderTree& tree, const std::vector<qsizetype>& keptEntries,
                                  const std::vector<bool>& dropped, const std::vector<bool>& always)
{
    const std::vector<bool> kept = KeptFolders(tree, keptEntries, dropped, always);
    const std::vector<bool> holds = Holding(tree, keptEntries);
    std::vector<int> empty;
    for (std::size_t f = 0; f < kept.size(); ++f) {
        if (kept[f] && !holds[f] && !(f < always.size() && always[f]))
            empty.push_back(static_cast<int>(f));
    }
    return empty;
}

// The number in the anchor's first add_date attribute, in any letter case. 0 stands for no date: a
// negative offset, no such attribute, or a value that is not a whole number, after which no later
// attribute is tried.
qint64 AddDateOf(const BookmarkStructure& structure, qsizetype urlOffset, qsizetype urlLength)
{
    if (urlOffset < 0)
        return 0;
    MarkupReader reader(structure.text());
    const AnchorMarkup markup = structure.anchorMarkup(reader, {urlOffset, urlLength});
    for (std::size_t i = 0; i < markup.attributeNames.size(); ++i) {
        const std::string_view name = structure.bytes(markup.attributeNames[i]);
        if (QByteArrayView(name.data(), static_cast<qsizetype>(name.size()))
                .compare(QByteArrayView("add_date"), Qt::CaseInsensitive) != 0)
            continue;
        const std::string_view value = structure.bytes(markup.attributeValues[i]);
        bool ok = false;
        const qint64 date = QByteArray(value.data(), static_cast<qsizetype>(value.size()))
                                .trimmed()
                                .toLongLong(&ok);
        return ok ? date : 0;
    }
    return 0;
}

} // namespace corvana
