#include "browser/chromiumbookmarks.h"
#include "browser/firefoxstore.h"
#include "session/documentsession.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>
#include <unistd.h>

using namespace corvana;
using namespace corvana::browser;
using namespace corvana::test;

namespace {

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
    for (const BrowserNode& node : nodes) {
        if (node.kind == NodeKind::Bookmark)
            ids << node.id;
        CollectIds(node.children, ids);
    }
}

QStringList BackupFiles(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files);
}

class BrowserSession : public testing::Test
{
protected:
    QString home() const { return box.path(QStringLiteral("home")); }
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
        PutFile(home() + QStringLiteral("/.config/chromium/Local State"),
                R"({"profile":{"info_cache":{"Default":{"name":"Person 1"}}}})");
        PutFile(chromiumStore(), ReadBytes(Fixture(QStringLiteral("chromium/Bookmarks"))));
    }
    void MakeFirefoxHome()
    {
        PutFile(home() + QStringLiteral("/.mozilla/firefox/profiles.ini"),
                "[Profile0]\nName=default-esr\nIsRelative=1\nPath=ab12.default-esr\n");
        MakePlaces(firefoxStore());
    }
    BrowserProfile Profile(const QString& id)
    {
        const auto profile = FindProfile(home(), id);
        EXPECT_TRUE(profile.has_value()) << id.toStdString();
        return profile.value_or(BrowserProfile{});
    }
    void Remove(std::vector<qsizetype> rows) { ASSERT_TRUE(session.table().removeTableRows(rows)); }

    Sandbox box;
    NoProgress none;
    DocumentSession session;
};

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
    ASSERT_EQ(origin->ids.size(), 12);

    // The whole set as read is in backups/, named after browser and profile, not in the profile.
    const QStringList kept = BackupFiles(backups());
    ASSERT_EQ(kept.size(), 1);
    EXPECT_TRUE(kept[0].startsWith(QStringLiteral("Chromium-Person-1-"))) << kept[0].toStdString();
    EXPECT_EQ(origin->backup, backups() + u'/' + kept[0]);
    EXPECT_EQ(ReadBytes(origin->backup), ToBookmarkFile(origin->set).html);
    EXPECT_EQ(QDir(QFileInfo(chromiumStore()).absolutePath()).entryList(QDir::Files),
              QStringList{QStringLiteral("Bookmarks")});

    const QString first = origin->ids[0];
    const QString seventh = origin->ids[6];
    Remove({6, 0});
    EXPECT_EQ(session.removedIds(), (RemovedIds{first, seventh}));
    ASSERT_TRUE(session.isChanged());

    const Outcome written = session.writeBack();
    ASSERT_TRUE(written.ok) << written.error.toStdString();
    EXPECT_FALSE(session.isChanged());
    EXPECT_EQ(ReadBytes(chromiumStore() + QStringLiteral(".corvana-backup")), original);
    const ReadResult after = ReadChromiumBookmarks(chromiumStore());
    ASSERT_TRUE(after.ok()) << after.error.toStdString();
    QStringList ids;
    CollectIds(after.set.roots, ids);
    QStringList expected = origin->ids;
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
    const QByteArray lock =
        QStringLiteral("%1-%2").arg(ThisHostName()).arg(::getpid()).toLocal8Bit();
    ASSERT_EQ(
        ::symlink(lock.constData(),
                  QFile::encodeName(home() + QStringLiteral("/.config/chromium/SingletonLock"))
                      .constData()),
        0);
    const QByteArray before = ReadBytes(chromiumStore());
    Remove({0});
    const Outcome written = session.writeBack();
    EXPECT_FALSE(written.ok);
    EXPECT_EQ(written.error, QStringLiteral("Close Chromium first; nothing was changed."));
    EXPECT_EQ(ReadBytes(chromiumStore()), before);
    EXPECT_FALSE(QFile::exists(chromiumStore() + QStringLiteral(".corvana-backup")));
    EXPECT_TRUE(session.isChanged()); // still unsaved
}

TEST_F(BrowserSession, FirefoxStoreOpenedByFileNameWritesTheKeptSetAsJson)
{
    MakeFirefoxHome();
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

    Remove({1, 3});
    EXPECT_EQ(session.removedIds(),
              (RemovedIds{QStringLiteral("guidB_______"), QStringLiteral("guidD_______")}));
    const QString json = box.path(QStringLiteral("firefox-pruned.json"));
    const Outcome written = session.writeBack(json);
    ASSERT_TRUE(written.ok) << written.error.toStdString();
    EXPECT_FALSE(session.isChanged());
    EXPECT_EQ(ReadBytes(json), FirefoxBackupJson(origin->set, session.removedIds()));
    const QByteArray text = ReadBytes(json);
    for (const char* guid : {"guidA_______", "guidC_______", "guidWork____"})
        EXPECT_TRUE(text.contains(guid)) << guid;
    for (const char* guid : {"guidB_______", "guidD_______"})
        EXPECT_FALSE(text.contains(guid)) << guid;
    EXPECT_EQ(ReadBytes(firefoxStore()), database); // the database is never written
}

TEST_F(BrowserSession, AnOrdinaryDocumentAfterAStoreHasNoBrowserOrigin)
{
    MakeFirefoxHome();
    ASSERT_TRUE(session.openProfile(Profile(QStringLiteral("firefox:ab12.default-esr")), none).ok);
    ASSERT_NE(session.browserOrigin(), nullptr);
    const QString html = box.path(QStringLiteral("doc.html"));
    PutFile(html, "<a href=\"https://x.example/\">X</a>");
    ASSERT_TRUE(session.openFile(html, none, false).ok);
    EXPECT_EQ(session.browserOrigin(), nullptr);
    EXPECT_TRUE(session.removedIds().isEmpty());
    EXPECT_FALSE(session.writeBack(box.path(QStringLiteral("x.json"))).ok);
    EXPECT_FALSE(QFile::exists(box.path(QStringLiteral("x.json"))));
}

struct BadStore
{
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
    ASSERT_TRUE(session.open("<a href=\"https://kept.example/\">Kept</a>", "/d/kept.html",
                             DocumentSession::Origin::File, none));
    const QString store =
        box.path(bad.family == Family::Firefox ? "p/places.sqlite" : "p/Bookmarks");
    bad.make(store);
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
    EXPECT_EQ(Urls(session), QStringList{"https://kept.example/"});
    EXPECT_EQ(session.browserOrigin(), nullptr);
    EXPECT_TRUE(BackupFiles(backups()).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Stores, UnreadableStore,
    testing::Values(
        BadStore{"chromium_bad_json", Family::Chromium,
                 [](const QString& s) { PutFile(s, "{\"roots\": {\"bookmark_bar\": [1, "); },
                 "Bookmarks"},
        BadStore{"chromium_missing", Family::Chromium, [](const QString&) {}, "Bookmarks"},
        BadStore{"firefox_damaged", Family::Firefox,
                 [](const QString& s) {
                     PutFile(s, QByteArray("SQLite format 3\0", 16) + QByteArray(3000, 'x'));
                 },
                 "places.sqlite"},
        BadStore{"firefox_newer_schema", Family::Firefox,
                 [](const QString& s) { MakePlaces(s, kNewestPlacesSchema + 1); }, "newer"}),
    [](const testing::TestParamInfo<BadStore>& info) { return std::string(info.param.name); });

TEST_F(BrowserSession, ABackupThatCannotBeWrittenStopsTheOpening)
{
    MakeChromiumHome();
    PutFile(box.path(QStringLiteral("userdata/corvana")), "a file where the folder would go");
    const Outcome opened = session.openProfile(Profile(QStringLiteral("chromium:Default")), none);
    ASSERT_FALSE(opened.ok);
    EXPECT_TRUE(opened.error.contains(QStringLiteral("backup"))) << opened.error.toStdString();
    EXPECT_EQ(session.browserOrigin(), nullptr);
    EXPECT_EQ(session.table().count(), 0);
}

} // namespace
