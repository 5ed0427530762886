/*
 * Exercises opening and removing links from the window's title list: the selected title's address
 * is written to temper.url, that file goes to the opener, and some errors come back as messages.
 * Links opens a document with four links before each test; list 1 holds the titles and list 0 the
 * matching URLs. A fake opener records what it is given and returns planned errors, while
 * RealOpener uses ShortcutOpener and records the address it would pass on. Selection is the shared
 * state: a row has to be set before a trigger, and removal clears it.
 */
#include "fakes.h"
#include "output/shortcut.h"
#include "services/shortcutopener.h"
#include "ui/vexilpopup.h"

#include <QAction>
#include <QMenu>
#include <QTest>
#include <QUrl>

using namespace corvana;
using namespace corvana::test;

namespace {

const QByteArray kDoc = "<a href=\"https://one.example/\">One</a>"
                        "<a href=\"https://two.example/a b?c=\"\">Two</a>"
                        "<a href=\"https://three.example/\">Three</a>"
                        "<a href=\"https://four.example/\">Four</a>";

// Starts each test with kDoc open and its four titles listed, so row numbers 0 to 3 in the tests
// stand for One to Four.
class Links : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        start();
        openDocument(kDoc);
        ASSERT_EQ(titles().size(), 4);
    }
    QString shortcut() const { return AppDir + QStringLiteral("/temper.url"); }
    QByteArray shortcutFor(const QByteArray& url) const
    {
        // The exact bytes of the file: a section line and a URL line, both ended by CR LF on this
        // platform too.
        return QByteArray("[InternetShortcut]\r\nURL=") + url + "\r\n";
    }
    QPoint itemCenter(int row)
    {
        ListBox& list = window().List1(1);
        // The point is in viewport coordinates, which is why the mouse events below are sent to
        // the viewport and not to the list.
        return list.visualRect(list.model()->index(row, 0)).center();
    }
    QAction* action(QObject& owner, const char* name)
    {
        // Gives null for an unknown name. The owner may be the window or its popup, as the two
        // have their own actions.
        return owner.findChild<QAction*>(QLatin1String(name));
    }
};

// Goes through the three ways to open a link, a double click, the window's menu and the context
// menu, with another row each time so that a stale selection would show.
TEST_F(Links, EveryTriggerOpensTheSelectedTitlesUrl)
{
    // The double click has to select the row as well as open it; no row was selected beforehand.
    QTest::mouseDClick(window().List1(1).viewport(), Qt::LeftButton, {}, itemCenter(2));
    EXPECT_EQ(window().List1(1).ListIndex(), 2);
    window().List1(1).SetListIndex(0); // index 0 is a selection too
    Trigger(window(), "mnu_connect");
    window().List1(1).SetListIndex(3);
    Trigger(window().Popup(), "mnuConnectLink");

    // The fake notes the file's contents at each call, as all three opens use the same path and
    // the file itself keeps just the last one.
    ASSERT_EQ(ole.files.size(), 3u);
    EXPECT_EQ(ole.files.front(), shortcut());
    EXPECT_EQ(ole.contents[0], shortcutFor("https://three.example/"));
    EXPECT_EQ(ole.contents[1], shortcutFor("https://one.example/"));
    EXPECT_EQ(ole.contents[2], shortcutFor("https://four.example/"));
    EXPECT_EQ(ole.verbs, 3);
    EXPECT_EQ(window().List1(0).ListIndex(), 3); // the URL list follows the title list
    EXPECT_EQ(ReadBytes(shortcut()), shortcutFor("https://four.example/")); // kept afterwards
    EXPECT_TRUE(messages.texts.empty());
}

TEST_F(Links, ShortcutHoldsTheUrlExactly)
{
    window().List1(1).SetListIndex(1);
    window().List1_DblClick(1);
    const QByteArray url = "https://two.example/a b?c=";
    EXPECT_EQ(ReadBytes(shortcut()), shortcutFor(url.constData()));
    // 18 bytes for the section name, 2 for its line end, 4 for "URL=" and 2 for the last line end
    // make 26. The address adds another 26, so nothing may follow or be escaped.
    EXPECT_EQ(ReadBytes(shortcut()).size(), 26 + url.size());
}

TEST_F(Links, NothingSelectedDoesNothingVisible)
{
    // A selection in the URL list alone must not count: the title list decides which link is
    // opened.
    window().List1(0).SetListIndex(2);
    for (QAction* a : {action(window(), "mnu_connect"), action(window().Popup(), "mnuConnectLink")})
        a->trigger();
    window().List1_DblClick(1);
    EXPECT_TRUE(ole.files.empty());
    EXPECT_FALSE(QFile::exists(shortcut()));
    EXPECT_TRUE(messages.texts.empty());
    // The attempt has brought the URL list in line with the title list, which has no selection, so
    // row 2 is given up.
    EXPECT_EQ(window().List1(0).ListIndex(), -1);
}

// One planned outcome of opening a link. The two codes belong to the two steps, create and verb,
// with 0 for success; messages lists what the user has to see, and an empty list means silence.
struct ErrorCase
{
    const char* name;
    int createError;
    int verbError;
    std::vector<QString> messages;
};

class OpenErrors : public Links, public ::testing::WithParamInterface<ErrorCase>
{
};

TEST_P(OpenErrors, ShowTheirMessageOrNothing)
{
    // Planned before the double click, which runs both steps of the opener.
    ole.createError = GetParam().createError;
    ole.verbError = GetParam().verbError;
    window().List1(1).SetListIndex(0);
    window().List1_DblClick(1);
    EXPECT_EQ(messages.texts, GetParam().messages);
    // The shortcut is written before the opener is asked, so it is there whichever step fails.
    EXPECT_EQ(ReadBytes(shortcut()), shortcutFor("https://one.example/"));
    EXPECT_EQ(titles().size(), 4);
    // The verb is tried only after a successful create: one call when createError is 0, otherwise
    // none.
    EXPECT_EQ(ole.verbs, GetParam().createError == 0 ? 1 : 0);
}

// The first text is the beginning of the second, so the test compares whole strings; a search for
// the shorter one would accept both.
const QString kNoApp = QStringLiteral("Unable To Find Associated Application");
const QString kCheck = QStringLiteral("Unable To Find Associated Application - Check Settings");
const QString kNoAddress = QStringLiteral("The link has no address that can be opened.");

// Codes 31031 and 53 give the same message from either step. Codes 75 and 31004 stand for the
// rest, which pass without a word.
INSTANTIATE_TEST_SUITE_P(Cases, OpenErrors,
                         ::testing::Values(ErrorCase{"none", 0, 0, {}},
                                           ErrorCase{"no_application", 0, 31031, {kNoApp}},
                                           ErrorCase{"create_no_application", 31031, 0, {kNoApp}},
                                           ErrorCase{"file_not_found", 53, 0, {kCheck}},
                                           ErrorCase{"verb_file_not_found", 0, 53, {kCheck}},
                                           ErrorCase{"other_create_error", 75, 0, {}},
                                           ErrorCase{"other_verb_error", 0, 31004, {}},
                                           ErrorCase{"no_address", 0, 380, {kNoAddress}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Relative links open beside the document, as a browser would open them; the opener is
// never handed an option, and a link without an address says so.
TEST_F(Links, RelativeLinksAreResolvedAgainstTheDocument)
{
    // The blank in the folder name shows that the document's own path is encoded too: "my docs"
    // becomes "my%20docs".
    const QString folder = box.path(QStringLiteral("my docs"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/links.html");
    // Three relative links: one that a program could read as an option, one with a blank, and one
    // that is empty.
    WriteBytes(path,
               "<a href=\"--help\">H</a><a href=\"sub/page two.htm\">P</a><a href=\"\">E</a>");
    dialog.choose(path);
    Trigger(window(), "mnu_open");
    ASSERT_EQ(titles().size(), 3);
    for (int i = 0; i < 3; ++i) {
        window().List1(1).SetListIndex(i);
        window().List1_DblClick(1);
    }
    // The slash is exempt from encoding, otherwise the separators of the path would turn into
    // "%2F".
    const QByteArray base = "file://" + QUrl::toPercentEncoding(folder, "/");
    ASSERT_EQ(ole.contents.size(), 3u);
    // With the file address in front, "--help" can no longer be taken for an option.
    EXPECT_EQ(ole.contents[0], shortcutFor(base + "/--help"));
    EXPECT_EQ(ole.contents[1], shortcutFor(base + "/sub/page%20two.htm"));
    // An empty address stays empty and is not resolved to the folder or the document, so the
    // opener can tell that there is none.
    EXPECT_EQ(ole.contents[2], shortcutFor(""));
}

TEST_F(Links, TwoOpensLeaveTheSecondUrl)
{
    window().List1(1).SetListIndex(0);
    window().List1_DblClick(1);
    window().List1(1).SetListIndex(2);
    window().List1_DblClick(1);
    // The file is replaced, not added to: after two opens it holds one section with the second
    // address.
    EXPECT_EQ(ReadBytes(shortcut()), shortcutFor("https://three.example/"));
}

TEST_F(Links, UnwritableProgramDirectoryUsesThePerUserCacheFolder)
{
    // Files cannot be created in /proc, not even by root, so the test holds for whoever runs it.
    InitSettingsPath(QStringLiteral("/proc"));
    window().List1(1).SetListIndex(0);
    window().List1_DblClick(1);
    const QString perUser = box.path(QStringLiteral("usercache/corvana/temper.url"));
    ASSERT_EQ(ole.files.size(), 1u);
    // The opener has to be given the path that was really written, not the usual one beside the
    // program.
    EXPECT_EQ(ole.files.front(), perUser);
    EXPECT_EQ(ReadBytes(perUser), shortcutFor("https://one.example/"));
    EXPECT_TRUE(messages.texts.empty());
}

TEST_F(Links, ShortcutThatCannotBeWrittenIsReportedAndTheProgramGoesOn)
{
    InitSettingsPath(QStringLiteral("/proc"));
    // Now the fallback cannot be created either, so no place is left for the shortcut.
    qputenv("XDG_CACHE_HOME", "/proc/no-such-place");
    window().List1(1).SetListIndex(0);
    window().List1_DblClick(1);
    // Without a file there is nothing to hand over, so the opener must not be called; the message
    // names the file instead.
    EXPECT_TRUE(ole.files.empty());
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_TRUE(messages.texts.front().contains(QStringLiteral("temper.url")));
    EXPECT_EQ(titles().size(), 4);
}

TEST_F(Links, NonAsciiUrlIsWrittenInTheDocumentsEncoding)
{
    // The same address twice, with ß as C3 9F in UTF-8 and as the single byte DF. The literals are
    // split before "e" because it is a hex digit and would otherwise join the escape.
    for (const QByteArray& doc : {QByteArray("<a href=\"https://de.example/Stra\xC3\x9F"
                                             "e\">S</a>"),
                                  QByteArray("<a href=\"https://de.example/Stra\xDF"
                                             "e\">S</a>")}) {
        const QString path = box.path(QStringLiteral("doc.htm"));
        WriteBytes(path, doc);
        dialog.choose(path);
        Trigger(window(), "mnu_open");
        window().List1(1).SetListIndex(0);
        window().List1_DblClick(1);
        // The text before the address, up to and including the quote, is 9 bytes long, so this
        // cuts out the address as raw bytes. The shortcut must hold these bytes without
        // conversion.
        const QByteArray url = doc.mid(9, doc.indexOf("\">") - 9);
        EXPECT_EQ(ReadBytes(shortcut()), shortcutFor(url.constData()));
    }
}

// The context menu pops up modally; this closes it as soon as it shows.
struct MenuWatch : QObject
{
    QMenu* menu;
    int shown = 0;
    QPoint at;
    // Qt drops the filter by itself when this object is destroyed, so the menu may outlive the
    // watcher.
    explicit MenuWatch(QMenu* m) : menu(m) { m->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Show) {
            ++shown;
            at = menu->pos();
            // Queued, so that the close runs from the event loop after the menu has finished
            // showing, and not in the middle of its show event.
            QMetaObject::invokeMethod(menu, &QMenu::close, Qt::QueuedConnection);
        }
        // The event is passed on; the watcher looks but does not take it from the menu.
        return false;
    }
};

TEST_F(Links, OnlyTheRightButtonOpensTheContextMenuAndItKeepsTheSelection)
{
    // Has to be in place before the right press, which does not return while the menu is open.
    MenuWatch watch(window().Popup().SubMenu(0));
    window().List1(1).SetListIndex(1);
    QWidget* viewport = window().List1(1).viewport();
    QTest::mousePress(viewport, Qt::MiddleButton, {}, itemCenter(3));
    EXPECT_EQ(watch.shown, 0);
    // The menu is expected at the cursor, and a simulated press does not move it there.
    QCursor::setPos(viewport->mapToGlobal(itemCenter(3)));
    QTest::mousePress(viewport, Qt::RightButton, {}, itemCenter(3));
    EXPECT_EQ(watch.shown, 1);
    EXPECT_EQ(watch.at, QCursor::pos());
    EXPECT_EQ(window().List1(1).ListIndex(), 1); // the entry under the cursor is not selected
    QTest::mousePress(viewport, Qt::LeftButton, {}, itemCenter(3));
    // The left press selects row 3 but must not open the menu a second time.
    EXPECT_EQ(watch.shown, 1);
    EXPECT_EQ(window().List1(1).ListIndex(), 3);
    // Popup is just the owner of the menu; its own window must not come up with it.
    EXPECT_FALSE(window().Popup().isVisible());
}

// The row to select, with -1 for none, and the two lists as they have to be after the removal.
struct RemoveCase
{
    const char* name;
    int select;
    QStringList titles;
    QStringList urls;
};

class RemoveLink : public Links, public ::testing::WithParamInterface<RemoveCase>
{
};

TEST_P(RemoveLink, RemovesTheSameEntryFromBothLists)
{
    window().List1(1).SetListIndex(GetParam().select);
    Trigger(window().Popup(), "mnuRemoveLink");
    EXPECT_EQ(titles(), GetParam().titles);
    EXPECT_EQ(urls(), GetParam().urls);
    // Removing clears the selection, so the second trigger below meets an empty one and must not
    // take the entry that moved up.
    EXPECT_EQ(window().List1(1).ListIndex(), -1);
    Trigger(window().Popup(), "mnuRemoveLink"); // nothing selected now
    EXPECT_EQ(titles(), GetParam().titles);
    EXPECT_EQ(urls(), GetParam().urls);
    EXPECT_TRUE(messages.texts.empty());
}

// Takes the literals as UTF-8 and keeps the expected lists below short.
QStringList L(std::initializer_list<const char*> items)
{
    QStringList out;
    for (const char* i : items)
        out.append(QString::fromUtf8(i));
    return out;
}

// Covers both ends and the middle, where an index off by one would show, and no selection, which
// has to leave all four entries.
INSTANTIATE_TEST_SUITE_P(
    Cases, RemoveLink,
    ::testing::Values(RemoveCase{"first", 0, L({"Two", "Three", "Four"}),
                                 L({"https://two.example/a b?c=", "https://three.example/",
                                    "https://four.example/"})},
                      RemoveCase{"middle", 2, L({"One", "Two", "Four"}),
                                 L({"https://one.example/",
                                    "https://two.example/a b?c=", "https://four.example/"})},
                      RemoveCase{"last", 3, L({"One", "Two", "Three"}),
                                 L({"https://one.example/",
                                    "https://two.example/a b?c=", "https://three.example/"})},
                      RemoveCase{"nothing_selected", -1, L({"One", "Two", "Three", "Four"}),
                                 L({"https://one.example/", "https://two.example/a b?c=",
                                    "https://three.example/", "https://four.example/"})}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Links, RemovingEveryEntryLeavesBothListsEmpty)
{
    // Row 0 is removed four times, as the others move up. It is selected anew on each turn because
    // a removal leaves nothing selected.
    for (int i = 0; i < 4; ++i) {
        window().List1(1).SetListIndex(0);
        window().Popup().mnuRemoveLink_Click();
    }
    EXPECT_TRUE(titles().isEmpty());
    EXPECT_TRUE(urls().isEmpty());
    // With both lists empty a double click has no row to work on and must pass without calling the
    // opener.
    window().List1_DblClick(1);
    EXPECT_TRUE(ole.files.empty());
}

TEST_F(Links, RemoveThenConnectOpensWhatIsNowSelected)
{
    window().List1(1).SetListIndex(0);
    window().Popup().mnuRemoveLink_Click();
    window().List1(1).SetListIndex(0);
    window().Popup().mnuConnectLink_Click();
    ASSERT_EQ(ole.contents.size(), 1u);
    // After "One" is gone row 0 is "Two". Its address is opened only if the URL list lost the same
    // row.
    EXPECT_EQ(ole.contents.front(), shortcutFor("https://two.example/a b?c="));
}

// The window with the real opener, which hands the address to a recorder.
class RealOpener : public WindowTest
{
protected:
    VEXILfrm& openerWindow()
    {
        // Made when first asked for, so a test can still prepare the fakes before the window
        // exists.
        if (!m_window)
            m_window =
                std::make_unique<VEXILfrm>(Services{dialog, messages, m_ole, help, settings});
        return *m_window;
    }
    void openFirst(const QByteArray& bytes)
    {
        const QString name = box.path(QStringLiteral("doc.htm"));
        WriteBytes(name, bytes);
        dialog.choose(name);
        openerWindow().Show();
        Trigger(openerWindow(), "mnu_open");
        // Checks that the parser found the one link before row 0 is selected; without it an empty
        // list would look like a failure of the opener.
        ASSERT_EQ(openerWindow().List1(1).ListCount(), 1);
        openerWindow().List1(1).SetListIndex(0);
        openerWindow().List1_DblClick(1);
    }
    std::vector<QString> opened;

private:
    // Receives the final address after all conversion and reports success, so no browser is
    // started.
    ShortcutOpener m_ole{[this](const QString& url) {
        opened.push_back(url);
        return true;
    }};
    // Stands below m_ole so that the window is destroyed before the opener it works with.
    std::unique_ptr<VEXILfrm> m_window;
};

TEST_F(RealOpener, AddressIsReadInTheDocumentsEncoding)
{
    // Here, unlike with the shortcut file, the raw bytes are not enough: E9 and 80 are read as
    // windows-1252 and sent on as percent-encoded UTF-8.
    openFirst("<meta charset=\"windows-1252\"><a href=\"http://a.example/caf\xE9/\x80\">x</a>");
    EXPECT_EQ(opened, std::vector<QString>{QStringLiteral("http://a.example/caf%C3%A9/%E2%82%AC")});
    EXPECT_EQ(messages.texts, std::vector<QString>{});
}

TEST_F(RealOpener, AddressTooLongForTheSystemSaysSo)
{
    openFirst("<a href=\"https://a.example/" + QByteArray(200 * 1024, 'x') + "\">x</a>");
    // The recorder stays empty, which shows that the length is tested before the address is handed
    // on.
    EXPECT_EQ(opened, std::vector<QString>{});
    EXPECT_EQ(messages.texts, std::vector<QString>{QStringLiteral(
                                  "The link's address is too long to be passed to the browser.")});
}

} // namespace
