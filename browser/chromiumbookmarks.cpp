/*
 * Reads Chromium's Bookmarks JSON into the shared bookmark tree, and writes removals and new
 * addresses back into it. Reading parses the bytes, checks for "roots" and turns each known root
 * into nodes. A write-back parses the file afresh, finds the user's changes in that tree and then
 * edits the JSON itself, so fields the tree has no place for survive. JSON and tree are paired by
 * position and changes are looked up by node address, so both walks must skip the same entries and
 * the tree must stay put until the edit is done. The checksum comes last, over the edited roots.
 */
#include "browser/chromiumbookmarks.h"

#include "browser/removalmatch.h"
#include "browser/storefile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <cerrno>
#include <csignal>
#include <limits.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace corvana::browser {

namespace {

// Chromium counts time in microseconds since 1601-01-01 (UTC).
constexpr qint64 kWindowsToUnixMicros = 11644473600LL * 1000000LL;

struct Root
{
    const char* key;
    RootKind kind;
};

// Chromium's own order, which its checksum follows too.
constexpr Root kRoots[] = {
    {"bookmark_bar", RootKind::Toolbar},
    {"other", RootKind::Other},
    {"synced", RootKind::Mobile},
};

const QLatin1String kChildren("children");
const QLatin1String kUrlType("url");

bool IsUrlNode(const QJsonObject& node)
{
    return node.value(QLatin1String("type")).toString() == kUrlType;
}

// Dates are decimal digits in a JSON string. A missing value, a bare number, unreadable text or
// zero gives 0, the tree's sign for no date. "11644473601000000" gives 1000000, one second into
// 1970; an earlier date comes out negative.
qint64 UnixMicros(const QJsonValue& value)
{
    bool ok = false;
    const qint64 windows = value.toString().toLongLong(&ok);
    if (!ok || windows <= 0)
        return 0;
    return windows - kWindowsToUnixMicros;
}

BrowserNode ReadNode(const QJsonObject& object)
{
    BrowserNode node;
    // Whatever is not of type "url" counts as a folder, one without a type included.
    node.kind = IsUrlNode(object) ? NodeKind::Bookmark : NodeKind::Folder;
    node.id = object.value(QLatin1String("id")).toString();
    node.title = object.value(QLatin1String("name")).toString();
    node.added = UnixMicros(object.value(QLatin1String("date_added")));
    node.modified = UnixMicros(object.value(QLatin1String("date_modified")));
    if (node.kind == NodeKind::Bookmark) {
        node.url = object.value(QLatin1String("url")).toString();
        return node;
    }
    for (const QJsonValue& child : object.value(kChildren).toArray()) {
        // Entries that are not objects get no node. Pruned steps over the same entries, so a
        // change to this test must be made there too.
        if (child.isObject())
            node.children.push_back(ReadNode(child.toObject()));
    }
    return node;
}

// Feeds a node in a fixed order: id, title, type word, then the address or the children, depth
// first. The order and the two encodings are part of the result: change either and the sum differs
// from Chromium's.
void HashNode(QCryptographicHash& md5, const QJsonObject& node)
{
    md5.addData(node.value(QLatin1String("id")).toString().toUtf8());
    const QString title = node.value(QLatin1String("name")).toString();
    // Titles go in as Chromium holds them in memory: UTF-16, little-endian on its platforms.
    QByteArray utf16;
    utf16.reserve(title.size() * 2);
    for (const QChar c : title) {
        // Low byte first: "A" (U+0041) goes in as 41 00 and the euro sign (U+20AC) as AC 20.
        // Characters beyond 16 bits go in as their two surrogates.
        utf16.append(static_cast<char>(c.unicode() & 0xff));
        utf16.append(static_cast<char>(c.unicode() >> 8));
    }
    md5.addData(utf16);
    if (IsUrlNode(node)) {
        md5.addData(QByteArrayView("url"));
        md5.addData(node.value(QLatin1String("url")).toString().toUtf8());
        return;
    }
    md5.addData(QByteArrayView("folder"));
    for (const QJsonValue& child : node.value(kChildren).toArray())
        HashNode(md5, child.toObject());
}

// The node without the dropped nodes of its tree: read is the node as ReadNode read it, one
// child for each object in its children.
QJsonObject Pruned(const QJsonObject& object, const BrowserNode& read, const NodeSet& drop,
                   const NewAddresses& moved)
{
    // The lookup is by address, so read must be the very node that was matched, not a copy of it.
    // Only "url" is replaced; the bookmark's other fields stay.
    if (const auto to = moved.constFind(&read); to != moved.constEnd()) {
        QJsonObject copy = object;
        copy.insert(QLatin1String("url"), *to);
        return copy;
    }
    // A folder without a children array is returned as it is, so that no empty one is added to it.
    if (read.kind != NodeKind::Folder || !object.value(kChildren).isArray())
        return object;
    QJsonArray kept;
    std::size_t next = 0;
    for (const QJsonValue& child : object.value(kChildren).toArray()) {
        // An entry that is no object has no node, so it is kept without moving next on. For
        // children [A, 5, B] the tree holds A and B: the 5 is passed through and B still meets
        // read.children[1].
        if (!child.isObject() || next >= read.children.size()) {
            kept.append(child);
            continue;
        }
        // next moves on for a dropped node too, or each later sibling would be paired with the
        // wrong node. A dropped folder takes its whole subtree with it, as nothing descends into
        // it.
        const BrowserNode& node = read.children[next++];
        if (!drop.contains(&node))
            kept.append(Pruned(child.toObject(), node, drop, moved));
    }
    QJsonObject copy = object;
    copy.insert(kChildren, kept);
    return copy;
}

// Gives the reason as a clause for the callers to put in their own sentence, or an empty string
// when file is usable. JSON whose top level is an array leaves file empty and so fails the test
// for "roots".
QString ParseProblem(const QByteArray& json, QJsonObject& file)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        return QStringLiteral("it is not valid JSON (%1 at byte %2)")
            .arg(error.errorString())
            .arg(error.offset);
    file = document.object();
    if (!file.value(QLatin1String("roots")).isObject())
        return QStringLiteral("it has no bookmark folders (no \"roots\")");
    return {};
}

// problem is written only on failure and not cleared on success, so callers pass an empty string
// and test it afterwards.
QByteArray ReadWhole(const QString& path, QString& problem)
{
    QByteArray bytes;
    QString why;
    if (!ReadRegularFile(path, bytes, why))
        problem = QStringLiteral("Cannot read \"%1\": %2.").arg(path, why);
    return bytes;
}

// The set of a parsed file; its roots are those of kRoots the file has, in that order.
BrowserBookmarks SetOf(const QJsonObject& file)
{
    BrowserBookmarks set;
    set.family = Family::Chromium;
    const QJsonObject roots = file.value(QLatin1String("roots")).toObject();
    for (const Root& root : kRoots) {
        const QJsonValue value = roots.value(QLatin1String(root.key));
        // A root the file lacks leaves no gap in set.roots. WriteBackChromium counts on this when
        // it pairs the roots again.
        if (!value.isObject())
            continue;
        BrowserNode node = ReadNode(value.toObject());
        node.kind = NodeKind::Folder;
        node.root = root.kind;
        set.roots.push_back(std::move(node));
    }
    return set;
}

} // namespace

ReadResult ParseChromiumBookmarks(const QByteArray& json)
{
    ReadResult result;
    result.set.family = Family::Chromium;
    QJsonObject file;
    if (const QString problem = ParseProblem(json, file); !problem.isEmpty()) {
        result.error = QStringLiteral("The Chromium bookmarks cannot be read: %1.").arg(problem);
        return result;
    }
    result.set = SetOf(file);
    return result;
}

ReadResult ReadChromiumBookmarks(const QString& path)
{
    QString problem;
    const QByteArray json = ReadWhole(path, problem);
    if (!problem.isEmpty()) {
        ReadResult result;
        result.set.family = Family::Chromium;
        result.error = problem;
        return result;
    }
    return ParseChromiumBookmarks(json);
}

// Only the known roots count, and an absent one adds nothing. The other top-level fields, an old
// checksum among them, have no effect, so the old one need not be taken out first.
QString ChromiumChecksum(const QJsonObject& file)
{
    QCryptographicHash md5(QCryptographicHash::Md5);
    const QJsonObject roots = file.value(QLatin1String("roots")).toObject();
    for (const Root& root : kRoots) {
        const QJsonValue value = roots.value(QLatin1String(root.key));
        if (value.isObject())
            HashNode(md5, value.toObject());
    }
    return QString::fromLatin1(md5.result().toHex());
}

bool IsChromiumBookmarks(const QByteArray& bytes)
{
    // A look at the first 64 bytes spares parsing a large file of another kind. More leading white
    // space than that also means no.
    const QByteArray start = bytes.left(64).trimmed();
    if (!start.startsWith('{'))
        return false;
    // Bytes that do not parse give an empty object, which fails the tests below. "roots" alone is
    // not enough: a checksum or version must be there too.
    const QJsonObject file = QJsonDocument::fromJson(bytes).object();
    return file.value(QLatin1String("roots")).isObject() &&
           (file.contains(QLatin1String("checksum")) || file.contains(QLatin1String("version")));
}

QString ThisHostName()
{
    char name[HOST_NAME_MAX + 1] = {};
    // The last byte is held back and stays zero, so a name cut short still ends properly.
    if (gethostname(name, sizeof name - 1) != 0)
        return {};
    return QString::fromLocal8Bit(name);
}

bool IsUserDataInUse(const QString& userDataFolder, const QString& thisHost)
{
    const QByteArray link = QFile::encodeName(userDataFolder + QLatin1String("/SingletonLock"));
    char target[PATH_MAX] = {};
    // The link is read, not followed: its target is text, not a file. readlink adds no terminator,
    // so the length it returns is what bounds the text.
    const ssize_t length = readlink(link.constData(), target, sizeof target - 1);
    if (length <= 0)
        return false;
    const QString value = QString::fromLocal8Bit(target, length);
    // Host names may hold dashes, so the last one divides: "my-pc-4321" is host "my-pc" and
    // process 4321.
    const qsizetype dash = value.lastIndexOf(u'-');
    bool ok = false;
    const qint64 pid = value.mid(dash + 1).toLongLong(&ok);
    // kill takes zero and negative numbers as process groups, and a number too big for pid_t would
    // change in the cast, so neither may get through.
    if (dash <= 0 || !ok || pid <= 0 || pid > std::numeric_limits<pid_t>::max() ||
        value.left(dash) != thisHost)
        return false;
    // Signal 0 sends nothing and only asks whether the process exists. EPERM means that it does,
    // under another user.
    return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

void RemoveStaleTemporaries(const QString& path)
{
    const QFileInfo store(path);
    // The names ReplaceFile gives its new versions of the file and of its backup.
    const QRegularExpression ours(QStringLiteral("^\\.%1\\.(corvana-backup\\.)?[0-9a-z]{1,7}$")
                                      .arg(QRegularExpression::escape(store.fileName())));
    // The wildcard only narrows the listing; the expression above decides. Hidden is needed
    // because the names start with a dot.
    const QFileInfoList found = QDir(store.absolutePath())
                                    .entryInfoList({u'.' + store.fileName() + QStringLiteral(".*")},
                                                   QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& file : found) {
        // isFile follows links, so links are ruled out first.
        if (!file.isSymLink() && file.isFile() && file.ownerId() == ::getuid() &&
            ours.match(file.fileName()).hasMatch())
            QFile::remove(file.absoluteFilePath());
    }
}

WriteBackResult WriteBackChromium(const QString& path, const BrowserBookmarks& read,
                                  const RemovedPlaces& removed, const QString& browser,
                                  const QString& keepPrevious, const QString& thisHost,
                                  const MovedPlaces& moved)
{
    WriteBackResult result;
    // Bookmarks lies in the profile's folder, which lies in the user-data folder.
    const QString userData = QFileInfo(QFileInfo(path).absolutePath()).absolutePath();
    // Checked before anything is read or written, since a running browser holds its own copy of
    // the bookmarks and may save it over the new file.
    if (IsUserDataInUse(userData, thisHost)) {
        result.outcome =
            Outcome::Failure(QStringLiteral("Close %1 first; nothing was changed.").arg(browser));
        return result;
    }
    QString problem;
    QByteArray json = ReadWhole(path, problem);
    if (!problem.isEmpty()) {
        result.outcome = Outcome::Failure(problem + QStringLiteral(" Nothing was changed."));
        return result;
    }
    QJsonObject file;
    if (const QString why = ParseProblem(json, file); !why.isEmpty()) {
        result.outcome = Outcome::Failure(
            QStringLiteral("\"%1\" cannot be written back: %2. Nothing was changed.")
                .arg(path, why));
        return result;
    }
    RemoveStaleTemporaries(path);
    const QString backup = path + QLatin1String(".corvana-backup");
    // The backup of the write-back before this one stays in the backups folder.
    if (!keepPrevious.isEmpty() && QFileInfo(backup).isFile()) {
        // This has to come before ReplaceFile below, which puts the file's present bytes at the
        // same backup path.
        if (Outcome kept = CopyFileTo(backup, keepPrevious); !kept.ok) {
            result.outcome =
                Outcome::Failure(QStringLiteral("Cannot keep the previous backup as \"%1\": %2. "
                                                "Nothing was changed.")
                                     .arg(keepPrevious, kept.error));
            return result;
        }
    }
    // The old bookmarks are as private as the file they came from.
    struct stat status = {};
    ReplaceOptions options;
    // The mask keeps the permission bits and drops the file type: 0100600 becomes 0600. If stat
    // fails, the default mode of ReplaceOptions stands.
    if (stat(QFile::encodeName(path).constData(), &status) == 0)
        options.mode = status.st_mode & 07777;
    // The backup gets the very bytes that were parsed, not a second read, so it is what the edit
    // below starts from.
    if (Outcome copied = ReplaceFile(
            backup, [&](int fd) { return WriteAll(fd, json); }, options);
        !copied.ok) {
        result.outcome =
            Outcome::Failure(QStringLiteral("Cannot keep the old bookmarks as \"%1\": %2. "
                                            "Nothing was changed.")
                                 .arg(backup, copied.error));
        return result;
    }
    // Each copy goes as soon as it is used, for a big file's peak memory.
    json = QByteArray();
    {
        // The file as it is now, which the browser may have changed since it was read.
        const BrowserBookmarks now = SetOf(file);
        // match.nodes points into now, as addresses is keyed by its nodes: now must stay unchanged
        // until the pruning and the counts are done.
        const RemovalMatch match = MatchRemoved(read, removed, now);
        const NewAddresses addresses = MatchMoved(read, moved, now);
        QJsonObject roots = file.take(QLatin1String("roots")).toObject();
        // Counts only the roots that are present, as SetOf did: when "other" is missing, "synced"
        // is now.roots[1].
        std::size_t next = 0;
        for (const Root& root : kRoots) {
            const QJsonValue value = roots.value(QLatin1String(root.key));
            if (value.isObject())
                roots.insert(QLatin1String(root.key),
                             Pruned(value.toObject(), now.roots[next++], match.nodes,
                                    addresses));
        }
        file.insert(QLatin1String("roots"), roots);
        // With ten bookmarks in the file, three to remove and two of them found, this gives 8 and
        // unmatched is 1.
        result.bookmarks = CountBookmarks(now, match.nodes);
        result.unmatched = match.unmatched;
        result.added = CountAdded(read, now, match.nodes);
    }
    // The roots must be back in file by now, as the sum covers the kept nodes and their new
    // addresses.
    file.insert(QLatin1String("checksum"), ChromiumChecksum(file));
    if (Outcome written = WriteWholeFile(path, QJsonDocument(file).toJson()); !written.ok) {
        result.outcome =
            Outcome::Failure(QStringLiteral("Cannot write \"%1\": %2. Nothing was changed.")
                                 .arg(path, written.error));
        return result;
    }
    return result;
}

} // namespace corvana::browser
