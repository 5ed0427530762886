#include "browser/chromiumbookmarks.h"
#include "fakes.h"
#include "ui/browsercommands.h"

#include <QAction>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <unistd.h>

using namespace corvana;
using namespace corvana::test;

namespace {

void Put(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    WriteBytes(path, bytes);
}

// A window whose user has the home folder of the sandbox.
class BrowserWindow : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        m_oldHome = qgetenv("HOME");
        qputenv("HOME", home().toUtf8());
    }
    void TearDown() override { qputenv("HOME", m_oldHome); }

    QString home() const { return box.path(QStringLiteral("home")); }
    QString chromiumStore() const
    {
        return home() + QStringLiteral("/.config/chromium/Default/Bookmarks");
    }
    void AddChromium()
    {
        Put(home() + QStringLiteral("/.config/chromium/Local State"),
            R"({"profile":{"info_cache":{"Default":{"name":"Tom & Jerry"}}}})");
        Put(chromiumStore(), ReadBytes(Fixture(QStringLiteral("chromium/Bookmarks"))));
    }
    // The File menu opened, as the user does before looking at the submenu.
    QStringList ProfileItems()
    {
        auto* file = window().menuBar()->findChild<QMenu*>(QStringLiteral("mnu_file1"));
        emit file->aboutToShow();
        QStringList items;
        for (QAction* a : window().Browsers().ProfilesMenu().actions())
            items << a->text() + (a->isEnabled() ? "" : " (disabled)");
        return items;
    }
    QAction& WriteBack() { return window().Browsers().WriteBackAction(); }
    // A Firefox profile's places.sqlite opened by File, Open (the kind is told by its content).
    QString OpenFirefoxPlaces()
    {
        const QString places = home() + QStringLiteral("/.mozilla/firefox/x.default/places.sqlite");
        Put(home() + QStringLiteral("/.mozilla/firefox/profiles.ini"),
            "[Profile0]\nName=my profile\nIsRelative=1\nPath=x.default\n");
        MakePlaces(places);
        dialog.choose(places);
        Trigger(start(), "mnu_open");
        return places;
    }
    // The Chromium profile opened from the File menu, its first rows removed one by one.
    void OpenChromiumAndRemove(int rows)
    {
        AddChromium();
        start();
        ProfileItems();
        window().Browsers().ProfilesMenu().actions().at(0)->trigger();
        ASSERT_EQ(titles().size(), 12);
        for (int i = 0; i < rows; ++i) {
            window().List1(1).SetListIndex(0);
            window().RemoveSelectedLinks(false);
        }
    }

    // The window at the first turn of its event loop once command has begun, and what the
    // user's attempts then to remove a link, write back again and close the window left.
    struct Meanwhile
    {
        bool turned = false;
        bool enabled = true;
        QString label;
        std::size_t messages = 0;
        qsizetype titles = -1;
        bool visible = false;
    };
    Meanwhile During(const std::function<void()>& command)
    {
        Meanwhile seen;
        QTimer::singleShot(0, &window(), [&] {
            seen.turned = true;
            seen.enabled = window().isEnabled();
            seen.label = window().Label1().text();
            seen.messages = messages.texts.size();
            window().List1(1).SetListIndex(0);
            QTest::keyClick(&window().List1(1), Qt::Key_Delete);
            WriteBack().trigger(); // whether enabled or not mid-step, it must change nothing
            window().close();
            seen.visible = window().isVisible();
            seen.titles = titles().size();
        });
        command();
        QCoreApplication::processEvents(); // where the timer fires when the loop stood still
        return seen;
    }

private:
    QByteArray m_oldHome;
};

TEST_F(BrowserWindow, SubmenuListsTheProfilesFoundWhenTheFileMenuOpens)
{
    start();
    auto* file = window().menuBar()->findChild<QMenu*>(QStringLiteral("mnu_file1"));
    ASSERT_NE(file, nullptr);
    const QList<QAction*> items = file->actions();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[1]->text(), QStringLiteral("Open &Browser Bookmarks"));
    EXPECT_EQ(items[1]->menu(), &window().Browsers().ProfilesMenu());
    EXPECT_EQ(ProfileItems(), QStringList{"No browser profiles found (disabled)"});
    AddChromium(); // found the next time the menu opens
    EXPECT_EQ(ProfileItems(), QStringList{QString::fromUtf8("Chromium — Tom && Jerry")});
}

TEST_F(BrowserWindow, WriteBackIsEnabledOnlyForADocumentFromABrowser)
{
    AddChromium();
    start();
    EXPECT_FALSE(WriteBack().isEnabled());
    ProfileItems();
    window().Browsers().ProfilesMenu().actions().at(0)->trigger();
    ASSERT_EQ(titles().size(), 12);
    EXPECT_TRUE(WriteBack().isEnabled());
    EXPECT_EQ(ShownTitle(window()), QString::fromUtf8("Corvana-Chromium — Tom & Jerry"));
    // A store is not the document reopened at the next start.
    EXPECT_TRUE(settings.LastDocument().isEmpty());

    window().List1(1).SetListIndex(0);
    window().RemoveSelectedLinks(false);
    const QByteArray before = ReadBytes(chromiumStore());
    messages.proceeds = {true};
    Trigger(window(), "mnuWriteBack");
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_TRUE(messages.texts[0].contains("Undo in Corvana does not undo the browser"));
    EXPECT_TRUE(messages.texts[0].contains(window().Session().browserOrigin()->backup));
    EXPECT_NE(ReadBytes(chromiumStore()), before);
    EXPECT_FALSE(window().isWindowModified());

    const QString html = box.path(QStringLiteral("doc.html"));
    Put(html, "<a href=\"https://x.example/\">X</a>");
    window().OpenDocument(html);
    EXPECT_FALSE(WriteBack().isEnabled());
}

// Changed in the browser since it was read, a removed bookmark is not found with certainty:
// it is kept, and the message says so and gives the count the file holds.
TEST_F(BrowserWindow, WriteBackCountsWhatTheStoreHoldsAndWhatItKept)
{
    OpenChromiumAndRemove(2);
    QJsonObject file = QJsonDocument::fromJson(ReadBytes(chromiumStore())).object();
    QJsonObject roots = file["roots"].toObject();
    QJsonObject bar = roots["bookmark_bar"].toObject();
    QJsonArray children = bar["children"].toArray();
    QJsonObject second = children[1].toObject();
    second["url"] = "https://edited-in-the-browser.example/";
    children[1] = second;
    bar["children"] = children;
    roots["bookmark_bar"] = bar;
    file["roots"] = roots;
    Put(chromiumStore(), QJsonDocument(file).toJson());

    messages.proceeds = {true};
    Trigger(window(), "mnuWriteBack");
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_TRUE(messages.texts[0].contains("now hold 11 links")) << messages.texts[0].toStdString();
    EXPECT_TRUE(messages.texts[0].contains("1 removed link could not be told apart from other "
                                           "bookmarks with certainty and was kept."))
        << messages.texts[0].toStdString();
}

// Chromium running on the profile: the user is told so, and the removal stays unsaved.
TEST_F(BrowserWindow, ARefusedWriteBackSaysWhyAndLeavesTheListChanged)
{
    AddChromium();
    const QByteArray lock =
        QStringLiteral("%1-%2").arg(browser::ThisHostName()).arg(::getpid()).toLocal8Bit();
    ASSERT_EQ(::symlink(lock.constData(),
                        QFile::encodeName(home() + "/.config/chromium/SingletonLock").constData()),
              0);
    start();
    ProfileItems();
    window().Browsers().ProfilesMenu().actions().at(0)->trigger();
    window().List1(1).SetListIndex(0);
    window().RemoveSelectedLinks(false);
    const QByteArray before = ReadBytes(chromiumStore());
    messages.proceeds = {true};
    Trigger(window(), "mnuWriteBack");
    EXPECT_EQ(messages.texts, std::vector<QString>{"Close Chromium first; nothing was changed."});
    EXPECT_EQ(ReadBytes(chromiumStore()), before);
    EXPECT_TRUE(window().isWindowModified());
}

TEST_F(BrowserWindow, FirefoxWriteBackAsksWhereWithItsOwnTitle)
{
    OpenFirefoxPlaces();
    ASSERT_EQ(titles(), (QStringList{"Ay", "Bee", "Cee", "Dee"}));
    ASSERT_TRUE(WriteBack().isEnabled());
    window().List1(1).SetListIndex(2);
    window().RemoveSelectedLinks(false);

    dialog.cancel(); // nothing written, still unsaved
    messages.proceeds = {true};
    Trigger(window(), "mnuWriteBack");
    ASSERT_EQ(dialog.shown.size(), 2u);
    EXPECT_EQ(dialog.shown[1].DialogTitle, QStringLiteral("Write Back to Firefox"));
    EXPECT_TRUE(dialog.shown[1].save);
    EXPECT_EQ(dialog.shown[1].FileName, home() + QStringLiteral("/firefox-x.default-pruned.json"));
    EXPECT_TRUE(messages.texts.empty());
    EXPECT_TRUE(window().isWindowModified());

    const QString json = box.path(QStringLiteral("out.json"));
    dialog.choose(json);
    messages.proceeds = {true};
    Trigger(window(), "mnuWriteBack");
    ASSERT_TRUE(QFile::exists(json));
    EXPECT_FALSE(ReadBytes(json).contains("guidC_______"));
    EXPECT_TRUE(ReadBytes(json).contains("guidD_______"));
    ASSERT_EQ(messages.texts.size(), 1u);
    for (const char* part : {"out.json", "Import and Backup, Restore, Choose File...",
                             "Undo in Corvana does not undo the browser", "backups/"})
        EXPECT_TRUE(messages.texts[0].contains(QLatin1String(part))) << part;
    EXPECT_FALSE(window().isWindowModified());
    // The next Open is an ordinary one again.
    dialog.cancel();
    Trigger(window(), "mnu_open");
    EXPECT_TRUE(dialog.shown.back().DialogTitle.isEmpty());
}

// A store is read and written back beside the window: its loop turns (it paints, the label
// says what runs) before the outcome's message, while removing a link, a second write-back
// and closing the window are refused.
TEST_F(BrowserWindow, AStoreStepLetsTheWindowPaintButNotChangeTheList)
{
    AddChromium();
    start();
    ProfileItems();
    QAction& chromium = *window().Browsers().ProfilesMenu().actions().at(0);
    const Meanwhile opening = During([&] { chromium.trigger(); });
    EXPECT_TRUE(opening.turned);
    EXPECT_FALSE(opening.enabled);
    EXPECT_EQ(opening.label, QStringLiteral("Reading bookmarks..."));
    EXPECT_TRUE(opening.visible);
    ASSERT_EQ(titles().size(), 12);

    window().List1(1).SetListIndex(0);
    window().RemoveSelectedLinks(false);
    messages.proceeds = {true};
    const Meanwhile writing = During([&] { Trigger(window(), "mnuWriteBack"); });
    EXPECT_TRUE(writing.turned);
    EXPECT_FALSE(writing.enabled);
    EXPECT_EQ(writing.label, QStringLiteral("Writing back..."));
    EXPECT_EQ(writing.messages, 0u);
    EXPECT_EQ(writing.titles, 11);
    EXPECT_TRUE(writing.visible);
    ASSERT_EQ(messages.texts.size(), 1u); // one write-back
    EXPECT_TRUE(messages.texts[0].contains("now hold 11 links"));
    EXPECT_EQ(titles().size(), 11);
    EXPECT_FALSE(window().isWindowModified());
    EXPECT_TRUE(window().isEnabled());
    EXPECT_TRUE(window().Label1().text().isEmpty());
    EXPECT_EQ(window().ProgressBar1().Value(), 0.0F);
}

TEST_F(BrowserWindow, AnUnreadableProfileSaysWhyAndChangesNothing)
{
    start();
    Put(home() + QStringLiteral("/.mozilla/firefox/profiles.ini"),
        "[Profile0]\nName=default\nIsRelative=1\nPath=x.default\n");
    Put(home() + QStringLiteral("/.mozilla/firefox/x.default/places.sqlite"), "not a database");
    ProfileItems();
    QAction& firefox = *window().Browsers().ProfilesMenu().actions().at(0);
    const Meanwhile opening = During([&] { firefox.trigger(); });
    EXPECT_TRUE(opening.turned);
    EXPECT_EQ(opening.messages, 0u);      // the window painted before the message
    ASSERT_EQ(messages.texts.size(), 1u); // unreadable: says which and why
    EXPECT_TRUE(messages.texts[0].contains("places.sqlite")) << messages.texts[0].toStdString();
    EXPECT_FALSE(WriteBack().isEnabled());
    EXPECT_EQ(ShownTitle(window()), QStringLiteral("Corvana-"));
}

// Write Back asks first, with what the store will hold; Cancel writes nothing. The message
// then gives the count the store holds.
TEST_F(BrowserWindow, WriteBackAsksFirstAndCancelWritesNothing)
{
    OpenChromiumAndRemove(1);
    const QByteArray before = ReadBytes(chromiumStore());

    messages.proceeds = {false};
    Trigger(window(), "mnuWriteBack");
    ASSERT_EQ(messages.proceedQuestions.size(), 1u);
    EXPECT_EQ(messages.proceedQuestions[0],
              QStringLiteral("Replace Chromium's 12 bookmarks with 11? 1 is removed; the current "
                             "file is kept as Bookmarks.corvana-backup."));
    EXPECT_EQ(messages.proceedActions[0], QStringLiteral("&Write Back"));
    EXPECT_EQ(ReadBytes(chromiumStore()), before);
    EXPECT_FALSE(QFile::exists(chromiumStore() + QStringLiteral(".corvana-backup")));
    EXPECT_TRUE(messages.texts.empty());
    EXPECT_TRUE(window().isWindowModified());

    for (int i = 0; i < 2; ++i) {
        window().List1(1).SetListIndex(0);
        window().RemoveSelectedLinks(false);
    }
    messages.proceeds = {true};
    Trigger(window(), "mnuWriteBack");
    EXPECT_EQ(messages.proceedQuestions.back(),
              QStringLiteral("Replace Chromium's 12 bookmarks with 9? 3 are removed; the current "
                             "file is kept as Bookmarks.corvana-backup."));
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_TRUE(messages.texts[0].contains("now hold 9 links")) << messages.texts[0].toStdString();
    EXPECT_FALSE(window().isWindowModified());
}

// For a browser's list the unsaved-work question saves by writing back, with its question.
TEST_F(BrowserWindow, UnsavedWorkQuestionOffersWriteBack)
{
    OpenChromiumAndRemove(1);
    const QByteArray before = ReadBytes(chromiumStore());

    // Cancelled at the write-back's question: nothing written, and the list stays.
    messages.choices = {SaveChoice::Save};
    messages.proceeds = {false};
    Trigger(window(), "mnu_open");
    ASSERT_EQ(messages.saveCaptions, std::vector<QString>{"&Write Back..."});
    EXPECT_EQ(messages.proceedQuestions.size(), 1u);
    EXPECT_EQ(ReadBytes(chromiumStore()), before);
    EXPECT_TRUE(dialog.shown.empty()) << "no Open dialog while the list is unsaved";
    EXPECT_TRUE(window().isWindowModified());

    messages.choices = {SaveChoice::Save};
    messages.proceeds = {true};
    dialog.cancel();
    Trigger(window(), "mnu_open");
    EXPECT_NE(ReadBytes(chromiumStore()), before);
    EXPECT_FALSE(window().isWindowModified());
    ASSERT_EQ(dialog.shown.size(), 1u); // then File, Open goes on
    EXPECT_FALSE(dialog.shown[0].save);

    // A file's list still offers Save....
    const QString html = box.path(QStringLiteral("doc.html"));
    Put(html, "<a href=\"https://x.example/\">X</a><a href=\"https://y.example/\">Y</a>");
    window().OpenDocument(html);
    window().List1(1).SetListIndex(0);
    window().RemoveSelectedLinks(false);
    messages.choices = {SaveChoice::Cancel};
    Trigger(window(), "mnu_open");
    EXPECT_EQ(messages.saveCaptions.back(), QStringLiteral("&Save..."));
}

// Bookmarks added in Firefox after it was read are carried into the backup, and the message
// says how many.
TEST_F(BrowserWindow, FirefoxWriteBackSaysWhatWasCarriedOver)
{
    const QString places = OpenFirefoxPlaces();
    ASSERT_EQ(titles().size(), 4);
    window().List1(1).SetListIndex(2);
    window().RemoveSelectedLinks(false);
    ExecSql(places, "INSERT INTO moz_places (id, url) VALUES (200, 'https://new.example/');"
                    "INSERT INTO moz_bookmarks (id, type, fk, parent, position, title, guid) "
                    "VALUES (20, 1, 200, 11, 1, 'New', 'guidNew_____');");

    const QString json = box.path(QStringLiteral("out.json"));
    dialog.choose(json);
    messages.proceeds = {true};
    Trigger(window(), "mnuWriteBack");
    ASSERT_EQ(messages.proceedQuestions.size(), 1u);
    EXPECT_EQ(messages.proceedQuestions[0],
              QStringLiteral("Write the 3 kept bookmarks as a backup to restore in Firefox?"));
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_TRUE(messages.texts[0].startsWith(QStringLiteral("4 links are saved as")))
        << messages.texts[0].toStdString();
    EXPECT_TRUE(messages.texts[0].contains(
        QStringLiteral("1 bookmark added in Firefox since it was read was carried over.")))
        << messages.texts[0].toStdString();
    EXPECT_TRUE(ReadBytes(json).contains("guidNew_____"));
}

} // namespace
