#include "browser/firefoxstore.h"

#include "browser/removalmatch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>
#include <QUrl>

#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

namespace corvana::browser {

namespace {

const QString kRootGuid = QStringLiteral("root________");
const QString kTagsGuid = QStringLiteral("tags________");

struct RootName
{
    RootKind kind;
    const char* guid;
    const char* jsonRoot; // the backup's name for it
    const char* title;    // the title Firefox gives it
};

// In the order Firefox keeps them under its root.
constexpr RootName kRoots[] = {
    {RootKind::Menu, "menu________", "bookmarksMenuFolder", "menu"},
    {RootKind::Toolbar, "toolbar_____", "toolbarFolder", "toolbar"},
    {RootKind::Other, "unfiled_____", "unfiledBookmarksFolder", "unfiled"},
    {RootKind::Mobile, "mobile______", "mobileFolder", "mobile"},
};

const RootName* RootByGuid(const QString& guid)
{
    for (const RootName& r : kRoots) {
        if (guid == QLatin1String(r.guid)) {
            return &r;
        }
    }
    return nullptr;
}

const RootName* RootByKind(RootKind kind)
{
    for (const RootName& r : kRoots) {
        if (r.kind == kind) {
            return &r;
        }
    }
    return nullptr;
}

struct DbCloser
{
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StmtFinalizer
{
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

QString Text(sqlite3_stmt* s, int column)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(s, column)) : QString();
}

// A failed read, its kind told by SQLite's result code.
struct Failure
{
    PlacesError error;
    QString detail;
};

Failure FromSqlite(sqlite3* db, int rc)
{
    const QString words =
        db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return {PlacesError::Locked, words};
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_FORMAT:
        return {PlacesError::Damaged, words};
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_IOERR:
    case SQLITE_NOMEM:
        return {PlacesError::Unreadable, words};
    case SQLITE_ERROR:
        return {PlacesError::UnknownSchema, words};
    default:
        return {PlacesError::Damaged, words};
    }
}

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

int Prepare(sqlite3* db, const char* sql, Stmt& out)
{
    sqlite3_stmt* s = nullptr;
    const int rc = sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
    out.reset(s);
    return rc;
}

bool HasTable(sqlite3* db, const char* name, int& rc)
{
    Stmt s;
    rc = Prepare(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", s);
    if (rc != SQLITE_OK) {
        return false;
    }
    sqlite3_bind_text(s.get(), 1, name, -1, SQLITE_STATIC);
    rc = sqlite3_step(s.get());
    const bool found = rc == SQLITE_ROW;
    if (rc == SQLITE_ROW || rc == SQLITE_DONE) {
        rc = SQLITE_OK;
    }
    return found;
}

std::optional<Failure> ReadTables(sqlite3* db, Tables& out)
{
    int rc = SQLITE_OK;
    if (!HasTable(db, "moz_bookmarks", rc)) {
        if (rc != SQLITE_OK) {
            return FromSqlite(db, rc);
        }
        return Failure{PlacesError::NotPlaces, {}};
    }
    {
        Stmt s;
        rc = Prepare(db, "PRAGMA user_version", s);
        if (rc == SQLITE_OK && (rc = sqlite3_step(s.get())) == SQLITE_ROW) {
            const int version = sqlite3_column_int(s.get(), 0);
            if (version > kNewestPlacesSchema) {
                return Failure{PlacesError::NewerSchema, QString::number(version)};
            }
        } else {
            return FromSqlite(db, rc);
        }
    }
    Stmt s;
    rc = Prepare(db,
                 "SELECT b.id, b.type, b.parent, b.position, b.fk, b.guid, b.title, "
                 "b.dateAdded, b.lastModified, h.url "
                 "FROM moz_bookmarks b LEFT JOIN moz_places h ON h.id = b.fk",
                 s);
    if (rc != SQLITE_OK) {
        return FromSqlite(db, rc);
    }
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        Row r;
        r.id = sqlite3_column_int64(s.get(), 0);
        r.type = sqlite3_column_int(s.get(), 1);
        r.parent = sqlite3_column_int64(s.get(), 2);
        r.position = sqlite3_column_int64(s.get(), 3);
        r.place = sqlite3_column_int64(s.get(), 4);
        r.guid = Text(s.get(), 5);
        r.title = Text(s.get(), 6);
        r.added = sqlite3_column_int64(s.get(), 7);
        r.modified = sqlite3_column_int64(s.get(), 8);
        r.url = Text(s.get(), 9);
        out.rows.push_back(std::move(r));
    }
    if (rc != SQLITE_DONE) {
        return FromSqlite(db, rc);
    }
    // Older databases kept keywords elsewhere; without the table there are none to show.
    if (HasTable(db, "moz_keywords", rc)) {
        rc = Prepare(db, "SELECT place_id, keyword FROM moz_keywords ORDER BY keyword", s);
        if (rc != SQLITE_OK) {
            return FromSqlite(db, rc);
        }
        while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
            const qint64 place = sqlite3_column_int64(s.get(), 0);
            if (!out.keywords.contains(place)) {
                out.keywords.insert(place, Text(s.get(), 1));
            }
        }
        if (rc != SQLITE_DONE) {
            return FromSqlite(db, rc);
        }
    } else if (rc != SQLITE_OK) {
        return FromSqlite(db, rc);
    }
    return std::nullopt;
}

enum : int {
    kTypeBookmark = 1,
    kTypeFolder = 2,
    kTypeSeparator = 3,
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
            if (depth >= kMaxFolderDepth) {
                tree.tooDeep = true;
                return node;
            }
            for (const Row* child : childrenOf(r.id)) {
                // A row listed as a child of its own descendant would lead round and round.
                if (!seen.contains(child->id)) {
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
    if (!root) {
        return tree;
    }
    seen.insert(root->id);
    for (const Row* top : childrenOf(root->id)) {
        const RootName* name = RootByGuid(top->guid);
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

struct FileMark
{
    bool exists = false;
    qint64 size = 0;
    qint64 modifiedMs = 0;
    bool operator==(const FileMark&) const = default;
};

FileMark Mark(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        return {};
    }
    return {true, info.size(), info.lastModified().toMSecsSinceEpoch()};
}

PlacesRead Fail(PlacesError error, QString message)
{
    PlacesRead read;
    read.error = error;
    read.message = std::move(message);
    return read;
}

QString Native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

PlacesRead Explain(const QString& path, const Failure& f)
{
    const QString file = Native(path);
    switch (f.error) {
    case PlacesError::Locked:
        return Fail(f.error, QStringLiteral("Firefox is writing %1 right now, so no steady copy "
                                            "could be read. Wait a moment, or close Firefox, and "
                                            "try again.")
                                 .arg(file));
    case PlacesError::Damaged:
        return Fail(f.error, QStringLiteral("%1 is damaged: %2.").arg(file, f.detail));
    case PlacesError::NotPlaces:
        return Fail(
            f.error,
            QStringLiteral("%1 is a database, but it holds no Firefox bookmarks.").arg(file));
    case PlacesError::UnknownSchema:
        return Fail(f.error, QStringLiteral("%1 is laid out in a way Corvana does not know: %2.")
                                 .arg(file, f.detail));
    case PlacesError::NewerSchema:
        return Fail(f.error, QStringLiteral("%1 was written by a newer Firefox (database version "
                                            "%2); Corvana reads versions up to %3.")
                                 .arg(file, f.detail, QString::number(kNewestPlacesSchema)));
    case PlacesError::Missing:
        return Fail(f.error, QStringLiteral("%1 does not exist.").arg(file));
    case PlacesError::Unreadable:
    case PlacesError::None:
        break;
    }
    return Fail(PlacesError::Unreadable, QStringLiteral("Cannot read %1: %2.").arg(file, f.detail));
}

bool CopyInto(const QString& source, const QString& target, QString& why)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        why = in.errorString();
        return false;
    }
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly)) {
        why = out.errorString();
        return false;
    }
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n < 0) {
            why = in.errorString();
            return false;
        }
        if (n == 0) {
            break;
        }
        if (out.write(buffer.constData(), n) != n) {
            why = out.errorString();
            return false;
        }
    }
    if (!out.flush()) {
        why = out.errorString();
        return false;
    }
    return true;
}

Db OpenReadOnly(const QString& uri, int& rc)
{
    sqlite3* raw = nullptr;
    rc = sqlite3_open_v2(QFile::encodeName(uri).constData(), &raw,
                         SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
    Db db(raw);
    if (rc == SQLITE_OK) {
        sqlite3_extended_result_codes(raw, 1);
    }
    return db;
}

} // namespace

PlacesRead ReadFirefoxPlaces(const QString& profileOrDatabase)
{
    QString database = profileOrDatabase;
    if (QFileInfo(profileOrDatabase).isDir()) {
        database = QDir(profileOrDatabase).filePath(QStringLiteral("places.sqlite"));
        if (!QFileInfo::exists(database)) {
            return Fail(PlacesError::Missing,
                        QStringLiteral("%1 holds no Firefox bookmarks database (places.sqlite).")
                            .arg(Native(profileOrDatabase)));
        }
    }
    const QFileInfo info(database);
    if (!info.exists()) {
        return Explain(database, {PlacesError::Missing, {}});
    }
    if (!info.isFile()) {
        return Explain(database, {PlacesError::Unreadable, QStringLiteral("not a regular file")});
    }
    // A rollback journal beside it means a write is under way, or was cut short: the file
    // alone is not a whole database.
    const QString journal = database + QStringLiteral("-journal");
    if (QFileInfo(journal).size() > 0) {
        return Explain(database, {PlacesError::Locked, {}});
    }

    QTemporaryDir temp;
    if (!temp.isValid()) {
        return Explain(database, {PlacesError::Unreadable, temp.errorString()});
    }
    QFile::setPermissions(temp.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString copy = temp.filePath(QStringLiteral("places.sqlite"));
    const QString wal = database + QStringLiteral("-wal");

    // Firefox may write while we copy: take the pair again until neither file moved under us.
    bool steady = false;
    for (int attempt = 0; attempt < 5 && !steady; ++attempt) {
        const FileMark dbBefore = Mark(database);
        const FileMark walBefore = Mark(wal);
        QFile::remove(copy);
        QFile::remove(copy + QStringLiteral("-wal"));
        QFile::remove(copy + QStringLiteral("-shm"));
        QString why;
        if (!CopyInto(database, copy, why)) {
            return Explain(database, {PlacesError::Unreadable, why});
        }
        if (walBefore.exists && !CopyInto(wal, copy + QStringLiteral("-wal"), why)) {
            return Explain(wal, {PlacesError::Unreadable, why});
        }
        steady = Mark(database) == dbBefore && Mark(wal) == walBefore;
    }
    if (!steady) {
        return Explain(database, {PlacesError::Locked, {}});
    }

    int rc = SQLITE_OK;
    Db db = OpenReadOnly(QString::fromLatin1(QUrl::fromLocalFile(copy).toEncoded()), rc);
    if (rc != SQLITE_OK) {
        return Explain(database, FromSqlite(db.get(), rc));
    }
    sqlite3_busy_timeout(db.get(), 2000);
    Tables tables;
    if (const auto failure = ReadTables(db.get(), tables)) {
        return Explain(database, *failure);
    }
    Tree tree = BuildTree(tables);
    if (tree.tooDeep) {
        return Explain(database,
                       {PlacesError::Damaged,
                        QStringLiteral("folders nested more than %1 deep").arg(kMaxFolderDepth)});
    }
    PlacesRead read;
    read.bookmarks = std::move(tree.set);
    if (read.bookmarks.roots.empty()) {
        return Explain(database, {PlacesError::UnknownSchema,
                                  QStringLiteral("no bookmarks menu, toolbar or other folder")});
    }
    return read;
}

namespace {

// Written straight out rather than through QJsonObject: a big set is written in a fraction
// of the time, and no subtree is copied on the way.
class BackupWriter
{
public:
    BackupWriter(const BrowserBookmarks& set, const NodeSet& removed) : m_removed(removed)
    {
        countGuids(set.roots);
    }

    using Children = std::vector<const BrowserNode*>;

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
            m_out += "\"guid\":";
            string(node.id);
            m_out += ',';
        }
        m_out += "\"title\":";
        string(node.kind == NodeKind::Separator ? QString() : node.title);
        number(",\"index\":", index);
        if (node.added != 0) {
            number(",\"dateAdded\":", node.added);
        }
        if (node.modified != 0) {
            number(",\"lastModified\":", node.modified);
        }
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
            int kept = 0;
            for (const BrowserNode* child : children) {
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
    qint64 m_nextId = 2; // 1 is the root's
    QByteArray m_out;
};

} // namespace

QByteArray FirefoxBackupJson(const BrowserBookmarks& set, const NodeSet& removed)
{
    BackupWriter writer(set, removed);

    // Firefox restores only its own top folders, each found by guid: a set read elsewhere
    // gets them by kind, and a node without a top folder of its own lands in "Other".
    std::vector<BrowserNode> tops;
    std::vector<BackupWriter::Children> topChildren;
    for (const RootName& name : kRoots) {
        BrowserNode top;
        top.kind = NodeKind::Folder;
        top.root = name.kind;
        top.id = QLatin1String(name.guid);
        top.title = QLatin1String(name.title);
        BackupWriter::Children children;
        BackupWriter::Children strays;
        for (const BrowserNode& node : set.roots) {
            if (node.root == name.kind && node.kind == NodeKind::Folder) {
                top.title = node.title.isEmpty() ? top.title : node.title;
                top.added = node.added;
                top.modified = node.modified;
                for (const BrowserNode& child : node.children)
                    children.push_back(&child);
            } else if (name.kind == RootKind::Other && !RootByKind(node.root)) {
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
    for (std::size_t i = 0; i < tops.size(); ++i) {
        if (i > 0) {
            writer.raw(",");
        }
        writer.node(tops[i], static_cast<int>(i), topChildren[i], kRoots[i].jsonRoot);
    }
    writer.raw("]}");
    return writer.take();
}

Outcome WriteFirefoxBackup(const BrowserBookmarks& set, const NodeSet& removed, const QString& path)
{
    return WritePrivateFile(path, FirefoxBackupJson(set, removed));
}

WriteBackResult WriteBackFirefox(const QString& store, const BrowserBookmarks& read,
                                 const RemovedPlaces& removed, const QString& path)
{
    WriteBackResult result;
    // Read again, so that what was added in Firefox since is in the backup too.
    const PlacesRead now = ReadFirefoxPlaces(store);
    if (!now.ok()) {
        result.outcome = Outcome::Failure(now.message + QStringLiteral(" Nothing was written."));
        return result;
    }
    const RemovalMatch match = MatchRemoved(read, removed, now.bookmarks);
    result.outcome = WriteFirefoxBackup(now.bookmarks, match.nodes, path);
    if (result.outcome.ok) {
        result.bookmarks = CountBookmarks(now.bookmarks, match.nodes);
        result.unmatched = match.unmatched;
    }
    return result;
}

bool IsPlacesDatabase(const QString& path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        return false;
    }
    static const QByteArray kMagic("SQLite format 3\0", 16);
    if (file.read(16) != kMagic) {
        return false;
    }
    file.close();
    // immutable: no lock taken and nothing written, even beside the file.
    int rc = SQLITE_OK;
    const Db db = OpenReadOnly(QString::fromLatin1(QUrl::fromLocalFile(path).toEncoded()) +
                                   QStringLiteral("?immutable=1"),
                               rc);
    if (rc != SQLITE_OK) {
        return false;
    }
    return HasTable(db.get(), "moz_bookmarks", rc) && rc == SQLITE_OK;
}

} // namespace corvana::browser
