/*
 * Builds small browser profiles in a sandbox, opens them through a DocumentSession, changes the
 * session's table and checks what writeBack leaves on disk. A Chromium store is rewritten in place
 * with its former bytes kept beside it, while a Firefox database stays as it is and the pruned set
 * goes to a JSON file. Results are read again and compared as ids, outlines or raw bytes. The
 * parameterised suites put odd ids, unreadable stores, FIFOs and tight memory limits through the
 * same path of open, remove and write back. Steps that could hang or use up the process run in a
 * child that reports by string, where an empty string means success.
 */
#include "browser/chromiumbookmarks.h"
#include "browser/firefoxbackup.h"
#include "browser/firefoxstore.h"
#include "browser/removalmatch.h"
#include "extract/foldertree.h"
#include "output/bookmarkexport.h"
#include "session/documentsession.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <csignal>
#include <gtest/gtest.h>
#include <malloc.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace corvana;
using namespace corvana::browser;
using namespace corvana::test;

namespace {

// Gives the addresses in shown order. The table's address() is indexed by source entry, not by
// shown row, so the row is translated first; using the row directly would give wrong addresses
// once the two numberings part.
QStringList Urls(const DocumentSession& session)
{
    QStringList urls;
    for (qsizetype row = 0; row < session.table().count(); ++row)
        urls << session.table().address(session.table().sourceIndex(row));
    return urls;
}

// Every bookmark id of a tree.
void CollectIds(const std::vector<BrowserNode>& nodes, QStringList& ids)
{
    // The walk is pre-order: what a folder holds comes before the folder's later siblings. The
    // first test needs that order when it compares these ids with the listed ones. Folder ids are
    // left out, but their children are still visited.
    for (const BrowserNode& node : nodes) {
        if (node.kind == NodeKind::Bookmark)
            ids << node.id;
        CollectIds(node.children, ids);
    }
}

// Gives names without paths, sorted by name, which is QDir's default. A folder that does not exist
// gives an empty list, so tests can also use this to show that no backup was made.
QStringList BackupFiles(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files);
}

// Common ground for the suites below. Nothing is on disk until a test calls one of the Make
// functions or writes its own store; the path methods just compute names. GoogleTest makes a new
// object for each test, so session and sandbox start fresh.
class BrowserSession : public testing::Test
{
protected:
    QString home() const { return box.path(QStringLiteral("home")); }
    // Where the session is expected to keep its own copies, apart from the browser's profile
    // folder. The tests look here both for a backup that must exist and for one that must not.
    QString backups() const { return box.path(QStringLiteral("userdata/corvana/backups")); }
    QString chromiumStore() const
    {
        return home() + QStringLiteral("/.config/chromium/Default/Bookmarks");
    }
    QString firefoxStore() const
    {
        return home() + QStringLiteral("/.mozilla/firefox/ab12.default-esr/places.sqlite");
    }
    void MakeChromiumHome()
    {
        // The key Default in info_cache, the folder in chromiumStore() and the id
        // "chromium:Default" belong together and must change together. The name beside the key
        // ends up in the session's name and in the names of the backups.
        PutFile(home() + QStringLiteral("/.config/chromium/Local State"),
                R"({"profile":{"info_cache":{"Default":{"name":"Person 1"}}}})");
        PutFile(chromiumStore(), ReadBytes(Fixture(QStringLiteral("chromium/Bookmarks"))));
    }
    void MakeFirefoxHome()
    {
        // Path is relative to the folder of profiles.ini and must match firefoxStore(). The
        // profile's id is built from this path, as in "firefox:ab12.default-esr", not from Name.
        PutFile(home() + QStringLiteral("/.mozilla/firefox/profiles.ini"),
                "[Profile0]\nName=default-esr\nIsRelative=1\nPath=ab12.default-esr\n");
        // The tests count on this database listing a.example, b.example, c.example and d.example
        // in that order, with B alone in the folder Work.
        MakePlaces(firefoxStore());
    }
    BrowserProfile Profile(const QString& id)
    {
        // An ASSERT cannot be used in a function that returns a value, so a missing profile is
        // recorded as a failure and a default one is returned, instead of an empty optional being
        // read.
        const auto profile = FindProfile(home(), id);
        EXPECT_TRUE(profile.has_value()) << id.toStdString();
        return profile.value_or(BrowserProfile{});
    }
    // Rows are those of the list as it stands at the call, so Remove({0}) twice removes two
    // different entries. A failing ASSERT here leaves just this helper; the calling test goes on
    // with the failure recorded.
    void Remove(std::vector<qsizetype> rows) { ASSERT_TRUE(session.table().removeTableRows(rows)); }

    // Declared before session and therefore destroyed after it, so the sandbox outlives the
    // session working in it.
    Sandbox box;
    NoProgress none;
    DocumentSession session;
};

// The full round trip in place: twelve bookmarks are listed, rows 0 and 6 are removed, ten are
// written, and the ids read back must equal the listed ones less those two. The original bytes are
// taken first, because the write-back replaces the file.
TEST_F(BrowserSession, ChromiumOpenedRemovedAndWrittenBackDropsExactlyTheRemovedIds)
{
    MakeChromiumHome();
    const QByteArray original = ReadBytes(chromiumStore());
    ASSERT_TRUE(session.openProfile(Profile(QStringLiteral("chromium:Default")), none).ok);
    const BrowserOrigin* origin = session.browserOrigin();
    ASSERT_NE(origin, nullptr);
    EXPECT_EQ(session.name(), QStringLiteral("Chromium — Person 1"));
    EXPECT_EQ(session.origin(), DocumentSession::Origin::Other);
    ASSERT_EQ(session.table().count(), 12);
    // There is one place per listed entry, in list order, so places[i] is what row i showed on
    // opening. The ids gathered in listed have the same numbering, which is why they can be
    // indexed by row further down.
    ASSERT_EQ(origin->places.size(), 12u);
    QStringList listed;
    for (const NodePlace& place : origin->places)
        listed << NodeAt(origin->set, place)->id;

    // The whole set as read is in backups/, named after browser and profile, not in the profile.
    const QStringList kept = BackupFiles(backups());
    ASSERT_EQ(kept.size(), 1);
    EXPECT_TRUE(kept[0].startsWith(QStringLiteral("Chromium-Person-1-"))) << kept[0].toStdString();
    EXPECT_EQ(origin->backup, backups() + u'/' + kept[0]);
    EXPECT_EQ(ReadBytes(origin->backup), ToBookmarkFile(origin->set).html);
    // Opening must leave the profile folder as it was; the copy beside the store appears with the
    // first write-back.
    EXPECT_EQ(QDir(QFileInfo(chromiumStore()).absolutePath()).entryList(QDir::Files),
              QStringList{QStringLiteral("Bookmarks")});

    const QString first = listed[0];
    const QString seventh = listed[6];
    // The rows are passed with the higher one first, yet removedPlaces() is expected in list
    // order: places[0], then places[6].
    Remove({6, 0});
    EXPECT_EQ(session.removedPlaces(), (RemovedPlaces{origin->places[0], origin->places[6]}));
    ASSERT_TRUE(session.isChanged());

    // Without a path the result goes to the store that was opened.
    const WriteBackResult written = session.writeBack();
    ASSERT_TRUE(written.outcome.ok) << written.outcome.error.toStdString();
    // Twelve less two. An unmatched count of 0 means that both removals were found again in the
    // store; a removal that could not be found would be counted there and its bookmark kept.
    EXPECT_EQ(written.bookmarks, 10);
    EXPECT_EQ(written.unmatched, 0);
    EXPECT_FALSE(session.isChanged());
    EXPECT_EQ(ReadBytes(chromiumStore() + QStringLiteral(".corvana-backup")), original);
    const ReadResult after = ReadChromiumBookmarks(chromiumStore());
    ASSERT_TRUE(after.ok()) << after.error.toStdString();
    QStringList ids;
    CollectIds(after.set.roots, ids);
    // The expectation is the listed ids less two values, so the comparison covers the order of the
    // remaining bookmarks as well as their presence.
    QStringList expected = listed;
    expected.removeAll(first);
    expected.removeAll(seventh);
    EXPECT_EQ(ids, expected);
    // The checksum in the file is the one Chromium would compute.
    const QJsonObject file = QJsonDocument::fromJson(ReadBytes(chromiumStore())).object();
    EXPECT_EQ(file.value(QStringLiteral("checksum")).toString(), ChromiumChecksum(file));
}

TEST_F(BrowserSession, ChromiumRunningRefusesAndChangesNothing)
{
    MakeChromiumHome();
    ASSERT_TRUE(session.openProfile(Profile(QStringLiteral("chromium:Default")), none).ok);
    // Chromium's lock is a symbolic link whose target text is host and process id, not a file that
    // exists. This process's own id and host are used, so the lock names a process that is surely
    // running and cannot pass for a stale one.
    const QByteArray lock =
        QStringLiteral("%1-%2").arg(ThisHostName()).arg(::getpid()).toLocal8Bit();
    // The lock is made after the opening, so it is the write-back that has to look for it, at the
    // time of writing.
    ASSERT_EQ(
        ::symlink(lock.constData(),
                  QFile::encodeName(home() + QStringLiteral("/.config/chromium/SingletonLock"))
                      .constData()),
        0);
    const QByteArray before = ReadBytes(chromiumStore());
    Remove({0});
    const Outcome written = session.writeBack().outcome;
    EXPECT_FALSE(written.ok);
    EXPECT_EQ(written.error, QStringLiteral("Close Chromium first; nothing was changed."));
    EXPECT_EQ(ReadBytes(chromiumStore()), before);
    // The refusal has to come before the copy beside the store is made, not just before the store
    // is replaced.
    EXPECT_FALSE(QFile::exists(chromiumStore() + QStringLiteral(".corvana-backup")));
    EXPECT_TRUE(session.isChanged()); // still unsaved
}

TEST_F(BrowserSession, FirefoxStoreOpenedByFileNameWritesTheKeptSetAsJson)
{
    MakeFirefoxHome();
    // Taken before the opening and compared at the very end, to cover both the reading and the
    // write-back.
    const QByteArray database = ReadBytes(firefoxStore());
    // Told by content: File, Open of places.sqlite lists the bookmarks, not the database bytes.
    ASSERT_TRUE(session.openFile(firefoxStore(), none, true).ok);
    const BrowserOrigin* origin = session.browserOrigin();
    ASSERT_NE(origin, nullptr);
    EXPECT_EQ(origin->profile.family, Family::Firefox);
    EXPECT_EQ(Urls(session), (QStringList{"https://a.example/", "https://b.example/",
                                          "https://c.example/", "https://d.example/"}));
    EXPECT_EQ(session.folderOf(1), QStringLiteral("Work"));
    EXPECT_FALSE(QFile::exists(firefoxStore() + QStringLiteral(".backup")));
    EXPECT_EQ(BackupFiles(backups()).size(), 1);

    // Rows 1 and 3 are B and D.
    Remove({1, 3});
    // A NodeSet holds pointers to nodes. NodeAt turns a place into the node of origin->set, the
    // same tree that FirefoxBackupJson is given below.
    NodeSet removed;
    for (const NodePlace& place : session.removedPlaces())
        removed.insert(NodeAt(origin->set, place));
    QStringList removedIds;
    for (const BrowserNode* node : removed)
        removedIds << node->id;
    // The set's order follows pointers and says nothing about the tree, so the ids are sorted
    // before they are compared.
    removedIds.sort();
    EXPECT_EQ(removedIds, (QStringList{"guidB_______", "guidD_______"}));
    // Work held only B: emptied by the removals, it goes too.
    const RemovedPlaces folders = session.droppedFolderPlaces();
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(NodeAt(origin->set, folders[0])->id, QStringLiteral("guidWork____"));
    // The expected file leaves out three nodes: B, D and the folder that the removal of B emptied.
    removed.insert(NodeAt(origin->set, folders[0]));
    const QString json = box.path(QStringLiteral("firefox-pruned.json"));
    // For Firefox the pruned set goes to the path given here.
    const WriteBackResult written = session.writeBack(json);
    ASSERT_TRUE(written.outcome.ok) << written.outcome.error.toStdString();
    EXPECT_EQ(written.bookmarks, 2);
    EXPECT_FALSE(session.isChanged());
    // The store is as it was read, so the backup is that of the set as read.
    EXPECT_EQ(ReadBytes(json), FirefoxBackupJson(origin->set, removed));
    const QByteArray text = ReadBytes(json);
    // The comparison above has the same writer on both sides. Looking for the guids in the raw
    // bytes checks the content independently of it.
    for (const char* guid : {"guidA_______", "guidC_______"})
        EXPECT_TRUE(text.contains(guid)) << guid;
    for (const char* guid : {"guidB_______", "guidD_______", "guidWork____"})
        EXPECT_FALSE(text.contains(guid)) << guid;
    EXPECT_EQ(ReadBytes(firefoxStore()), database); // the database is never written
}

// A bookmark given a new address (Update Moved Links) is written back with it, and keeps its
// id, title, dates and place; a removal beside it still goes.
TEST_F(BrowserSession, ChromiumWriteBackGivesAnUpdatedEntryItsNewAddressAndKeepsTheRest)
{
    MakeChromiumHome();
    ASSERT_TRUE(session.openProfile(Profile(QStringLiteral("chromium:Default")), none).ok);
    const BrowserOrigin* origin = session.browserOrigin();
    ASSERT_NE(origin, nullptr);
    // A copy, not a pointer, so the values to compare with stay what they were before the update
    // and the write-back.
    const BrowserNode before = *NodeAt(origin->set, origin->places[1]);
    // The ampersand shows whether the address passes through the table and the JSON file without
    // being escaped for HTML.
    const QString moved = QStringLiteral("https://moved.example/new?a=1&b=2");
    // Index 1 is the second entry of the list. The address is set before row 0 is removed, so the
    // index means the same entry in the table and in places.
    ASSERT_TRUE(session.table().updateAddresses({{1, moved}}, QStringLiteral("Update")));
    EXPECT_TRUE(session.isChanged());
    Remove({0});

    const WriteBackResult written = session.writeBack();
    ASSERT_TRUE(written.outcome.ok) << written.outcome.error.toStdString();
    // Twelve less the one removed; a bookmark with a new address counts as kept.
    EXPECT_EQ(written.bookmarks, 11);
    EXPECT_FALSE(session.isChanged());
    const ReadResult after = ReadChromiumBookmarks(chromiumStore());
    ASSERT_TRUE(after.ok()) << after.error.toStdString();
    // The copy beside the store holds the file as it was before the write-back, so it serves as
    // the earlier state to compare with.
    const ReadResult was = ParseChromiumBookmarks(
        ReadBytes(chromiumStore() + QStringLiteral(".corvana-backup")));
    // The first bookmark of that folder went, so the updated one moved up by one there.
    NodePlace place = origin->places[1];
    // A place is a path of child indexes, the last one being the position within its folder. When
    // both places share everything but that last index, they lie in the same folder and the
    // removal moves the second one up: with {0, 0} gone, {0, 1} becomes {0, 0}. In different
    // folders the place stays as it is.
    if (origin->places[0].size() == place.size() &&
        std::equal(place.begin(), place.end() - 1, origin->places[0].begin()))
        --place.back();
    const BrowserNode* updated = NodeAt(after.set, place);
    ASSERT_NE(updated, nullptr);
    EXPECT_EQ(updated->id, before.id);
    EXPECT_EQ(updated->url, moved);
    EXPECT_EQ(updated->title, before.title);
    EXPECT_EQ(updated->added, before.added);
    EXPECT_EQ(updated->modified, before.modified);
    // Every other bookmark is as it was.
    QStringList urlsBefore, urlsAfter;
    // A lambda cannot name itself, so it is passed to itself as self. The return type has to be
    // written out, because the recursive call needs it before it could be deduced.
    const auto collect = [](const auto& self, const std::vector<BrowserNode>& nodes,
                            QStringList& out) -> void {
        for (const BrowserNode& node : nodes) {
            // Id and address are joined into one line, so an address that ended up on the wrong
            // bookmark shows even if both sets of values are intact.
            if (node.kind == NodeKind::Bookmark)
                out << node.id + u' ' + node.url;
            self(self, node.children, out);
        }
    };
    collect(collect, was.set.roots, urlsBefore);
    collect(collect, after.set.roots, urlsAfter);
    // The first line is the removed bookmark. Once it is gone, the updated one, formerly second,
    // is at index 0 and gets its new address there; the other ten lines must be identical.
    urlsBefore.removeAt(0);
    urlsBefore.replace(0, before.id + u' ' + moved);
    EXPECT_EQ(urlsAfter, urlsBefore);
    const QJsonObject file = QJsonDocument::fromJson(ReadBytes(chromiumStore())).object();
    EXPECT_EQ(file.value(QStringLiteral("checksum")).toString(), ChromiumChecksum(file));
}

TEST_F(BrowserSession, FirefoxBackupGivesAnUpdatedEntryItsNewAddressAndKeepsTheRest)
{
    MakeFirefoxHome();
    ASSERT_TRUE(session.openFile(firefoxStore(), none, true).ok);
    const BrowserOrigin* origin = session.browserOrigin();
    ASSERT_NE(origin, nullptr);
    const QString moved = QStringLiteral("https://moved.example/b");
    // Index 1 is B. The update comes before the removal, so the undo steps further down take them
    // back in the opposite order.
    ASSERT_TRUE(session.table().updateAddresses({{1, moved}}, QStringLiteral("Update")));
    Remove({3});
    const QString json = box.path(QStringLiteral("firefox-updated.json"));
    const WriteBackResult written = session.writeBack(json);
    ASSERT_TRUE(written.outcome.ok) << written.outcome.error.toStdString();

    // The backup of the set as read, with only that address changed.
    BrowserBookmarks expected = origin->set;
    // The nodes are looked up in the copy, not in origin->set. Nodes are matched by pointer, so
    // pointers into the original tree would match nothing in expected, and the copy is needed
    // because GiveNewAddresses changes the set it is given.
    NodeSet removed{NodeAt(expected, origin->places[3])};
    GiveNewAddresses(expected, {{NodeAt(expected, origin->places[1]), moved}});
    EXPECT_EQ(ReadBytes(json), FirefoxBackupJson(expected, removed));
    EXPECT_FALSE(ReadBytes(json).contains("https://b.example/"));

    // Undone, the old address is written again.
    session.table().undoStack().undo(); // the removal
    session.table().undoStack().undo(); // the update
    // The second write goes to the same path and replaces the earlier file.
    ASSERT_TRUE(session.writeBack(json).outcome.ok);
    // This compares with the untouched origin->set and no removals, so the first write-back must
    // have left both the set as read and the undo steps usable.
    EXPECT_EQ(ReadBytes(json), FirefoxBackupJson(origin->set, {}));
}

// The browser origin belongs to the document that is open, not to the session as a whole. If it
// survived the opening of an HTML file, edits to that file could be written back to the store
// opened before; here writeBack must fail and create no file.
TEST_F(BrowserSession, AnOrdinaryDocumentAfterAStoreHasNoBrowserOrigin)
{
    MakeFirefoxHome();
    ASSERT_TRUE(session.openProfile(Profile(QStringLiteral("firefox:ab12.default-esr")), none).ok);
    ASSERT_NE(session.browserOrigin(), nullptr);
    const QString html = box.path(QStringLiteral("doc.html"));
    PutFile(html, "<a href=\"https://x.example/\">X</a>");
    ASSERT_TRUE(session.openFile(html, none, false).ok);
    EXPECT_EQ(session.browserOrigin(), nullptr);
    EXPECT_TRUE(session.removedPlaces().empty());
    EXPECT_FALSE(session.writeBack(box.path(QStringLiteral("x.json"))).outcome.ok);
    EXPECT_FALSE(QFile::exists(box.path(QStringLiteral("x.json"))));
}

// One store that cannot be read. make puts it at the given path, or does nothing when the store is
// to be missing. why is a piece of the expected message and is compared without regard to case.
struct BadStore
{
    // Becomes the last part of the test's name, so it must be unique within the suite and hold
    // just letters, digits and underscores.
    const char* name;
    Family family;
    std::function<void(const QString& store)> make;
    const char* why; // in the message
};

class UnreadableStore : public BrowserSession, public testing::WithParamInterface<BadStore>
{
};

TEST_P(UnreadableStore, SaysWhichAndWhyAndLeavesTheListAsItWas)
{
    const BadStore& bad = GetParam();
    // A list with one link is opened first, so that the failed opening has something to damage.
    ASSERT_TRUE(session.open("<a href=\"https://kept.example/\">Kept</a>", "/d/kept.html",
                             DocumentSession::Origin::File, none));
    const QString store =
        box.path(bad.family == Family::Firefox ? "p/places.sqlite" : "p/Bookmarks");
    bad.make(store);
    // The profile is filled in by hand, because the store lies outside a browser's home folder,
    // where FindProfile would have no list to find it in.
    BrowserProfile profile;
    profile.family = bad.family;
    profile.browser = bad.family == Family::Firefox ? "Firefox" : "Chromium";
    profile.profile = "p";
    profile.store = store;
    const Outcome opened = session.openProfile(profile, none);
    ASSERT_FALSE(opened.ok);
    EXPECT_TRUE(opened.error.contains(QLatin1String(bad.why), Qt::CaseInsensitive))
        << opened.error.toStdString();
    EXPECT_EQ(session.name(), QStringLiteral("/d/kept.html"));
    // A failed opening must leave name, list and origin as they were, and must not leave a backup
    // of a store that could not be read.
    EXPECT_EQ(Urls(session), QStringList{"https://kept.example/"});
    EXPECT_EQ(session.browserOrigin(), nullptr);
    EXPECT_TRUE(BackupFiles(backups()).isEmpty());
}

// The stores are JSON cut off in the middle, no file at all, an SQLite header followed by junk,
// and a database whose schema is one above the newest known. The last argument names each test
// after its case.
INSTANTIATE_TEST_SUITE_P(
    Stores, UnreadableStore,
    testing::Values(
        BadStore{"chromium_bad_json", Family::Chromium,
                 [](const QString& s) { PutFile(s, "{\"roots\": {\"bookmark_bar\": [1, "); },
                 "Bookmarks"},
        BadStore{"chromium_missing", Family::Chromium, [](const QString&) {}, "Bookmarks"},
        BadStore{"firefox_damaged", Family::Firefox,
                 [](const QString& s) {
                     // The length is given because the header's 16 bytes include the closing NUL;
                     // built from the plain literal, the array would stop before it. The file thus
                     // starts like a database and fails further in.
                     PutFile(s, QByteArray("SQLite format 3\0", 16) + QByteArray(3000, 'x'));
                 },
                 "places.sqlite"},
        BadStore{"firefox_newer_schema", Family::Firefox,
                 [](const QString& s) { MakePlaces(s, kNewestPlacesSchema + 1); }, "newer"}),
    [](const testing::TestParamInfo<BadStore>& info) { return std::string(info.param.name); });

// ---- write-back removes exactly the removed entries, whatever the ids ----

// The tree as lines: "Folder/" for a folder, "Folder/Title" for a bookmark.
void OutlineInto(const std::vector<BrowserNode>& nodes, const QString& folder, QStringList& out)
{
    // folder is the path so far with its closing slash, so the lines build up as "Bar/", "Bar/F/",
    // "Bar/F/A". A folder's own line comes before its content, which makes empty folders visible.
    // Nodes of other kinds, such as separators, give no line.
    for (const BrowserNode& node : nodes) {
        if (node.kind == NodeKind::Folder) {
            out << folder + node.title + u'/';
            OutlineInto(node.children, folder + node.title + u'/', out);
        } else if (node.kind == NodeKind::Bookmark) {
            out << folder + node.title;
        }
    }
}

// Gives the same kind of lines for a Firefox backup, so both browsers can share StoreCase::kept.
// It starts below the node it is given: the root's own title does not appear. Code 2 is treated as
// a folder and 1 as a bookmark; others are passed over.
void OutlineJson(const QJsonObject& node, const QString& folder, QStringList& out)
{
    // A node without "children" gives an empty array here, so the recursion ends there.
    for (const QJsonValue& value : node.value(QLatin1String("children")).toArray()) {
        const QJsonObject child = value.toObject();
        const QString title = child.value(QLatin1String("title")).toString();
        if (child.value(QLatin1String("typeCode")).toInt() == 2) {
            out << folder + title + u'/';
            OutlineJson(child, folder + title + u'/', out);
        } else if (child.value(QLatin1String("typeCode")).toInt() == 1) {
            out << folder + title;
        }
    }
}

// One removal case for either browser. For Chromium, read and now are whole JSON files; for
// Firefox, read is the rows put into moz_bookmarks and now is SQL run on the existing store.
struct StoreCase
{
    const char* name;
    QByteArray read;               // the store as opened
    // Rows are counted in the list as first opened, before the browser's change.
    std::vector<qsizetype> remove; // rows of the list
    QByteArray now;                // what the browser made of it since; empty: nothing
    QStringList kept;              // the store's tree after the write-back
    // How many removals find no entry in the store as it is at the write-back. Such entries are
    // kept rather than guessed at.
    qsizetype unmatched = 0;
};

// Holds the steps both browsers share; the subclasses supply the store and read the result.
class ExactRemoval : public BrowserSession, public testing::WithParamInterface<StoreCase>
{
protected:
    // Opens the store, removes the rows, lets the browser change the store, writes back.
    WriteBackResult RemoveAndWriteBack(Family family, const QString& store,
                                       const std::function<void()>& browserChanges,
                                       const QString& path = {})
    {
        BrowserProfile profile;
        profile.family = family;
        profile.browser = family == Family::Firefox ? "Firefox" : "Chromium";
        profile.profile = QStringLiteral("p");
        profile.store = store;
        const Outcome opened = session.openProfile(profile, none);
        EXPECT_TRUE(opened.ok) << opened.error.toStdString();
        // The order matters: the removal is made on the list as read, and the store changes
        // afterwards, so writeBack has to find the removed entries again in a store it has not yet
        // seen. EXPECT is used because the function returns a value.
        EXPECT_TRUE(session.table().removeTableRows(GetParam().remove));
        browserChanges();
        return session.writeBack(path);
    }
};

// A Chromium file whose bookmark bar holds the given children.
QByteArray ChromiumBar(const char* children)
{
    // children is pasted in as it is, so it must be JSON objects with commas between them and no
    // brackets. The file has no checksum, and Other is an empty top folder, which is why the
    // outlines expected below end in "Other/".
    return QByteArray(R"({"version": 1, "roots": {"bookmark_bar": {"type": "folder", "id": "1",
        "name": "Bar", "children": [)") +
           children + R"(]}, "other": {"type": "folder", "id": "2", "name": "Other",
        "children": []}}})";
}

// Value sets are bound to a suite, so each browser needs a class of its own although both use the
// same parameter type.
class ExactChromiumRemoval : public ExactRemoval
{
};

TEST_P(ExactChromiumRemoval, RemovesExactlyTheRemovedEntries)
{
    const StoreCase& c = GetParam();
    const QString store = box.path(QStringLiteral("chromium/Default/Bookmarks"));
    PutFile(store, c.read);
    // With an empty now nothing is done, and the write-back meets the store as it was opened.
    const WriteBackResult written = RemoveAndWriteBack(Family::Chromium, store, [&] {
        if (!c.now.isEmpty())
            PutFile(store, c.now);
    });
    ASSERT_TRUE(written.outcome.ok) << written.outcome.error.toStdString();
    const ReadResult after = ReadChromiumBookmarks(store);
    ASSERT_TRUE(after.ok()) << after.error.toStdString();
    QStringList tree;
    OutlineInto(after.set.roots, {}, tree);
    EXPECT_EQ(tree, c.kept);
    // The count covers what the file holds, including bookmarks the browser added. With A and B
    // listed, A removed and N added since, it is 2, not 1.
    EXPECT_EQ(written.bookmarks, CountBookmarks(after.set)) << "the count is what the file holds";
    EXPECT_EQ(written.unmatched, c.unmatched);
}

#define URL(title, id)                                                                             \
    R"({"type": "url", "name": ")" title R"(", "url": "https://)" title R"(.example/")" id "}"

// The cases settle how a removed entry is found again when its id is shared, numeric, missing,
// null or empty. In "ids_given_anew_since", B is removed with id 5; in the new file 5 is gone and
// 6, once C's, belongs to A, so going by the old ids would hit the wrong bookmark or none. In
// "one_of_two_copies" the store is unchanged, so the place alone tells the two apart.
INSTANTIATE_TEST_SUITE_P(
    Ids, ExactChromiumRemoval,
    testing::Values(
        StoreCase{"shared_ids",
                  ChromiumBar(URL("A", R"(, "id": "5")") "," URL("B", R"(, "id": "5")") "," URL(
                      "C", R"(, "id": "6")") "," URL("D", R"(, "id": "5")")),
                  {0},
                  {},
                  {"Bar/", "Bar/B", "Bar/C", "Bar/D", "Other/"}},
        StoreCase{"numeric_ids",
                  ChromiumBar(URL("A", R"(, "id": 5)") "," URL("B", R"(, "id": 6)") "," URL(
                      "C", R"(, "id": 7)") "," URL("D", R"(, "id": 8)")),
                  {1},
                  {},
                  {"Bar/", "Bar/A", "Bar/C", "Bar/D", "Other/"}},
        StoreCase{"no_ids",
                  ChromiumBar(URL("A", "") "," URL("B", "") "," URL("C", "") "," URL("D", "")),
                  {0},
                  {},
                  {"Bar/", "Bar/B", "Bar/C", "Bar/D", "Other/"}},
        StoreCase{"null_and_empty_ids",
                  ChromiumBar(URL("A", R"(, "id": null)") "," URL("B", R"(, "id": "")") "," URL(
                      "C", R"(, "id": null)") "," URL("D", R"(, "id": "")")),
                  {2, 3},
                  {},
                  {"Bar/", "Bar/A", "Bar/B", "Other/"}},
        // The folder emptied by the removal goes with it.
        StoreCase{"shared_id_of_a_folder",
                  ChromiumBar(R"({"type": "folder", "id": "5", "name": "F", "children": [)" URL(
                      "A", R"(, "id": "5")") "]}," URL("B", R"(, "id": "5")")),
                  {0},
                  {},
                  {"Bar/", "Bar/B", "Other/"}},
        // The browser put a bookmark in front meanwhile: the places moved, the entry is still
        // the one bookmark of its address and title in its folder.
        StoreCase{"shared_ids_and_a_bookmark_added_since",
                  ChromiumBar(URL("A", R"(, "id": "5")") "," URL("B", R"(, "id": "5")")),
                  {0},
                  ChromiumBar(URL("N", R"(, "id": "9")") "," URL("A", R"(, "id": "5")") "," URL(
                      "B", R"(, "id": "5")")),
                  {"Bar/", "Bar/N", "Bar/B", "Other/"}},
        // Chromium gave new ids on loading the shared ones: the old ids mean nothing now.
        StoreCase{"ids_given_anew_since",
                  ChromiumBar(URL("A", R"(, "id": "5")") "," URL("B", R"(, "id": "5")") "," URL(
                      "C", R"(, "id": "6")")),
                  {1},
                  ChromiumBar(URL("A", R"(, "id": "6")") "," URL("B", R"(, "id": "7")") "," URL(
                      "C", R"(, "id": "8")")),
                  {"Bar/", "Bar/A", "Bar/C", "Other/"}},
        // Edited in the browser since: neither its id's bookmark nor its place holds it now.
        StoreCase{"changed_since_is_kept_and_counted",
                  ChromiumBar(URL("A", R"(, "id": "5")") "," URL("B", R"(, "id": "6")")),
                  {1},
                  ChromiumBar(URL("A", R"(, "id": "5")") "," URL("Bee", R"(, "id": "6")")),
                  {"Bar/", "Bar/A", "Bar/Bee", "Other/"},
                  1},
        // Two copies left where the removed one was: which is which cannot be told.
        StoreCase{"copies_that_cannot_be_told_apart_are_kept",
                  ChromiumBar(URL("A", "") "," URL("X", "") "," URL("X", "")),
                  {2},
                  ChromiumBar(URL("X", "") "," URL("X", "")),
                  {"Bar/", "Bar/X", "Bar/X", "Other/"},
                  1},
        StoreCase{"one_of_two_copies",
                  ChromiumBar(URL("X", R"(, "id": "5")") "," URL("X", R"(, "id": "5")")),
                  {1},
                  {},
                  {"Bar/", "Bar/X", "Other/"}}),
    [](const testing::TestParamInfo<StoreCase>& info) { return std::string(info.param.name); });

#undef URL

// A places database whose bookmarks are the given rows (id, type, fk, parent, position, title,
// guid) under Firefox's top folders, with places 100 to 105 at "https://a.example/" to
// "https://f.example/". Its guid column takes shared values, as a damaged database may hold.
void MakeLoosePlaces(const QString& path, const QByteArray& rows)
{
    // SQLite creates a missing database file but not the folders leading to it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The replacement depends on the exact text "guid TEXT UNIQUE" in kPlacesTables; if that
    // changed, the constraint would stay and rows with shared guids would be refused. Rows refer
    // to the folders by id: 2 is the menu, 3 the toolbar, 5 unfiled. So (10, 1, 100, 2, 0, 'A',
    // NULL) is a bookmark A for a.example, first in the menu. Ids 1 to 6 are taken, and the
    // closing semicolon is added here.
    ExecSql(path,
            QByteArray(kPlacesTables).replace("guid TEXT UNIQUE", "guid TEXT") +
                "PRAGMA user_version = 78;"
                "INSERT INTO moz_bookmarks (id, type, fk, parent, position, title, guid) VALUES "
                "(1, 2, NULL, 0, 0, '', 'root________'), (2, 2, NULL, 1, 0, 'menu', "
                "'menu________'), (3, 2, NULL, 1, 1, 'toolbar', 'toolbar_____'), (4, 2, NULL, 1, "
                "2, 'tags', 'tags________'), (5, 2, NULL, 1, 3, 'unfiled', 'unfiled_____'),"
                "(6, 2, NULL, 1, 4, 'mobile', 'mobile______');"
                "INSERT INTO moz_places (id, url) VALUES (100, 'https://a.example/'),"
                "(101, 'https://b.example/'), (102, 'https://c.example/'), (103, "
                "'https://d.example/'), (104, 'https://e.example/'), (105, 'https://f.example/');"
                "INSERT INTO moz_bookmarks (id, type, fk, parent, position, title, guid) VALUES " +
                rows + ';');
}

class ExactFirefoxRemoval : public ExactRemoval
{
};

TEST_P(ExactFirefoxRemoval, RemovesExactlyTheRemovedEntries)
{
    const StoreCase& c = GetParam();
    const QString store = box.path(QStringLiteral("firefox/p/places.sqlite"));
    MakeLoosePlaces(store, c.read);
    const QString json = box.path(QStringLiteral("pruned.json"));
    // The two lambda-driven steps differ from Chromium's in that the change is SQL on the live
    // database and the result goes to a separate JSON file.
    const WriteBackResult written = RemoveAndWriteBack(
        Family::Firefox, store,
        [&] {
            if (!c.now.isEmpty())
                ExecSql(store, c.now);
        },
        json);
    ASSERT_TRUE(written.outcome.ok) << written.outcome.error.toStdString();
    QJsonParseError error{};
    const QJsonObject root = QJsonDocument::fromJson(ReadBytes(json), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    QStringList tree;
    OutlineJson(root, {}, tree);
    EXPECT_EQ(tree, c.kept);
    // Lines ending in a slash are folders, and the rest are bookmarks. In "null_guids", ten lines
    // less six folders leave four: A, C, D and E.
    EXPECT_EQ(written.bookmarks, tree.size() - tree.filter(QRegularExpression("/$")).size())
        << "the count is what the backup holds";
    EXPECT_EQ(written.unmatched, c.unmatched);
    // Firefox gives a node without a guid a new one; one shared would clash on restore.
    QStringList guids;
    // A std::function can call itself by name. Nodes without a guid are skipped, as they are
    // allowed; an empty or repeated guid is not.
    std::function<void(const QJsonObject&)> collect = [&](const QJsonObject& node) {
        if (node.contains(QLatin1String("guid")))
            guids << node.value(QLatin1String("guid")).toString();
        for (const QJsonValue& child : node.value(QLatin1String("children")).toArray())
            collect(child.toObject());
    };
    collect(root);
    // A set drops duplicates, so the sizes agree just when no guid occurs twice.
    EXPECT_EQ(QSet<QString>(guids.begin(), guids.end()).size(), guids.size());
    EXPECT_FALSE(guids.contains(QString()));
}

// In "empty_guids", removing D empties G, which goes too, while F keeps B and C. In
// "removed_in_firefox_since", C has moved to the position B had; it must not be taken for B, so
// the removal counts as unmatched. The tags folder that MakeLoosePlaces creates is in none of the
// expected outlines.
INSTANTIATE_TEST_SUITE_P(
    Guids, ExactFirefoxRemoval,
    testing::Values(
        // Listed: A, B and C (in folder F), D (in folder G), E on the toolbar.
        StoreCase{"null_guids",
                  "(10, 1, 100, 2, 0, 'A', NULL), (11, 2, NULL, 2, 1, 'F', NULL),"
                  "(12, 1, 101, 11, 0, 'B', NULL), (13, 1, 102, 11, 1, 'C', NULL),"
                  "(14, 2, NULL, 2, 2, 'G', NULL), (15, 1, 103, 14, 0, 'D', NULL),"
                  "(16, 1, 104, 3, 0, 'E', NULL)",
                  {1},
                  {},
                  {"menu/", "menu/A", "menu/F/", "menu/F/C", "menu/G/", "menu/G/D", "toolbar/",
                   "toolbar/E", "unfiled/", "mobile/"}},
        StoreCase{"empty_guids",
                  "(10, 1, 100, 2, 0, 'A', ''), (11, 2, NULL, 2, 1, 'F', ''),"
                  "(12, 1, 101, 11, 0, 'B', ''), (13, 1, 102, 11, 1, 'C', ''),"
                  "(14, 2, NULL, 2, 2, 'G', ''), (15, 1, 103, 14, 0, 'D', ''),"
                  "(16, 1, 104, 3, 0, 'E', '')",
                  {0, 3},
                  {},
                  {"menu/", "menu/F/", "menu/F/B", "menu/F/C", "toolbar/", "toolbar/E", "unfiled/",
                   "mobile/"}},
        StoreCase{"shared_and_numeric_guids",
                  "(10, 1, 100, 2, 0, 'A', 'sharedguid__'), (11, 1, 101, 2, 1, 'B', 7),"
                  "(12, 1, 102, 2, 2, 'C', 'sharedguid__'), (13, 1, 103, 2, 3, 'D', 7),"
                  "(14, 1, 104, 2, 4, 'E', 8)",
                  {0, 3, 4},
                  {},
                  {"menu/", "menu/B", "menu/C", "toolbar/", "unfiled/", "mobile/"}},
        // Added in Firefox since it was read: carried into the backup, where a restore keeps it.
        StoreCase{"a_bookmark_added_since",
                  "(10, 1, 100, 2, 0, 'A', 'guidA_______'), (11, 1, 101, 2, 1, 'B', "
                  "'guidB_______')",
                  {1},
                  "UPDATE moz_bookmarks SET position = position + 1 WHERE parent = 2;"
                  "INSERT INTO moz_bookmarks (id, type, fk, parent, position, title, guid) "
                  "VALUES (20, 1, 105, 2, 0, 'New', 'guidNew_____');",
                  {"menu/", "menu/New", "menu/A", "toolbar/", "unfiled/", "mobile/"}},
        // Gone from Firefox since: nothing to remove, and nothing else taken for it.
        StoreCase{"removed_in_firefox_since",
                  "(10, 1, 100, 2, 0, 'A', NULL), (11, 1, 101, 2, 1, 'B', NULL),"
                  "(12, 1, 102, 2, 2, 'C', NULL)",
                  {1},
                  "DELETE FROM moz_bookmarks WHERE id = 11;"
                  "UPDATE moz_bookmarks SET position = 1 WHERE id = 12;",
                  {"menu/", "menu/A", "menu/C", "toolbar/", "unfiled/", "mobile/"},
                  1}),
    [](const testing::TestParamInfo<StoreCase>& info) { return std::string(info.param.name); });

// ---- no file of a profile can hang us ----

struct PlantedFifo
{
    // The suite plants one FIFO per case in otherwise complete profiles. Opening a FIFO for
    // reading waits until something opens it for writing, so code that opened it without checking
    // the file type would stand still.
    const char* name;
    const char* file;  // replaced by a FIFO that no one writes
    const char* store; // the store opened then: "" when only the profiles are listed
    Family family = Family::Firefox;
};

class FifoInProfile : public BrowserSession, public testing::WithParamInterface<PlantedFifo>
{
};

TEST_P(FifoInProfile, IsNamedAndNeverWaitedOn)
{
    const PlantedFifo& planted = GetParam();
    MakeChromiumHome();
    MakeFirefoxHome();
    // The path is taken from the sandbox's home, where both browsers' profiles have just been
    // made.
    const QString fifo = home() + u'/' + QLatin1String(planted.file);
    // mkfifo fails if the name exists, so the regular file has to go first. In the "places_wal"
    // case there may be none, and the result of the removal is not needed.
    QFile::remove(fifo);
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // In a child with an alarm, so that a hang fails the test rather than stopping it.
    const std::string report = InChild([&]() -> std::string {
        ::alarm(60);
        // The result is not used: the point is that the listing returns at all. If it waited, the
        // alarm would end the child.
        FindProfiles(home());
        if (QLatin1String(planted.store).isEmpty())
            return {};
        BrowserProfile profile;
        profile.family = planted.family;
        profile.browser = QStringLiteral("Browser");
        profile.profile = QStringLiteral("p");
        profile.store = home() + u'/' + QLatin1String(planted.store);
        // Failures are reported by the returned string, because a GoogleTest check made in a child
        // would be recorded there and not in this process.
        const Outcome opened = session.openProfile(profile, none);
        if (opened.ok)
            return "opened";
        // The message must name the planted file, which is not the last part of profile.store in
        // each case: for "places_wal" it is the file beside the database, and for "places" the
        // store is given as the profile folder.
        if (!opened.error.contains(QFileInfo(fifo).fileName()) ||
            !opened.error.contains(QLatin1String("not a regular file")))
            return "message: " + opened.error.toStdString();
        return {};
    });
    EXPECT_EQ(report, "");
}

INSTANTIATE_TEST_SUITE_P(
    Files, FifoInProfile,
    testing::Values(PlantedFifo{"places", ".mozilla/firefox/ab12.default-esr/places.sqlite",
                                ".mozilla/firefox/ab12.default-esr"},
                    PlantedFifo{"places_wal", ".mozilla/firefox/ab12.default-esr/places.sqlite-wal",
                                ".mozilla/firefox/ab12.default-esr/places.sqlite"},
                    PlantedFifo{"bookmarks", ".config/chromium/Default/Bookmarks",
                                ".config/chromium/Default/Bookmarks", Family::Chromium},
                    PlantedFifo{"local_state", ".config/chromium/Local State", ""},
                    PlantedFifo{"profiles_ini", ".mozilla/firefox/profiles.ini", ""}),
    [](const testing::TestParamInfo<PlantedFifo>& info) { return std::string(info.param.name); });

// ---- running out of memory ----

// Leaves room for share times bytes beyond what the process holds now; large blocks come
// straight from the system, where the limit sees them. Only for a child process.
void LimitAddressSpace(double share, qint64 bytes)
{
    ::mallopt(M_MMAP_THRESHOLD, 64 * 1024);
    // The line looks like "VmSize:   200000 kB". The text after the seven characters of the label,
    // up to the line's end, is trimmed and split at the blank, and the first part is the number in
    // KiB.
    const QByteArray status = ReadBytes(QStringLiteral("/proc/self/status"));
    const qsizetype at = status.indexOf("VmSize:");
    const qint64 kib = status.mid(at + 7, status.indexOf('\n', at) - at - 7)
                           .trimmed()
                           .split(' ')
                           .value(0)
                           .toLongLong();
    // The limit counts reserved address space, not memory in use, so it has to be built on the
    // current VmSize. With 200,000 KiB held, a share of 0.5 and a store of 20,000,000 bytes, it is
    // 204,800,000 + 10,000,000 bytes.
    const rlimit limit{static_cast<rlim_t>(kib * 1024 + static_cast<qint64>(share * bytes)),
                       RLIM_INFINITY};
    ::setrlimit(RLIMIT_AS, &limit);
}

// A store of 100,000 bookmarks in the bookmarks bar or the menu.
void MakeBigStore(Family family, const QString& store)
{
    if (family == Family::Firefox) {
        // Supplies the tables and top folders, and with them four bookmarks of its own, which the
        // row count in the write-back test takes into account.
        MakePlaces(store);
        // Each recursive query counts from 1 to 100,000. The offset of 1000 gives the new rows
        // matching ids in both tables and keeps them away from those already there, and positions
        // from 11 on put them behind the menu's present content. printf pads the number so that
        // guids are 12 characters, such as g00000000001.
        ExecSql(store, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                       "100000) INSERT INTO moz_places (id, url) SELECT 1000 + i, "
                       "'https://site' || i || '.example/a/longer/path?query=' || i FROM n;"
                       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                       "100000) INSERT INTO moz_bookmarks (id, type, fk, parent, position, "
                       "title, guid) SELECT 1000 + i, 1, 1000 + i, 2, 10 + i, 'Bookmark number ' "
                       "|| i, printf('g%011d', i) FROM n;");
        return;
    }
    QByteArray json = R"({"version": 1, "roots": {"bookmark_bar": {"type": "folder", "id": "1",
        "name": "Bar", "children": [)";
    for (int i = 0; i < 100000; ++i) {
        // The comma goes before each object but the first, which keeps the array valid. A single
        // arg() call fills in each %1 of the template, so id, name, host and query carry the same
        // number. Ids start at 10, clear of the bar's own id.
        json += (i ? "," : "") +
                QStringLiteral(R"({"type": "url", "id": "%1", "name": "Bookmark number %1", )"
                               R"("url": "https://site%1.example/a/longer/path?query=%1"})")
                    .arg(i + 10)
                    .toUtf8();
    }
    json += "]}}}";
    PutFile(store, json);
}

struct LowMemoryCase
{
    const char* name;
    Family family;
    const char* store;
};

class LowMemory : public BrowserSession, public testing::WithParamInterface<LowMemoryCase>
{
protected:
    BrowserProfile BigProfile()
    {
        // Also writes the store, so it is called before the child is started: building the store
        // is then under neither the alarm nor the memory limit.
        BrowserProfile profile;
        profile.family = GetParam().family;
        profile.browser = QStringLiteral("Browser");
        profile.profile = QStringLiteral("p");
        profile.store = box.path(QLatin1String(GetParam().store));
        MakeBigStore(profile.family, profile.store);
        return profile;
    }
};

TEST_P(LowMemory, OpeningSaysNotEnoughMemoryAndKeepsTheList)
{
#ifdef CORVANA_SANITIZED
    GTEST_SKIP() << "address-space limits do not work under the sanitizers";
#endif
    const BrowserProfile profile = BigProfile();
    const std::string report = InChild([&]() -> std::string {
        ::alarm(120);
        // This list is opened before the limit is set, so that there is something to keep and just
        // the opening of the store has to manage with little memory.
        if (!session.open("<a href=\"https://kept.example/\">Kept</a>", "/d/kept.html",
                          DocumentSession::Origin::File, none))
            return "no list";
        // Leaves room for about the size of the store file once. The test counts on an opening
        // needing more than that.
        LimitAddressSpace(1.0, QFileInfo(profile.store).size());
        const Outcome opened = session.openProfile(profile, none);
        if (opened.ok)
            return "opened";
        if (!opened.error.contains(QLatin1String("not enough memory")))
            return "message: " + opened.error.toStdString();
        // These checks run in the child, because the session it changed is the child's own copy.
        if (session.name() != QLatin1String("/d/kept.html") || session.table().count() != 1 ||
            session.browserOrigin())
            return "the list changed";
        return {};
    });
    EXPECT_EQ(report, "");
}

TEST_P(LowMemory, WritingBackSaysNotEnoughMemoryAndChangesNothing)
{
#ifdef CORVANA_SANITIZED
    GTEST_SKIP() << "address-space limits do not work under the sanitizers";
#endif
    const BrowserProfile profile = BigProfile();
    const QByteArray before = ReadBytes(profile.store);
    const QString json = box.path(QStringLiteral("pruned.json"));
    const std::string report = InChild([&]() -> std::string {
        ::alarm(120);
        // The opening and the removals are done with full memory; the limit set after them is met
        // by the write-back alone.
        if (!session.openProfile(profile, none).ok)
            return "not opened";
        if (!session.table().removeTableRows({0, 5}))
            return "not removed";
        LimitAddressSpace(0.5, QFileInfo(profile.store).size());
        const WriteBackResult written = session.writeBack(json);
        if (written.outcome.ok)
            return "written";
        if (!written.outcome.error.contains(QLatin1String("not enough memory")))
            return "message: " + written.outcome.error.toStdString();
        // Of the 100,000 bookmarks two are removed, which leaves 99,998 for Chromium. Firefox has
        // the four from MakePlaces as well, hence 100,002. A failed write-back must keep both the
        // removals and the changed state.
        if (!session.isChanged() ||
            session.table().count() != 100000 - 2 + (profile.family == Family::Firefox ? 4 : 0))
            return "the removals are lost";
        return {};
    });
    EXPECT_EQ(report, "");
    // The child shares the disk with this process but not its memory, so the files can be checked
    // here after it has ended.
    EXPECT_EQ(ReadBytes(profile.store), before);
    EXPECT_FALSE(QFile::exists(json));
}

INSTANTIATE_TEST_SUITE_P(
    Stores, LowMemory,
    testing::Values(LowMemoryCase{"chromium", Family::Chromium, "chromium/Default/Bookmarks"},
                    LowMemoryCase{"firefox", Family::Firefox, "firefox/p/places.sqlite"}),
    [](const testing::TestParamInfo<LowMemoryCase>& info) { return std::string(info.param.name); });

// ---- backups and temporary files ----

TEST_F(BrowserSession, EachWriteBackKeepsTheStoreBeforeItAndNoStaleTemporaries)
{
    MakeChromiumHome();
    const QString folder = QFileInfo(chromiumStore()).absolutePath();
    // Left by write-backs that were killed, and files that are not ours.
    for (const char* name : {".Bookmarks.1x9z", ".Bookmarks.corvana-backup.k3m0a",
                             ".Bookmarks.keep-me", ".Bookmarks.TOOLONG9", "Bookmarks.1x9z"})
        PutFile(folder + u'/' + QLatin1String(name), "x");
    const QByteArray original = ReadBytes(chromiumStore());
    ASSERT_TRUE(session.openProfile(Profile(QStringLiteral("chromium:Default")), none).ok);
    // The clearing happens on opening: two of the five planted files are gone, and the others
    // stay. Hidden is needed to see names that begin with a dot. QDir::Name without IgnoreCase
    // sorts by character code, which puts TOOLONG9 before keep-me.
    EXPECT_EQ(
        QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name),
        (QStringList{".Bookmarks.TOOLONG9", ".Bookmarks.keep-me", "Bookmarks", "Bookmarks.1x9z"}));

    Remove({0});
    ASSERT_TRUE(session.writeBack().outcome.ok);
    // The store between the two write-backs. The second one must put exactly these bytes beside
    // the store, moving the original out of that spot instead of losing it.
    const QByteArray between = ReadBytes(chromiumStore());
    EXPECT_EQ(ReadBytes(chromiumStore() + QStringLiteral(".corvana-backup")), original);
    Remove({0});
    ASSERT_TRUE(session.writeBack().outcome.ok);
    EXPECT_EQ(ReadBytes(chromiumStore() + QStringLiteral(".corvana-backup")), between);
    // The one before it went to the backups folder.
    const QStringList kept = QDir(backups()).entryList({QStringLiteral("*.json")}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(ReadBytes(backups() + u'/' + kept[0]), original);
}

TEST_F(BrowserSession, ACopyThatCannotBeWrittenNamesTheTemporaryFolderAndWhy)
{
    MakeFirefoxHome();
    const std::string report = InChild([&]() -> std::string {
        ::signal(SIGXFSZ, SIG_IGN);
        // No file the child writes may grow beyond 1024 bytes. With SIGXFSZ ignored, a longer
        // write fails with an error the code can report; by default the signal would end the
        // process. The Firefox store is copied to the temporary folder for reading, and that copy
        // runs into the limit.
        const rlimit limit{1024, 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const Outcome opened =
            session.openProfile(Profile(QStringLiteral("firefox:ab12.default-esr")), none);
        if (opened.ok)
            return "opened";
        if (!opened.error.contains(QStringLiteral("temporary folder ") +
                                   QDir::toNativeSeparators(QDir::tempPath())) ||
            !opened.error.contains(QLatin1String("File too large")))
            return opened.error.toStdString();
        return {};
    });
    EXPECT_EQ(report, "");
}

TEST_F(BrowserSession, ABackupThatCannotBeWrittenStopsTheOpening)
{
    MakeChromiumHome();
    // A regular file at this path makes it impossible to create the backups folder below it.
    PutFile(box.path(QStringLiteral("userdata/corvana")), "a file where the folder would go");
    const Outcome opened = session.openProfile(Profile(QStringLiteral("chromium:Default")), none);
    ASSERT_FALSE(opened.ok);
    EXPECT_TRUE(opened.error.contains(QStringLiteral("backup"))) << opened.error.toStdString();
    // Without a backup there is no opening: the session stays empty although the store itself
    // could be read.
    EXPECT_EQ(session.browserOrigin(), nullptr);
    EXPECT_EQ(session.table().count(), 0);
}

// ---- one rule for empty folders in every writer ----

enum class Writer { Chromium, Firefox, BookmarkFile };

// Pairs a writer with the choice of dropping empty folders first. The expected names are in tree
// order, without their parents.
struct FolderCase
{
    const char* name;
    Writer writer;
    bool removeEmpty;    // Remove Empty Folders before writing
    QStringList folders; // the folders written, but for the browser's top folders
};

class EmptyFolderRule : public BrowserSession, public testing::WithParamInterface<FolderCase>
{
};

// On the toolbar: Emptied (A), WasEmpty (nothing), Keep (B, Inner (C)), D; in Other: E. A, C
// and E are removed, so Emptied, Inner and the top folder Other are emptied by removals.
const char kChromiumTree[] = R"({"version": 1, "roots": {
  "bookmark_bar": {"type": "folder", "id": "1", "name": "Bar", "children": [
    {"type": "folder", "id": "10", "name": "Emptied", "children": [
      {"type": "url", "id": "11", "name": "A", "url": "https://a.example/"}]},
    {"type": "folder", "id": "12", "name": "WasEmpty", "children": []},
    {"type": "folder", "id": "13", "name": "Keep", "children": [
      {"type": "url", "id": "14", "name": "B", "url": "https://b.example/"},
      {"type": "folder", "id": "15", "name": "Inner", "children": [
        {"type": "url", "id": "16", "name": "C", "url": "https://c.example/"}]}]},
    {"type": "url", "id": "17", "name": "D", "url": "https://d.example/"}]},
  "other": {"type": "folder", "id": "2", "name": "Other", "children": [
    {"type": "url", "id": "18", "name": "E", "url": "https://e.example/"}]}}})";

// The same tree as rows for MakeLoosePlaces, with the toolbar (3) for Bar and unfiled (5) for
// Other. The list order is again A to E, so one set of row numbers serves the three writers.
const char kFirefoxTree[] =
    "(10, 2, NULL, 3, 0, 'Emptied', 'guidEmptied_'), (11, 1, 100, 10, 0, 'A', 'guidA_______'),"
    "(12, 2, NULL, 3, 1, 'WasEmpty', 'guidWasEmpt'), (13, 2, NULL, 3, 2, 'Keep', 'guidKeep____'),"
    "(14, 1, 101, 13, 0, 'B', 'guidB_______'), (15, 2, NULL, 13, 1, 'Inner', 'guidInner___'),"
    "(16, 1, 102, 15, 0, 'C', 'guidC_______'), (17, 1, 103, 3, 3, 'D', 'guidD_______'),"
    "(18, 1, 104, 5, 0, 'E', 'guidE_______')";

BrowserProfile ChromiumAt(const QString& store)
{
    BrowserProfile profile;
    profile.family = Family::Chromium;
    profile.browser = QStringLiteral("Chromium");
    profile.profile = QStringLiteral("p");
    profile.store = store;
    return profile;
}

QStringList FolderNames(const QStringList& outline)
{
    QStringList names;
    for (const QString& line : outline) {
        // The last piece of the path is the name: "Bar/Keep/Inner/" becomes "Bar/Keep/Inner" and
        // then "Inner". A line without parents, such as "Keep/", works as well.
        if (line.endsWith(u'/'))
            names << line.chopped(1).section(u'/', -1);
    }
    return names;
}

TEST_P(EmptyFolderRule, KeepsWhatWasEmptyDropsWhatRemovalsEmptiedAndKeepsTopFolders)
{
    const FolderCase& c = GetParam();
    BrowserProfile profile;
    // The bookmark file writer has no store of its own, so its cases start from the Chromium tree.
    profile.family = c.writer == Writer::Firefox ? Family::Firefox : Family::Chromium;
    profile.browser = c.writer == Writer::Firefox ? "Firefox" : "Chromium";
    profile.profile = QStringLiteral("p");
    if (c.writer == Writer::Firefox) {
        profile.store = box.path(QStringLiteral("firefox/p/places.sqlite"));
        MakeLoosePlaces(profile.store, kFirefoxTree);
    } else {
        profile.store = box.path(QStringLiteral("chromium/Default/Bookmarks"));
        PutFile(profile.store, kChromiumTree);
    }
    ASSERT_TRUE(session.openProfile(profile, none).ok);
    ASSERT_EQ(Urls(session),
              (QStringList{"https://a.example/", "https://b.example/", "https://c.example/",
                           "https://d.example/", "https://e.example/"}));
    // Rows 0, 2 and 4 are A, C and E, which leaves B and D.
    Remove({0, 2, 4});
    if (c.removeEmpty) {
        // This comes after the removals and looks at the entries still present. The folders
        // already dropped and the top folders are passed along, so that the emptied top folder
        // Other is not dropped with the rest.
        LinkTableModel& table = session.table();
        ASSERT_TRUE(table.dropFolders(
            EmptyKeptFolders(FolderTree(session.structure()), table.presentSources(),
                             table.droppedFolders(), session.topFolders()),
            QStringLiteral("Remove Empty Folders")));
    }

    QStringList outline;
    QStringList tops;
    if (c.writer == Writer::BookmarkFile) {
        const TextList urls = session.table().items(LinkTableModel::Urls);
        const TextList titles = session.table().items(LinkTableModel::Titles);
        ExportEntries entries = TableEntries(urls, titles, session.structure());
        // TableEntries is given just addresses, titles and structure. Which folders are dropped
        // and which are top folders has to be handed over separately, or the writer could not tell
        // an emptied folder from one that was empty before.
        entries.droppedFolders = session.table().droppedFolders();
        entries.topFolders = session.topFolders();
        const QString path = box.path(QStringLiteral("saved.html"));
        ASSERT_TRUE(SaveBookmarkFile(path, entries, none).ok);
        const QString html = QString::fromUtf8(ReadBytes(path));
        // The two alternatives capture in different groups: group 1 for a folder's heading, group
        // 2 for a link. Matches come in file order, so the outline is flat, with "Keep/" and "B"
        // instead of full paths.
        static const QRegularExpression item(
            QStringLiteral("<H3[^>]*>([^<]*)</H3>|<A [^>]*>([^<]*)</A>"));
        for (const QRegularExpressionMatch& m : item.globalMatch(html))
            outline << (m.hasCaptured(1) ? m.captured(1) + u'/' : m.captured(2));
        tops = {"Bar", "Other"};
    } else if (c.writer == Writer::Chromium) {
        ASSERT_TRUE(session.writeBack().outcome.ok);
        const ReadResult after = ReadChromiumBookmarks(profile.store);
        ASSERT_TRUE(after.ok());
        OutlineInto(after.set.roots, {}, outline);
        tops = {"Bar", "Other"};
    } else {
        const QString json = box.path(QStringLiteral("pruned.json"));
        const WriteBackResult written = session.writeBack(json);
        ASSERT_TRUE(written.outcome.ok) << written.outcome.error.toStdString();
        EXPECT_EQ(written.bookmarks, 2);
        OutlineJson(QJsonDocument::fromJson(ReadBytes(json)).object(), {}, outline);
        tops = {"menu", "toolbar", "unfiled", "mobile"};
    }
    QStringList folders = FolderNames(outline);
    // removeAll returns how many it took out. Each top folder must be there exactly once, and what
    // remains are the folders the rule is about.
    for (const QString& top : tops)
        EXPECT_EQ(folders.removeAll(top), 1) << top.toStdString() << " is always kept";
    EXPECT_EQ(folders, c.folders) << outline.join(u' ').toStdString();
    // The name is matched at the start of a line or after a slash, which fits both the flat
    // outline and the one with paths.
    EXPECT_EQ(outline.filter(QRegularExpression(QStringLiteral("(^|/)[BD]$"))).size(), 2)
        << outline.join(u' ').toStdString();
}

// Emptied and Inner are missing from all six expectations, because removals emptied them. WasEmpty
// stays unless the command ran, and Keep stays because it still holds B.
INSTANTIATE_TEST_SUITE_P(
    Writers, EmptyFolderRule,
    testing::Values(FolderCase{"chromium", Writer::Chromium, false, {"WasEmpty", "Keep"}},
                    FolderCase{"chromium_remove_empty", Writer::Chromium, true, {"Keep"}},
                    FolderCase{"firefox", Writer::Firefox, false, {"WasEmpty", "Keep"}},
                    FolderCase{"firefox_remove_empty", Writer::Firefox, true, {"Keep"}},
                    FolderCase{"bookmark_file", Writer::BookmarkFile, false, {"WasEmpty", "Keep"}},
                    FolderCase{"bookmark_file_remove_empty", Writer::BookmarkFile, true, {"Keep"}}),
    [](const testing::TestParamInfo<FolderCase>& info) { return std::string(info.param.name); });

// A folder the browser filled meanwhile is no longer empty: it stays with what was added.
TEST_F(BrowserSession, AFolderFilledInTheBrowserSinceStays)
{
    const BrowserProfile profile =
        ChromiumAt(box.path(QStringLiteral("chromium/Default/Bookmarks")));
    PutFile(profile.store, kChromiumTree);
    ASSERT_TRUE(session.openProfile(profile, none).ok);
    // Row 0 is A, the sole entry of Emptied, so at this point the folder counts as emptied by the
    // removal.
    Remove({0});
    QByteArray now = kChromiumTree;
    // The text to replace must match kChromiumTree to the character, or nothing would be added and
    // the test would check an unchanged store. New goes into Emptied, right after A.
    now.replace(R"("name": "A", "url": "https://a.example/"})",
                R"("name": "A", "url": "https://a.example/"},
                {"type": "url", "id": "30", "name": "New", "url": "https://new.example/"})");
    PutFile(profile.store, now);
    const WriteBackResult written = session.writeBack();
    ASSERT_TRUE(written.outcome.ok);
    // Counts bookmarks found in the store that were not there when it was opened: here, New.
    EXPECT_EQ(written.added, 1);
    const ReadResult after = ReadChromiumBookmarks(profile.store);
    QStringList outline;
    OutlineInto(after.set.roots, {}, outline);
    EXPECT_TRUE(outline.contains(QStringLiteral("Bar/Emptied/New")))
        << outline.join(u' ').toStdString();
    EXPECT_FALSE(outline.contains(QStringLiteral("Bar/Emptied/A")));
}

// ---- backups in bounds ----

TEST_F(BrowserSession, TheBackupsFolderKeepsTheTenNewestOfEachProfile)
{
    MakeChromiumHome();
    QDir().mkpath(backups());
    QStringList old;
    // Makes twelve older backups, for days 10 to 21. The names sort in time order, so the later
    // ones in old are the newer ones.
    for (int day = 10; day < 22; ++day) {
        const QString name = QStringLiteral("Chromium-Person-1-202601%1-120000.html").arg(day);
        PutFile(backups() + u'/' + name, "old");
        old << name;
    }
    // Another profile's, and files not named as ours, are not counted or touched.
    const QStringList others{"Chromium-Person-2-20250101-120000.html",
                             "Chromium-Person-1-notes.html",
                             "Firefox-Person-1-20250101-120000.json"};
    for (const QString& name : others)
        PutFile(backups() + u'/' + name, "other");

    ASSERT_TRUE(session.openProfile(Profile(QStringLiteral("chromium:Default")), none).ok);
    // Twelve old ones and the new one make thirteen, so days 10, 11 and 12 go and 13 to 21 stay.
    QStringList expected = old.mid(old.size() - 9); // the nine newest and the one just written
    expected << QFileInfo(session.browserOrigin()->backup).fileName() << others;
    // The folder's entries come sorted by name, so the expected names are sorted as well.
    expected.sort();
    EXPECT_EQ(BackupFiles(backups()), expected);

    // Write-backs: the backup before each is kept in the folder, still ten in all.
    Remove({0});
    ASSERT_TRUE(session.writeBack().outcome.ok);
    Remove({0});
    ASSERT_TRUE(session.writeBack().outcome.ok);
    // The pattern requires a 2 where the time begins, which leaves out the notes file as well as
    // the other profile's backup.
    const QStringList mine =
        QDir(backups()).entryList({QStringLiteral("Chromium-Person-1-2*")}, QDir::Files);
    EXPECT_EQ(mine.size(), 10) << mine.join(u' ').toStdString();
    EXPECT_EQ(mine.filter(QStringLiteral(".json")).size(), 1) << mine.join(u' ').toStdString();
    // The backup made on opening must outlast the thinning, since the session still refers to it.
    EXPECT_TRUE(QFile::exists(session.browserOrigin()->backup));
    for (const QString& name : others)
        EXPECT_TRUE(QFile::exists(backups() + u'/' + name)) << name.toStdString();
}

// ---- titles on two lines ----

TEST_F(BrowserSession, ATitleOnTwoLinesIsListedWithABlankAndWrittenBackAsStored)
{
    const BrowserProfile profile =
        ChromiumAt(box.path(QStringLiteral("chromium/Default/Bookmarks")));
    // In this raw literal \n and \r are JSON escapes, which the parser turns into real line
    // breaks. The second title has both a CR LF pair and a single CR.
    PutFile(profile.store, R"({"version": 1, "roots": {
      "bookmark_bar": {"type": "folder", "id": "1", "name": "Bar", "children": [
        {"type": "url", "id": "3", "name": "review on\ntwo lines", "url": "https://a.example/"},
        {"type": "url", "id": "4", "name": "one\r\ntwo\rthree", "url": "https://b.example/"},
        {"type": "url", "id": "5", "name": "gone", "url": "https://c.example/"}]},
      "other": {"type": "folder", "id": "2", "name": "Other", "children": []}}})");
    ASSERT_TRUE(session.openProfile(profile, none).ok);
    ASSERT_EQ(session.table().count(), 3);
    EXPECT_EQ(session.table().shownTitle(0), QStringLiteral("review on two lines"));
    // The CR LF pair becomes one blank, not two.
    EXPECT_EQ(session.table().shownTitle(1), QStringLiteral("one two three"));
    // Removing the third entry gives the write-back a change to make, so the two other titles
    // really pass through the writer.
    Remove({2});
    ASSERT_TRUE(session.writeBack().outcome.ok);
    const ReadResult after = ReadChromiumBookmarks(profile.store);
    ASSERT_TRUE(after.ok());
    ASSERT_EQ(after.set.roots[0].children.size(), 2u);
    // Here the escapes are real characters. The blanks belong to the list alone; writing the shown
    // titles back would change bookmarks nobody edited.
    EXPECT_EQ(after.set.roots[0].children[0].title, QStringLiteral("review on\ntwo lines"));
    EXPECT_EQ(after.set.roots[0].children[1].title, QStringLiteral("one\r\ntwo\rthree"));
}

} // namespace
