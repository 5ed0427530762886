/*
 * Runs the browser bookmark code against temporary folders and JSON built in memory, from finding
 * profiles through reading, checksumming and lock checking to writing back and exporting. The
 * Chromium tests share one sample tree, whose ids and child positions are repeated in the expected
 * outlines, the checksum edits and the writer's expected result, so a change to that tree has to
 * be carried through them. Removal works in two steps: ids are turned into places within a set
 * that was read, and the writer receives both the set and the places. The table-driven suites pair
 * a case struct with a single test body.
 */
#include "bookmarkgen.h"
#include "browser/chromiumbookmarks.h"
#include "browser/firefoxbackup.h"
#include "browser/firefoxstore.h"
#include "browser/profilefinder.h"
#include "extract/anchorscan.h"
#include "extract/charrefs.h"
#include "extract/charset.h"
#include "fakeprogress.h"
#include "testsupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

using namespace corvana;
using namespace corvana::browser;
using namespace corvana::test;

namespace {

// ---- the profile finder over fake home folders ----

struct HomeFile
{
    const char* path; // under the home folder
    QByteArray bytes; // "HOME" stands for the home folder's path
};

// Describes a fake home and the profiles it should yield. The lists are compared whole, so the
// order of the expected entries counts as well as their content.
struct FinderCase
{
    // Becomes part of the test's name, so it may hold just letters, digits and underscores and
    // must differ from the other names in its suite.
    const char* name;
    std::vector<HomeFile> files;
    QStringList expected; // "id|display name|store under the home folder"
};

class Finder : public testing::TestWithParam<FinderCase>
{
};

// Builds the home on disk, lists its profiles and turns each into a line of text, so that one list
// comparison covers ids, display names, store paths and order. A failure then prints both lists.
TEST_P(Finder, ListsEveryProfileWithAStore)
{
    QTemporaryDir home;
    // The replacement applies to a file's bytes and not to its path. It lets profiles.ini name an
    // absolute folder although the temporary home's path is not known until the test runs.
    for (const HomeFile& file : GetParam().files)
        PutFile(home.path() + u'/' + QLatin1String(file.path),
                QByteArray(file.bytes).replace("HOME", home.path().toUtf8()));
    QStringList found;
    for (const BrowserProfile& profile : FindProfiles(home.path())) {
        // The strip below cuts the home path and one slash by length alone, so the prefix has to
        // be proved first; otherwise a store elsewhere would be cut at a meaningless point.
        ASSERT_TRUE(profile.store.startsWith(home.path() + u'/')) << profile.store.toStdString();
        found.append(profile.id + u'|' + profile.displayName() + u'|' +
                     profile.store.mid(home.path().size() + 1));
        // An id has to lead back to the profile it came from. Three Firefox installs can hold the
        // same folder name, as ab12.default-release does in one case, so the prefixes firefox,
        // firefox-snap and firefox-flatpak must keep them apart.
        const std::optional<BrowserProfile> byId = FindProfile(home.path(), profile.id);
        ASSERT_TRUE(byId);
        EXPECT_EQ(byId->store, profile.store);
    }
    EXPECT_EQ(found, GetParam().expected);
    // An unknown id gives an empty result, also in homes where Chromium itself is present.
    EXPECT_FALSE(FindProfile(home.path(), QStringLiteral("chromium:Nobody")));
}

// The relative Path is resolved against the folder that holds profiles.ini, which is why the same
// text can serve the plain, snap and Flatpak locations.
const QByteArray kOneFirefoxProfile = "[General]\nStartWithLastProfile=1\n\n"
                                      "[Profile0]\nName=default-release\nIsRelative=1\n"
                                      "Path=ab12.default-release\nDefault=1\n";

// Takes the inside of the info_cache object without its braces, as comma-separated members; the
// three closing braces end info_cache, profile and the file. The Chromium cases vary these
// members: a name that is the number 7 falls back to the folder name "Profile 4", and
// "../../escape" is left out although it would lead to an existing Bookmarks file in the home
// folder.
QByteArray LocalState(const QByteArray& cache)
{
    return R"({"browser":{"x":1},"profile":{"info_cache":{)" + cache + "}}}";
}

// Profiles without a store are left out: Profile2 has a folder but no places.sqlite, and Profile3
// has no Path. When profiles.ini or Local State cannot be parsed, folders holding a store are
// still found and named after themselves, except "System Profile". Chromium profiles are ordered
// by number and not by text, giving Default, 2, 4, 10, where a text sort would put 10 before 2.
// The broken profiles.ini has an explicit length because a zero byte inside it would otherwise end
// it early.
INSTANTIATE_TEST_SUITE_P(
    Homes, Finder,
    testing::Values(
        FinderCase{"empty_home", {}, {}},
        FinderCase{
            "firefox_in_every_location",
            {{".mozilla/firefox/profiles.ini", kOneFirefoxProfile},
             {".mozilla/firefox/ab12.default-release/places.sqlite", "db"},
             {"snap/firefox/common/.mozilla/firefox/profiles.ini", kOneFirefoxProfile},
             {"snap/firefox/common/.mozilla/firefox/ab12.default-release/places.sqlite", "db"},
             {".var/app/org.mozilla.firefox/.mozilla/firefox/profiles.ini", kOneFirefoxProfile},
             {".var/app/org.mozilla.firefox/.mozilla/firefox/ab12.default-release/places.sqlite",
              "db"}},
            {"firefox:ab12.default-release|Firefox — default-release|"
             ".mozilla/firefox/ab12.default-release/places.sqlite",
             "firefox-snap:ab12.default-release|Firefox (snap) — default-release|"
             "snap/firefox/common/.mozilla/firefox/ab12.default-release/places.sqlite",
             "firefox-flatpak:ab12.default-release|Firefox (Flatpak) — default-release|"
             ".var/app/org.mozilla.firefox/.mozilla/firefox/ab12.default-release/places.sqlite"}},
        FinderCase{"firefox_several_profiles",
                   {{".mozilla/firefox/profiles.ini",
                     "[Install4F96D1932A9F858E]\r\nDefault=cd34.default-esr\r\n"
                     "[Profile1]\r\nName=default-esr\r\nIsRelative=1\r\nPath=cd34.default-esr\r\n"
                     "[Profile0]\r\nName=Work stuff\r\nIsRelative=0\r\nPath=HOME/elsewhere/w.x\r\n"
                     "[Profile2]\r\nName=Never started\r\nPath=ef56.new\r\n"
                     "[Profile3]\r\nName=No path\r\n"},
                    {".mozilla/firefox/cd34.default-esr/places.sqlite", "db"},
                    {"elsewhere/w.x/places.sqlite", "db"},
                    {".mozilla/firefox/ef56.new/prefs.js", ""}},
                   {"firefox:cd34.default-esr|Firefox ESR — default-esr|"
                    ".mozilla/firefox/cd34.default-esr/places.sqlite",
                    "firefox:w.x|Firefox — Work stuff|elsewhere/w.x/places.sqlite"}},
        FinderCase{"broken_profiles_ini",
                   {{".mozilla/firefox/profiles.ini", QByteArray("\xff\xfe[Prof\0ile0\nName", 18)},
                    {".mozilla/firefox/gh78.default/places.sqlite", "db"},
                    {".mozilla/firefox/Crash Reports/events", ""}},
                   {"firefox:gh78.default|Firefox — gh78.default|"
                    ".mozilla/firefox/gh78.default/places.sqlite"}},
        FinderCase{
            "every_chromium_family_location",
            {{".config/chromium/Local State", LocalState(R"("Default":{"name":"Person 1"})")},
             {".config/chromium/Default/Bookmarks", "{}"},
             {"snap/chromium/common/chromium/Local State",
              LocalState(R"("Default":{"name":"Snap me"})")},
             {"snap/chromium/common/chromium/Default/Bookmarks", "{}"},
             {".var/app/org.chromium.Chromium/config/chromium/Local State",
              LocalState(R"("Default":{"name":"Flat"})")},
             {".var/app/org.chromium.Chromium/config/chromium/Default/Bookmarks", "{}"},
             {".config/google-chrome/Local State", LocalState(R"("Default":{"name":"Ann"})")},
             {".config/google-chrome/Default/Bookmarks", "{}"},
             {".config/BraveSoftware/Brave-Browser/Local State",
              LocalState(R"("Default":{"name":"Bo"})")},
             {".config/BraveSoftware/Brave-Browser/Default/Bookmarks", "{}"},
             {".config/microsoft-edge/Local State", LocalState(R"("Default":{"name":"Cy"})")},
             {".config/microsoft-edge/Default/Bookmarks", "{}"},
             {".config/vivaldi/Local State", LocalState(R"("Default":{"name":"Di"})")},
             {".config/vivaldi/Default/Bookmarks", "{}"}},
            {"chromium:Default|Chromium — Person 1|.config/chromium/Default/Bookmarks",
             "chromium-snap:Default|Chromium (snap) — Snap me|"
             "snap/chromium/common/chromium/Default/Bookmarks",
             "chromium-flatpak:Default|Chromium (Flatpak) — Flat|"
             ".var/app/org.chromium.Chromium/config/chromium/Default/Bookmarks",
             "google-chrome:Default|Google Chrome — Ann|.config/google-chrome/Default/Bookmarks",
             "brave:Default|Brave — Bo|.config/BraveSoftware/Brave-Browser/Default/Bookmarks",
             "microsoft-edge:Default|Microsoft Edge — Cy|.config/microsoft-edge/Default/Bookmarks",
             "vivaldi:Default|Vivaldi — Di|.config/vivaldi/Default/Bookmarks"}},
        FinderCase{"several_chromium_profiles_in_their_order",
                   {{".config/chromium/Local State",
                     LocalState(R"("Profile 10":{"name":"Ten"},"Profile 2":{"name":"Two"},)"
                                R"("Default":{"name":"Mine"},"Profile 3":{"name":"No store"},)"
                                R"("../../escape":{"name":"Out"},"Profile 4":{"name":7})")},
                    {".config/chromium/Default/Bookmarks", "{}"},
                    {".config/chromium/Profile 2/Bookmarks", "{}"},
                    {".config/chromium/Profile 10/Bookmarks", "{}"},
                    {".config/chromium/Profile 4/Bookmarks", "{}"},
                    {"escape/Bookmarks", "{}"}},
                   {"chromium:Default|Chromium — Mine|.config/chromium/Default/Bookmarks",
                    "chromium:Profile 2|Chromium — Two|.config/chromium/Profile 2/Bookmarks",
                    "chromium:Profile 4|Chromium — Profile 4|.config/chromium/Profile 4/Bookmarks",
                    "chromium:Profile 10|Chromium — Ten|.config/chromium/Profile 10/Bookmarks"}},
        FinderCase{"broken_local_state",
                   {{".config/google-chrome/Local State", "{\"profile\": {\"info_cache\": "},
                    {".config/google-chrome/Default/Bookmarks", "{}"},
                    {".config/google-chrome/Profile 1/Bookmarks", "{}"},
                    {".config/google-chrome/System Profile/Bookmarks", "{}"}},
                   {"google-chrome:Default|Google Chrome — Default|"
                    ".config/google-chrome/Default/Bookmarks",
                    "google-chrome:Profile 1|Google Chrome — Profile 1|"
                    ".config/google-chrome/Profile 1/Bookmarks"}},
        FinderCase{"local_state_of_the_wrong_shape",
                   {{".config/vivaldi/Local State", R"({"profile": ["Default"]})"},
                    {".config/vivaldi/Default/Bookmarks", "{}"}},
                   {"vivaldi:Default|Vivaldi — Default|.config/vivaldi/Default/Bookmarks"}}),
    [](const testing::TestParamInfo<FinderCase>& info) { return std::string(info.param.name); });

// ---- the Chromium reader ----

// Chromium's microseconds since 1601 for a UTC time.
QString ChromiumTime(const QDateTime& utc)
{
    // The constant is the number of seconds from 1601 to 1970. For 1 January 2020, 1577836800 +
    // 11644473600 = 13222310400 seconds, which gives "13222310400000000". It is passed as text
    // because a number this large is beyond the range in which a JSON double holds every integer
    // exactly.
    return QString::number((utc.toSecsSinceEpoch() + 11644473600LL) * 1000000LL);
}

// Midnight in UTC keeps the expected dates independent of the time zone of the machine that runs
// the tests.
QDateTime Utc(int year, int month, int day)
{
    return QDateTime(QDate(year, month, day), QTime(0, 0), Qt::UTC);
}

// The id doubles as the day in January 2020, so "7" is dated 7 January and an id has to be a
// number from 1 to 31. The guid takes the id's last digit, so ids such as 4 and 14 would share
// one. The meta_info member is there to be carried through a write unchanged.
QJsonObject Url(const QString& id, const QString& name, const QString& url)
{
    return {{"id", id},
            {"name", name},
            {"type", "url"},
            {"url", url},
            {"guid", "00000000-0000-4000-8000-00000000000" + id.right(1)},
            {"date_added", ChromiumTime(Utc(2020, 1, id.toInt()))},
            {"meta_info", QJsonObject{{"last_visited_desktop", "13300000000000000"}}}};
}

// Every folder gets the same two dates, which the reader test checks on "Tools". The nested
// some_future_field shows whether the writer keeps values of a shape it has no use for.
QJsonObject Folder(const QString& id, const QString& name, const QJsonArray& children)
{
    return {{"id", id},
            {"name", name},
            {"type", "folder"},
            {"children", children},
            {"date_added", ChromiumTime(Utc(2019, 5, 1))},
            {"date_modified", ChromiumTime(Utc(2021, 6, 2))},
            {"some_future_field", QJsonArray{1, "two", QJsonObject{{"three", true}}}}};
}

// A Bookmarks file as Chromium writes it, with fields this program does not know.
QJsonObject SampleFile()
{
    // The positions matter: child 0 is bookmark 4, child 1 is the folder Tools with 6 and 7, and
    // child 2 is bookmark 8. Tests reach for them by index.
    const QJsonObject bar = Folder("1", "Bookmarks bar",
                                   {Url("4", "Ünïcode ☃ 𝄞", "https://a.example/"),
                                    Folder("5", "Tools",
                                           {Url("6", "Six", "https://six.example/?q=1&r=2"),
                                            Url("7", "Seven", "https://seven.example/")}),
                                    Url("8", "Eight", "https://eight.example/")});
    const QJsonObject other = Folder("2", "Other bookmarks", {Url("9", "Nine", "ftp://nine/")});
    // An empty folder yields no outline line, but it must still be read as a third root.
    const QJsonObject synced = Folder("3", "Mobile bookmarks", {});
    // The sync_transaction_version member is a string among the roots, so code walking them cannot
    // take each member for a folder.
    QJsonObject file{{"roots", QJsonObject{{"bookmark_bar", bar},
                                           {"other", other},
                                           {"synced", synced},
                                           {"sync_transaction_version", "12"}}},
                     {"version", 1},
                     {"sync_metadata", "CgQIARAB"}};
    // Computed last, once the tree is complete; a later change to a covered field would leave the
    // stored checksum stale.
    file.insert("checksum", ChromiumChecksum(file));
    return file;
}

QStringList Outline(const std::vector<BrowserNode>& nodes, const QString& folder = {})
{
    QStringList lines;
    for (const BrowserNode& node : nodes) {
        const QString path = folder + u'/' + node.title;
        if (node.kind == NodeKind::Folder)
            lines += Outline(node.children, path);
        else
            lines.append(node.id + u' ' + path + u' ' + node.url);
    }
    return lines;
}

// The places of the bookmarks with the given ids.
RemovedPlaces PlacesOf(const BrowserBookmarks& set, const QStringList& ids)
{
    // An id that matches no node adds no place, so a mistyped id would quietly shrink the result;
    // the main writer test checks the count for that reason.
    return BookmarkPlaces(set, [&ids](const BrowserNode& node) { return ids.contains(node.id); });
}

// Checks the tree through its outline, and the root kinds and dates separately because the outline
// does not show them.
TEST(ChromiumReader, MapsRootsFoldersAndDates)
{
    const ReadResult read =
        ParseChromiumBookmarks(QJsonDocument(SampleFile()).toJson(QJsonDocument::Compact));
    ASSERT_TRUE(read.ok()) << read.error.toStdString();
    EXPECT_EQ(read.set.family, Family::Chromium);
    // Stops here if the count is wrong, since the lines below index the roots. Three is right
    // although the roots object has four members, as the string member is no folder.
    ASSERT_EQ(read.set.roots.size(), 3u);
    EXPECT_EQ(read.set.roots[0].root, RootKind::Toolbar);
    EXPECT_EQ(read.set.roots[1].root, RootKind::Other);
    EXPECT_EQ(read.set.roots[2].root, RootKind::Mobile);
    EXPECT_EQ(Outline(read.set.roots),
              (QStringList{"4 /Bookmarks bar/Ünïcode ☃ 𝄞 https://a.example/",
                           "6 /Bookmarks bar/Tools/Six https://six.example/?q=1&r=2",
                           "7 /Bookmarks bar/Tools/Seven https://seven.example/",
                           "8 /Bookmarks bar/Eight https://eight.example/",
                           "9 /Other bookmarks/Nine ftp://nine/"}));
    const BrowserNode& tools = read.set.roots[0].children[1];
    // The reader gives microseconds since 1970, so dividing by 1000 yields the milliseconds Qt
    // expects. The equality therefore also proves that the 1601 offset was taken off.
    EXPECT_EQ(QDateTime::fromMSecsSinceEpoch(tools.added / 1000, Qt::UTC), Utc(2019, 5, 1));
    EXPECT_EQ(QDateTime::fromMSecsSinceEpoch(tools.modified / 1000, Qt::UTC), Utc(2021, 6, 2));
    EXPECT_EQ(QDateTime::fromMSecsSinceEpoch(tools.children[1].added / 1000, Qt::UTC),
              Utc(2020, 1, 7));
    // The sample's bookmarks carry no date_modified, and a missing date reads as 0.
    EXPECT_EQ(tools.children[1].modified, 0);
}

// Pairs some input bytes with whether the reader should accept them; readable says nothing about
// how much of the tree survives.
struct DamagedCase
{
    const char* name;
    QByteArray json;
    bool readable;
};

class DamagedJson : public testing::TestWithParam<DamagedCase>
{
};

TEST_P(DamagedJson, IsReadOrRefusedWithAReason)
{
    const ReadResult read = ParseChromiumBookmarks(GetParam().json);
    EXPECT_EQ(read.ok(), GetParam().readable) << read.error.toStdString();
    // A refusal must come with the fixed opening words and no roots, so a caller cannot mistake a
    // half-read tree for a result.
    if (!read.ok()) {
        EXPECT_TRUE(read.error.startsWith("The Chromium bookmarks cannot be read: "));
        EXPECT_TRUE(read.set.roots.empty());
    }
}

// The line between the two outcomes is the roots object. Without one the file is refused, but
// children that are numbers, null or strings do not make the read fail. The 100000 nested brackets
// must end in an error instead of exhausting the stack, and the binary case has an explicit length
// because it starts with a zero byte.
INSTANTIATE_TEST_SUITE_P(
    Files, DamagedJson,
    testing::Values(DamagedCase{"empty", "", false},
                    DamagedCase{"cut_short", R"({"roots": {)", false},
                    DamagedCase{"array", "[1, 2]", false},
                    DamagedCase{"roots_not_an_object", R"({"roots": 5, "version": 1})", false},
                    DamagedCase{"binary", QByteArray("\x00\xff{\x01", 4), false},
                    DamagedCase{"nested_too_deep",
                                QByteArray(100000, '[') + QByteArray(100000, ']'), false},
                    DamagedCase{"nodes_of_the_wrong_shape",
                                R"({"roots": {"bookmark_bar": {"children": [1, null, "x",)"
                                R"( {"type": "url"}, {"type": "folder", "children": 3}]},)"
                                R"( "other": [], "synced": 7}})",
                                true}),
    [](const testing::TestParamInfo<DamagedCase>& info) { return std::string(info.param.name); });

TEST(ChromiumReader, UnreadableFileSaysWhich)
{
    // The path does not exist, and the message has to name it so that a user with several profiles
    // can tell which file failed.
    const ReadResult read = ReadChromiumBookmarks(QStringLiteral("/nonexistent/Default/Bookmarks"));
    EXPECT_FALSE(read.ok());
    EXPECT_TRUE(read.error.contains("/nonexistent/Default/Bookmarks"));
}

// ---- the checksum ----

TEST(ChromiumChecksum, EqualsChromiumsOwnForAFileChromiumWrote)
{
    // Written by a real Chromium after importing bookmarks with non-ASCII titles.
    const QJsonObject file =
        QJsonDocument::fromJson(ReadBytes(Fixture("chromium/Bookmarks"))).object();
    // A fixture that failed to load would give an empty object, so this stops before a comparison
    // with a missing checksum.
    ASSERT_FALSE(file.value("checksum").toString().isEmpty());
    EXPECT_EQ(ChromiumChecksum(file), file.value("checksum").toString());
}

// Changes one thing at a time in the sample and compares with the checksum of the untouched file,
// so a field left out of the calculation shows up under its own key.
TEST(ChromiumChecksum, ChangesWithEveryFieldItCovers)
{
    const QJsonObject file = SampleFile();
    const QString original = ChromiumChecksum(file);
    // A bookmark's id, title and address, a folder's title, and the order all count.
    const std::vector<std::pair<QString, QString>> edits = {
        {"id", "44"}, {"name", "Ünïcode ☃ 𝄞!"}, {"url", "https://a.example/x"}};
    // Qt's JSON classes hand out copies, so the edited bookmark has to be put back level by level:
    // into children, the bar, the roots and the file. Leaving out one step would compare the
    // sample with itself.
    for (const auto& [key, value] : edits) {
        QJsonObject roots = file["roots"].toObject();
        QJsonObject bar = roots["bookmark_bar"].toObject();
        QJsonArray children = bar["children"].toArray();
        QJsonObject first = children[0].toObject();
        first[key] = value;
        children[0] = first;
        bar["children"] = children;
        roots["bookmark_bar"] = bar;
        QJsonObject changed = file;
        changed["roots"] = roots;
        EXPECT_NE(ChromiumChecksum(changed), original) << key.toStdString();
    }
    QJsonObject roots = file["roots"].toObject();
    QJsonObject bar = roots["bookmark_bar"].toObject();
    QJsonArray children = bar["children"].toArray();
    // Held as a value of its own, because the next line overwrites the slot it came from. Swapping
    // bookmarks 4 and 8 keeps their contents and alters just the order.
    const QJsonValue first = children[0];
    children[0] = children[2];
    children[2] = first;
    bar["children"] = children;
    roots["bookmark_bar"] = bar;
    QJsonObject swapped = file;
    swapped["roots"] = roots;
    EXPECT_NE(ChromiumChecksum(swapped), original);
    // Dates and fields outside the covered ones do not.
    QJsonObject dated = file;
    // The version lies outside the covered fields, so raising it from 1 to 2 must leave the
    // checksum as it was.
    dated["version"] = 2;
    EXPECT_EQ(ChromiumChecksum(dated), original);
}

// ---- the lock check ----

pid_t GonePid()
{
    // Gets a process number that really existed by forking a child that ends at once. The child
    // leaves through _exit so that it does not run the parent's exit handlers or flush its
    // buffered test output a second time.
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    // Waiting also reaps the child. Until then it stays in the process table as a zombie, and its
    // number would still look alive.
    waitpid(child, nullptr, 0);
    return child;
}

struct LockCase
{
    const char* name;
    // A function and not a value, so the target is made while the test runs. The fork in GonePid
    // then happens right before the check and not while the suite is being registered.
    std::function<QByteArray()> target; // empty: no lock
    bool inUse;
};

class Lock : public testing::TestWithParam<LockCase>
{
};

// The lock is a symbolic link whose target is text of the form host-pid. The link may dangle, as
// symlink does not require its target to exist.
TEST_P(Lock, CountsOnlyALiveProcessOfThisHost)
{
    QTemporaryDir userData;
    const QByteArray target = GetParam().target();
    if (!target.isEmpty()) {
        ASSERT_EQ(symlink(target.constData(),
                          QFile::encodeName(userData.path() + "/SingletonLock").constData()),
                  0);
    }
    // The host name itself contains a dash, so the process number has to be split off at the last
    // one: "box-1.lan-1" means host "box-1.lan" and process 1.
    EXPECT_EQ(IsUserDataInUse(userData.path(), QStringLiteral("box-1.lan")), GetParam().inUse);
}

// Process 1 normally belongs to root, so being refused permission to signal it must still count as
// alive. A live number under another host name does not count, since it says nothing about a
// process there. The huge number does not fit a 32-bit process id and must not be cut down to one
// that happens to exist.
INSTANTIATE_TEST_SUITE_P(
    Links, Lock,
    testing::Values(
        LockCase{"none", [] { return QByteArray(); }, false},
        LockCase{"live_process", [] { return "box-1.lan-" + QByteArray::number(getpid()); }, true},
        LockCase{"init_of_another_user", [] { return QByteArray("box-1.lan-1"); }, true},
        LockCase{"process_gone", [] { return "box-1.lan-" + QByteArray::number(GonePid()); },
                 false},
        LockCase{"other_host", [] { return "box-2.lan-" + QByteArray::number(getpid()); }, false},
        LockCase{"garbled", [] { return QByteArray("box-1.lan"); }, false},
        LockCase{"not_a_number", [] { return QByteArray("box-1.lan-12x"); }, false},
        LockCase{"huge_pid", [] { return QByteArray("box-1.lan-99999999999999"); }, false}),
    [](const testing::TestParamInfo<LockCase>& info) { return std::string(info.param.name); });

// ---- the writer ----

class ChromiumWriter : public testing::Test
{
protected:
    // Puts the sample at Default/Bookmarks inside the temporary folder, which thereby plays the
    // user data folder; a lock belongs beside Default and not in it.
    void SetUp() override
    {
        path = dir.path() + "/Default/Bookmarks";
        original = QJsonDocument(SampleFile()).toJson();
        PutFile(path, original);
        // As private as Chromium keeps it.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    }

    // Reads the file from disk on each call, so it shows what was really written. Bytes that are
    // not valid JSON give an empty object.
    QJsonObject Written() const { return QJsonDocument::fromJson(ReadBytes(path)).object(); }

    QTemporaryDir dir;
    QString path;
    // The exact bytes put on disk, indentation included, for comparing the backup or an untouched
    // file byte by byte.
    QByteArray original;
};

// Removes a nested bookmark and the sole child of a root, then compares the whole JSON object with
// one edited by hand, so a lost or altered unknown field fails the test too.
TEST_F(ChromiumWriter, DropsOnlyTheRemovedBookmarksAndKeepsEverythingElse)
{
    const BrowserBookmarks read = ParseChromiumBookmarks(original).set;
    RemovedPlaces removed = PlacesOf(read, {"6", "9"});
    // Both ids must have been found, or the counts below would be off for a reason that has
    // nothing to do with the writer.
    ASSERT_EQ(removed.size(), 2u);
    removed.push_back({0, 42}); // no such bookmark: counted, nothing else taken for it
    const WriteBackResult result =
        WriteBackChromium(path, read, removed, "Chromium", {}, QStringLiteral("box-1.lan"));
    ASSERT_TRUE(result.outcome.ok) << result.outcome.error.toStdString();
    // The sample holds five bookmarks, 4, 6, 7, 8 and 9; with 6 and 9 gone, three remain. The
    // place that matches nothing raises the other count and leaves this one alone.
    EXPECT_EQ(result.bookmarks, 3);
    EXPECT_EQ(result.unmatched, 1);

    // The expected file is built from the sample and not from the writer's output. Folder dates
    // are left as they were, so a writer that touched date_modified would fail.
    QJsonObject expected = SampleFile();
    QJsonObject roots = expected["roots"].toObject();
    QJsonObject bar = roots["bookmark_bar"].toObject();
    QJsonArray barChildren = bar["children"].toArray();
    QJsonObject tools = barChildren[1].toObject();
    tools["children"] = QJsonArray{Url("7", "Seven", "https://seven.example/")};
    barChildren[1] = tools;
    bar["children"] = barChildren;
    QJsonObject other = roots["other"].toObject();
    // A folder that loses its last bookmark stays, with an empty children array.
    other["children"] = QJsonArray{};
    roots["bookmark_bar"] = bar;
    roots["other"] = other;
    expected["roots"] = roots;

    QJsonObject written = Written();
    // Taken out before the comparison because the removal has to change it. It is then checked
    // against a fresh calculation over the object without it, which works because the checksum
    // does not cover itself.
    const QString checksum = written.take("checksum").toString();
    expected.remove("checksum");
    EXPECT_EQ(written, expected);
    EXPECT_EQ(checksum, ChromiumChecksum(written));
    EXPECT_NE(checksum, SampleFile()["checksum"].toString());
    // The backup must hold the old file byte for byte, not a reformatted copy with the same
    // meaning.
    EXPECT_EQ(ReadBytes(path + ".corvana-backup"), original);
    // The backup contains the same private data, so it must have the same permissions as the file
    // beside it.
    EXPECT_EQ(QFile::permissions(path + ".corvana-backup"), QFile::permissions(path));

    // Reads the result back through the normal reader. The emptied "Other bookmarks" has no line
    // in the outline.
    const ReadResult reread = ReadChromiumBookmarks(path);
    EXPECT_EQ(Outline(reread.set.roots),
              (QStringList{"4 /Bookmarks bar/Ünïcode ☃ 𝄞 https://a.example/",
                           "7 /Bookmarks bar/Tools/Seven https://seven.example/",
                           "8 /Bookmarks bar/Eight https://eight.example/"}));
}

struct RefusalCase
{
    const char* name;
    QByteArray file; // empty: the sample
    bool locked;
    // A part of the expected error and not the whole, so a parser's own detail may surround it.
    QString message;
};

// Adds the parameter through WithParamInterface because ChromiumWriter already derives from
// testing::Test; TestWithParam would bring in a second Test base.
class ChromiumRefusal : public ChromiumWriter, public testing::WithParamInterface<RefusalCase>
{
};

TEST_P(ChromiumRefusal, ChangesNothing)
{
    // The stored original is replaced along with the file, so the comparison at the end is with
    // the bytes that were there just before the call.
    if (!GetParam().file.isEmpty()) {
        original = GetParam().file;
        PutFile(path, original);
    }
    if (GetParam().locked) {
        // The writer is given just the path of Bookmarks, so it must work out the user data
        // folder, one level above Default, to notice this lock.
        ASSERT_EQ(symlink("box-1.lan-" + QByteArray::number(getpid()),
                          QFile::encodeName(dir.path() + "/SingletonLock").constData()),
                  0);
    }
    // The set comes from the intact sample even when the file on disk is damaged. The request
    // itself is then valid, and the refusal has to come from the lock or the file's content.
    const BrowserBookmarks read = ParseChromiumBookmarks(QJsonDocument(SampleFile()).toJson()).set;
    const Outcome outcome = WriteBackChromium(path, read, PlacesOf(read, {"4"}), "Brave", {},
                                              QStringLiteral("box-1.lan"))
                                .outcome;
    EXPECT_FALSE(outcome.ok);
    EXPECT_TRUE(outcome.error.contains(GetParam().message)) << outcome.error.toStdString();
    // Case is ignored because the words may follow a semicolon or start a sentence of their own.
    EXPECT_TRUE(outcome.error.endsWith("nothing was changed.", Qt::CaseInsensitive));
    EXPECT_EQ(ReadBytes(path), original);
    // A refusal must not leave a backup behind either.
    EXPECT_FALSE(QFile::exists(path + ".corvana-backup"));
}

// The first message names Brave because that is the display name handed to the writer; the code
// that reports the lock serves several browsers.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChromiumRefusal,
    testing::Values(
        RefusalCase{"browser_running", {}, true, "Close Brave first; nothing was changed."},
        RefusalCase{"bad_json", "{\"roots\": {\"other\": [}", false, "not valid JSON"},
        RefusalCase{"no_roots", "{\"version\": 1}", false, "no \"roots\""}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

TEST_F(ChromiumWriter, MissingFileIsRefused)
{
    // The set is still parsed from the bytes kept in memory, so just the write meets the missing
    // file. It must fail without creating the file or a backup.
    QFile::remove(path);
    const BrowserBookmarks read = ParseChromiumBookmarks(original).set;
    const Outcome outcome = WriteBackChromium(path, read, PlacesOf(read, {"4"}), "Chromium", {},
                                              QStringLiteral("box-1.lan"))
                                .outcome;
    EXPECT_FALSE(outcome.ok);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(QFile::exists(path + ".corvana-backup"));
}

// ---- the content sniff ----

TEST(ChromiumSniff, TellsABookmarksFileByItsContent)
{
    // Acceptance needs a top-level object whose roots member is an object, plus a version or a
    // checksum member; roots alone is not enough. Leading white space is allowed, but matching
    // JSON text inside an array or after an HTML start is not.
    const std::vector<std::pair<QByteArray, bool>> cases = {
        {QJsonDocument(SampleFile()).toJson(), true},
        {"\n  {\"roots\": {}, \"version\": 1}", true},
        {"{\"roots\": {}, \"checksum\": \"\"}", true},
        {"{\"roots\": {}}", false},
        {"{\"roots\": 1, \"version\": 1}", false},
        {"[{\"roots\": {}, \"version\": 1}]", false},
        {"<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>{\"roots\": {}, \"version\": 1}", false},
        {QByteArray("SQLite format 3\0", 16), false},
        {"", false}};
    for (const auto& [bytes, expected] : cases)
        EXPECT_EQ(IsChromiumBookmarks(bytes), expected) << bytes.left(40).toStdString();
}

// ---- the bookmark file of a browser's set ----

BrowserNode Node(NodeKind kind, const QString& id, const QString& title, const QString& url = {},
                 std::vector<BrowserNode> children = {})
{
    // The root kind, dates, tags and keyword stay at their defaults, so a test that needs them
    // sets them on the returned node.
    BrowserNode node;
    node.kind = kind;
    node.id = id;
    node.title = title;
    node.url = url;
    node.children = std::move(children);
    return node;
}

// Titles and addresses containing tags, quotes and angle brackets go through the export and then
// through the anchor scanner. One unescaped character could add or split an anchor and shift the
// rows after it, so the rows are matched against the nodes one by one.
TEST(BookmarkFileOfASet, HostileTitlesAndAddressesGiveOneAnchorEach)
{
    using K = NodeKind;
    BrowserNode menu =
        Node(K::Folder, "menu", "Menu", {},
             {Node(K::Bookmark, "m1", "<a href=\"x\">inner</a> & \"more\"",
                   "https://m1.example/?a=1&b=2"),
              Node(K::Separator, "sep", {}),
              Node(K::Folder, "f1", "Tools <a href=evil> & co", {},
                   {Node(K::Bookmark, "m2", "<A HREF=y>",
                         "javascript:document.write('<a href=\"https://evil/\">x</a>')"),
                    Node(K::Bookmark, "m3", "", "https://m3.example/\">")})});
    menu.root = RootKind::Menu;
    BrowserNode toolbar = Node(K::Folder, "toolbar", "Bar", {},
                               {Node(K::Bookmark, "t1", "T1 ☃", "https://t1.example/")});
    toolbar.root = RootKind::Toolbar;
    // The extra 999999 microseconds show that the date is cut down to whole seconds and not
    // rounded: ADD_DATE must be 1600000000, not 1600000001.
    toolbar.added = 1600000000LL * 1000000 + 999999;
    toolbar.children[0].tags = QStringList{"red", "blue"};
    toolbar.children[0].keyword = "tk";
    BrowserNode other = Node(K::Folder, "unfiled", "Other", {},
                             {Node(K::Bookmark, "o1", "O1", "https://o1.example/")});
    other.root = RootKind::Other;
    BrowserNode mobile = Node(K::Folder, "mobile", "Mobile");
    mobile.root = RootKind::Mobile;
    // The set takes copies of the four nodes, so root kinds, dates and tags have to be in place
    // before this line.
    const BrowserBookmarks set{Family::Firefox, {menu, toolbar, other, mobile}};

    const BookmarkDocument document = ToBookmarkFile(set);
    EXPECT_TRUE(document.html.startsWith("<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"));
    EXPECT_TRUE(document.html.contains("<H1>Bookmarks</H1>"));
    EXPECT_TRUE(document.html.contains(
        "<DT><H3 ADD_DATE=\"1600000000\" PERSONAL_TOOLBAR_FOLDER=\"true\">Bar</H3>"));
    // No date was set on this folder, and its heading has no ADD_DATE.
    EXPECT_TRUE(document.html.contains("<DT><H3 UNFILED_BOOKMARKS_FOLDER=\"true\">Other</H3>"));
    EXPECT_TRUE(document.html.contains(" TAGS=\"red,blue\" SHORTCUTURL=\"tk\">"));
    EXPECT_TRUE(document.html.contains("<HR>"));
    // The mobile root has no bookmarks and is left out of the file.
    EXPECT_FALSE(document.html.contains("Mobile"));

    TextBuffer buffer;
    buffer.setText(document.html, DetectEncoding({document.html.constData(),
                                                  static_cast<std::size_t>(document.html.size())}));
    RecordingProgress progress;
    const LinkTable table = ScanAnchors(buffer, progress);
    // Lists the anchors in file order with their folder paths. The separator gives no anchor, and
    // the menu's own title is not part of a path, so its direct child has an empty one. The
    // pointers lead to the local nodes and not to the set's copies, hence the comparison by id
    // below.
    const std::vector<std::pair<const BrowserNode*, QString>> bookmarks = {
        {&menu.children[0], {}},
        {&menu.children[2].children[0], "Tools <a href=evil> & co"},
        {&menu.children[2].children[1], "Tools <a href=evil> & co"},
        {&toolbar.children[0], "Bar"},
        {&other.children[0], "Other"}};
    // The table, the places and this list are walked with one index, so their sizes must agree
    // first.
    ASSERT_EQ(table.urls.size(), static_cast<qsizetype>(bookmarks.size()));
    ASSERT_EQ(document.places.size(), bookmarks.size());
    for (qsizetype i = 0; i < table.urls.size(); ++i) {
        const BrowserNode& node = *bookmarks[static_cast<std::size_t>(i)].first;
        // Place i must lead back to the node behind anchor i; that is the link between a row in
        // the scanned table and a bookmark in the browser's set.
        const BrowserNode* at = NodeAt(set, document.places[static_cast<std::size_t>(i)]);
        ASSERT_NE(at, nullptr) << i;
        EXPECT_EQ(at->id, node.id) << i;
        // The table keeps addresses and titles as they stand in the HTML, so they are decoded
        // before the comparison. The folder path below is compared as it comes.
        EXPECT_EQ(DecodeCharacterReferences(table.urls.at(i)), node.url) << i;
        EXPECT_EQ(DecodeCharacterReferences(table.titles.at(i)), node.title) << i;
        EXPECT_EQ(table.structure.folderPath(table.structure.folderOf(i)),
                  bookmarks[static_cast<std::size_t>(i)].second)
            << i;
    }
}

// Firefox keeps its top folders as "toolbar" and "unfiled"; the list shows the names Firefox
// shows, while the backup written for Firefox keeps the stored ones.
TEST(BookmarkFileOfASet, FirefoxTopFoldersGetTheirShownNames)
{
    using K = NodeKind;
    BrowserNode toolbar = Node(K::Folder, "toolbar_____", "toolbar", {},
                               {Node(K::Bookmark, "t1", "T1", "https://t1.example/")});
    toolbar.root = RootKind::Toolbar;
    BrowserNode other = Node(K::Folder, "unfiled_____", "unfiled", {},
                             {Node(K::Bookmark, "o1", "O1", "https://o1.example/")});
    other.root = RootKind::Other;
    // An ordinary folder that happens to be called "toolbar", without a root kind. It shows that
    // the shown name is chosen by root kind and not by title.
    BrowserNode plain = Node(K::Folder, "f1", "toolbar", {},
                             {Node(K::Bookmark, "p1", "P1", "https://p1.example/")});
    // Has to happen before the set is built, because the set copies the node.
    other.children.push_back(plain);
    const BrowserBookmarks set{Family::Firefox, {toolbar, other}};

    const QByteArray html = ToBookmarkFile(set).html;
    EXPECT_TRUE(html.contains("PERSONAL_TOOLBAR_FOLDER=\"true\">Bookmarks Toolbar</H3>"))
        << html.constData();
    EXPECT_TRUE(html.contains("UNFILED_BOOKMARKS_FOLDER=\"true\">Other Bookmarks</H3>"))
        << html.constData();
    EXPECT_TRUE(html.contains("<DT><H3>toolbar</H3>")) << "a folder of the user's keeps its name";
    // The same set goes through the backup writer, which shows that the export's renaming stays in
    // its own output and does not reach the stored titles.
    const QByteArray json = FirefoxBackupJson(set, {});
    EXPECT_TRUE(json.contains("\"title\":\"toolbar\"")) << json.constData();
    EXPECT_FALSE(json.contains("Bookmarks Toolbar")) << json.constData();
}

} // namespace
