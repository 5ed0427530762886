#pragma once

#include "browser/browsertree.h"

#include <QHash>
#include <QString>
#include <vector>

namespace corvana::browser {

// The rows of moz_bookmarks that bookmarks use, with the address of each.
struct Row
{
    qint64 id = 0;
    int type = 0;
    qint64 parent = 0;
    qint64 position = 0;
    qint64 place = 0;
    QString guid;
    QString title;
    QString url;
    qint64 added = 0;
    qint64 modified = 0;
};

struct Tables
{
    std::vector<Row> rows;
    QHash<qint64, QString> keywords; // place id -> keyword
};

// Deeper folders are no one's filing: they come from a damaged or hostile file, and would
// only exhaust the stack of everything that walks the tree.
constexpr int kMaxFolderDepth = 256;

struct Tree
{
    BrowserBookmarks set;
    bool tooDeep = false;
};

// The tree from the rows, walked down from the root so that no cycle or stray row can loop.
Tree BuildTree(const Tables& tables);

} // namespace corvana::browser
