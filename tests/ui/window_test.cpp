/*
 * Checks the main window from the outside: its starting state, the layout of its controls, its
 * menus, the always-on-top switch, help and closing. Most tests call start() for a shown window
 * and then drive it with menu triggers, key presses and resizes, while the fakes record which
 * dialogs and help topics were asked for. Tests that need a window without a native handle, or one
 * not yet activated, take window() and show it themselves. Resizes and state changes are followed
 * by processEvents(), since the layout settles through posted events. The progress display is
 * tested apart, on plain widgets.
 */
#include "fakes.h"
#include "ui/topmost.h"
#include "ui/vexilpopup.h"
#include "ui/windowprogress.h"
#include "widgets/progressbar.h"
#include "widgets/twips.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>

using namespace corvana;
using namespace corvana::test;

namespace {

// A missing action is recorded by name and null is still returned, because ASSERT macros cannot be
// used in a function that returns a value.
QAction* Action(QObject& window, const char* name)
{
    auto* a = window.findChild<QAction*>(QLatin1String(name));
    EXPECT_NE(a, nullptr) << name;
    return a;
}

using MainWindow = WindowTest;

TEST_F(MainWindow, StartsEmptyWithItsCaptionAndControls)
{
    VEXILfrm& w = start();
    EXPECT_EQ(ShownTitle(w), QStringLiteral("Corvana-"));
    EXPECT_EQ(w.findChild<QLabel*>(QStringLiteral("Label2"))->text(), QStringLiteral("Status:"));
    EXPECT_TRUE(w.Label1().text().isEmpty());
    EXPECT_EQ(w.ProgressBar1().Min(), 0);
    EXPECT_EQ(w.ProgressBar1().Max(), 100);
    EXPECT_EQ(w.ProgressBar1().Value(), 0);
    EXPECT_EQ(w.List1(0).ListCount(), 0);
    EXPECT_EQ(w.List1(1).ListCount(), 0);
    // -1 means that no row is selected, as in an empty list.
    EXPECT_EQ(w.List1(1).ListIndex(), -1);
    EXPECT_EQ(w.Text1().size(), 0);
    EXPECT_TRUE(w.List1(1).isVisible());
    EXPECT_FALSE(w.List1(0).isVisible()); // the URL list is never shown
    // Object names carry the control's index, so each list can be found by name and is the same
    // object the accessor returns.
    EXPECT_EQ(w.findChild<ListBox*>(QStringLiteral("List1(0)")), &w.List1(0));
    EXPECT_EQ(w.findChild<ListBox*>(QStringLiteral("List1(1)")), &w.List1(1));
    EXPECT_EQ(w.List1(1).Index(), 1);
    // The title list can be reached with Tab, while the progress bar takes no focus.
    EXPECT_EQ(w.List1(1).focusPolicy() & Qt::TabFocus, Qt::TabFocus);
    EXPECT_EQ(w.ProgressBar1().focusPolicy(), Qt::NoFocus);
    EXPECT_FALSE(w.windowState() & (Qt::WindowMinimized | Qt::WindowMaximized));
    // Both sizes must be in the icon itself, or one would be scaled from the other.
    const QList<QSize> sizes = w.windowIcon().availableSizes();
    EXPECT_TRUE(sizes.contains(QSize(16, 16)));
    EXPECT_TRUE(sizes.contains(QSize(32, 32)));
}

TEST_F(MainWindow, ControlsSitWhereTheDesignPutsThem)
{
    VEXILfrm& w = start();
    struct Placed
    {
        QWidget* widget;
        QRect twips;
    };
    // Left, top, width and height in twips, 1440 to the inch. At 96 dpi 15 twips make a pixel, so
    // 240, 0, 735, 255 comes to 16, 0, 49, 17.
    const Placed placed[] = {
        {w.findChild<QLabel*>(QStringLiteral("Label2")), {240, 0, 735, 255}},
        {&w.ProgressBar1(), {120, 240, 2655, 255}},
        {&w.List1(0), {7440, 1080, 2535, 840}},
    };
    for (const Placed& p : placed) {
        EXPECT_EQ(p.widget->geometry(),
                  TwipsRect(&w, p.twips.x(), p.twips.y(), p.twips.width(), p.twips.height()))
            << p.widget->objectName().toStdString();
    }
    // Only the corner is fixed for this label, as its size follows its text. For the window it is
    // the size, 303 by 367 pixels at 96 dpi.
    EXPECT_EQ(w.Label1().pos(), TwipsRect(&w, 1320, 0, 975, 255).topLeft());
    EXPECT_EQ(w.size(), TwipsRect(&w, 1170, 2775, 4545, 5505).size());
}

TEST_F(MainWindow, MenusHaveTheirCaptionsAndOrder)
{
    VEXILfrm& w = start();
    const QList<QAction*> top = w.menuBar()->actions();
    ASSERT_EQ(top.size(), 5); // Edit, between File and Links, and Help have their own tests
    struct MenuSpec
    {
        const char* name;
        const char* caption;
        // Object name and caption of each item from top to bottom. The empty name stands for the
        // submenu entry, whose action has none.
        std::vector<std::pair<const char*, const char*>> items;
    };
    const MenuSpec menus[] = {
        {"mnu_file1",
         "&File",
         {{"mnu_open", "&Open"}, {"", "Open &Browser Bookmarks"}, {"mnuExit", "E&xit"}}},
        {"mnlinks",
         "&Links",
         {{"mnu_connect", "&Connect"},
          {"mnu_downSelLinks", "&Download Selected Links"},
          {"mnuSaveSelectedLinks", "&Save Links"},
          {"mnuSaveBookmarks", "Save as &Bookmark File..."},
          {"mnuExport", "E&xport"},
          {"mnuCheckLinks", "Chec&k Links"},
          {"mnuCheckAllAgain", "Check &All Links Again"},
          {"mnuCheckUnreachableAgain", "Check U&nreachable Links Again"},
          {"mnuUpdateMoved", "&Update Moved Links"},
          {"mnuWriteBack", "&Write Back to Browser"}}},
        {"mnuWindow",
         "&Window",
         {{"mnuAlwaysontop", "&Always On Top"}, {"mnuFolders", "&Folders"}}},
    };
    for (int i = 0; i < 3; ++i) {
        // Maps the three specs to menu positions 0, 2 and 3, which steps over Edit at 1 and leaves
        // out Help at 4.
        QMenu* menu = top[i == 0 ? 0 : i + 1]->menu();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->objectName(), QLatin1String(menus[i].name));
        EXPECT_EQ(menu->title(), QLatin1String(menus[i].caption));
        const QList<QAction*> items = menu->actions();
        // Separators would count as actions too, so equal sizes also mean that there are none. The
        // loop below indexes both lists and relies on this.
        ASSERT_EQ(items.size(), static_cast<qsizetype>(menus[i].items.size()));
        for (std::size_t k = 0; k < menus[i].items.size(); ++k) {
            EXPECT_EQ(items[k]->objectName(), QLatin1String(menus[i].items[k].first));
            EXPECT_EQ(items[k]->text(), QLatin1String(menus[i].items[k].second));
            // Qt reports a hidden action as disabled as well; Write Back waits for a
            // document from a browser, Check Unreachable Links Again and Update Moved Links for
            // a check's results.
            EXPECT_EQ(items[k]->isEnabled(),
                      items[k]->isVisible() && items[k]->objectName() != "mnuWriteBack" &&
                          items[k]->objectName() != "mnuCheckUnreachableAgain" &&
                          items[k]->objectName() != "mnuUpdateMoved");
            // Ctrl+S for the bookmark file is the one key of these menus.
            EXPECT_EQ(items[k]->shortcut().isEmpty(),
                      items[k]->objectName() != QLatin1String("mnuSaveBookmarks"));
        }
    }
    // The one hidden item of these menus, and so the one the loop expects disabled for being
    // invisible.
    EXPECT_FALSE(Action(w, "mnu_downSelLinks")->isVisible());
    EXPECT_TRUE(Action(w, "mnuAlwaysontop")->isCheckable());
    EXPECT_FALSE(Action(w, "mnuAlwaysontop")->isChecked());
}

TEST_F(MainWindow, PopupFormOwnsTheContextMenuAndIsNeverShown)
{
    VEXILfrm& w = start();
    VexilPOPUP& popup = w.Popup();
    EXPECT_EQ(popup.windowTitle(), QStringLiteral("popup"));
    EXPECT_EQ(popup.geometry().size(), TwipsRect(&popup, 2445, 3810, 6690, 2835).size());
    // The context menu is a submenu of this hidden form, which the window hands out by reference.
    QMenu* menu = popup.SubMenu(0);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->objectName(), QStringLiteral("mnuPopup"));
    EXPECT_EQ(menu->title(), QStringLiteral("Popup"));
    const QList<QAction*> items = menu->actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->objectName(), QStringLiteral("mnuRemoveLink"));
    EXPECT_EQ(items[0]->text(), QStringLiteral("Remove Link"));
    EXPECT_EQ(items[1]->objectName(), QStringLiteral("mnuConnectLink"));
    EXPECT_EQ(items[1]->text(), QStringLiteral("Connect Link"));
    EXPECT_FALSE(popup.isVisible());
    // Without this attribute cleared, Qt would count the form among the windows that keep the
    // program running.
    EXPECT_FALSE(popup.testAttribute(Qt::WA_QuitOnClose));
    EXPECT_EQ(&w.Popup(), &popup); // created once
}

TEST_F(MainWindow, TitleListFillsTheClientAreaBelowTheStatusBand)
{
    VEXILfrm& w = start();
    QWidget* client = w.centralWidget();
    // The list starts 20 twips from the left and 600 from the top, the second being 40 pixels at
    // 96 dpi.
    const int left = TwipsToPixels(20, w.logicalDpiX());
    const int top = TwipsToPixels(600, w.logicalDpiY());
    // The sizes go both above and below the designed one, so the list has to shrink as well as
    // grow.
    for (const QSize size : {QSize(300, 360), QSize(640, 480), QSize(1200, 900), QSize(180, 140)}) {
        w.resize(size);
        QCoreApplication::processEvents();
        const QRect list = w.List1(1).geometry();
        EXPECT_EQ(list.left(), left);
        EXPECT_EQ(list.top(), top);
        // QRect::right() is left + width - 1, so the last column of a 300 pixel client is 299. The
        // list reaches the edge with no margin.
        EXPECT_EQ(list.right(), client->width() - 1) << size.width();
        EXPECT_EQ(list.bottom(), client->height() - 1) << size.height();
    }
}

TEST_F(MainWindow, ClientAreaLowerThanTheStatusBandLeavesTheListWhereItWas)
{
    VEXILfrm& w = start();
    w.resize(400, 400);
    QCoreApplication::processEvents();
    const QRect before = w.List1(1).geometry();
    const int band = TwipsToPixels(600, w.logicalDpiY());
    // Leaves the client area about half a band: at 96 dpi some 20 pixels, where a list starting at
    // 40 would get a negative height.
    w.resize(400, w.menuBar()->sizeHint().height() + band / 2);
    QCoreApplication::processEvents();
    // Makes sure the window really became that low; otherwise the comparison below would prove
    // nothing.
    ASSERT_LT(w.centralWidget()->height(), band);
    EXPECT_EQ(w.List1(1).geometry(), before);
}

TEST_F(MainWindow, AlwaysOnTopTogglesWithItsCheckMark)
{
    VEXILfrm& w = start();
    QAction* onTop = Action(w, "mnuAlwaysontop");
    // Changing window flags through Qt can hide or move a window, so the place is compared after
    // switching on and off again.
    const QPoint where = w.pos();
    Trigger(w, "mnuAlwaysontop");
    EXPECT_TRUE(onTop->isChecked());
    EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(w.isVisible()); // never hidden to change it
    Trigger(w, "mnuAlwaysontop");
    EXPECT_FALSE(onTop->isChecked());
    EXPECT_FALSE(w.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.pos(), where);
}

TEST_F(MainWindow, SetTopMostReportsWhetherTheWindowTookIt)
{
    VEXILfrm& w = window(); // never shown: there is no native window yet
    // The outcome comes back as text. Without a native window the request fails; once shown,
    // setting and clearing both succeed.
    EXPECT_EQ(SetTopMost(w, true), QStringLiteral("False - Check parameters passed"));
    w.Show();
    EXPECT_EQ(SetTopMost(w, true), QStringLiteral("1-SUCCESS"));
    EXPECT_EQ(SetTopMost(w, false), QStringLiteral("1-SUCCESS"));
}

TEST_F(MainWindow, TheCheckMarkChangesEvenWhenTheWindowRefuses)
{
    VEXILfrm& w = window();
    // Called directly and not through the action, so the handler itself has to flip the mark. The
    // window was not shown, so the request behind it fails.
    w.mnuAlwaysontop_Click();
    EXPECT_TRUE(Action(w, "mnuAlwaysontop")->isChecked());
}

TEST_F(MainWindow, MaximizedWindowKeepsItsRestoredRectangle)
{
    VEXILfrm& w = start();
    // Recorded before maximizing. Switching the flag in between must neither end the maximized
    // state nor replace the size that showNormal() returns to.
    const QRect normal = w.normalGeometry();
    w.showMaximized();
    QCoreApplication::processEvents();
    Trigger(w, "mnuAlwaysontop");
    EXPECT_TRUE(w.windowState() & Qt::WindowMaximized);
    w.showNormal();
    QCoreApplication::processEvents();
    EXPECT_EQ(w.geometry().size(), normal.size());
}

TEST_F(MainWindow, ActivateAppliesTheCheckMarkOnlyTheFirstTime)
{
    VEXILfrm& w = window();
    // setChecked() does not trigger the action, so the mark changes while the window's flags stay
    // as they are. The flag seen below therefore comes from the activation.
    Action(w, "mnuAlwaysontop")->setChecked(true); // as if set before the first activation
    w.Show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);

    // Another window has to take the activation first, or activating w again would not be a second
    // activation.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    Action(w, "mnuAlwaysontop")->setChecked(false);
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint); // not applied again
}

TEST_F(MainWindow, ExitClosesTheWindowAndEndsTheProgram)
{
    VEXILfrm& w = start();
    w.Popup(); // the hidden form must not keep the program running
    Trigger(w, "mnuExit");
    EXPECT_FALSE(w.isVisible());
    // Goes over every top-level widget, the hidden form included, since one visible window would
    // keep the program alive.
    for (QWidget* top : QApplication::topLevelWidgets())
        EXPECT_FALSE(top->isVisible()) << top->objectName().toStdString();
}

TEST_F(MainWindow, F1OnTheTitleListOrAMenuShowsHelpTopic5)
{
    VEXILfrm& w = start();
    QTest::keyClick(&w.List1(1), Qt::Key_F1);
    EXPECT_EQ(help.topics, std::vector<int>{5});

    QMenu* file = w.findChild<QMenu*>(QStringLiteral("mnu_file1"));
    // An open menu receives the keys itself, so F1 is tried there separately. It has to add a
    // second request for the topic and close the menu.
    file->popup(w.mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(file));
    file->setActiveAction(Action(w, "mnu_open"));
    QTest::keyClick(file, Qt::Key_F1);
    EXPECT_EQ(help.topics, (std::vector<int>{5, 5}));
    EXPECT_FALSE(file->isVisible());
    EXPECT_TRUE(dialog.shown.empty()); // F1 did not run the highlighted command
}

TEST_F(MainWindow, HelpDocumentHasTopic5)
{
    QFile doc(QStringLiteral(":/help/corvana.html"));
    ASSERT_TRUE(doc.open(QIODevice::ReadOnly));
    const QByteArray html = doc.readAll();
    // The anchor carries the number that F1 asks for in the test above, so the two have to change
    // together.
    EXPECT_TRUE(html.contains("name=\"topic5\""));
    for (const char* command : {"File, Open", "Links, Connect", "Save Links", "Always On Top",
                                "Remove Link", "Connect Link"})
        EXPECT_TRUE(html.contains(command)) << command;
}

TEST_F(MainWindow, TitleListTakesMoreThan32767Entries)
{
    VEXILfrm& w = start();
    QStringList many;
    // 40,000 entries put the last index, 39999, beyond a signed 16-bit integer, whose limit is
    // 32767. Count, index and text must all survive that.
    for (int i = 0; i < 40000; ++i)
        many.append(QString::number(i));
    w.List1(1).SetItems(many);
    w.List1(1).SetListIndex(39999);
    EXPECT_EQ(w.List1(1).ListCount(), 40000);
    EXPECT_EQ(w.List1(1).ListIndex(), 39999);
    EXPECT_EQ(w.List1(1).Text(), QStringLiteral("39999"));
}

// The progress display paints when the window asks it to, at most once a frame, and the
// label it paints is wide enough for its text.
TEST(ProgressDisplay, PaintsOnRefreshWithTheLabelFittedToItsText)
{
    QWidget client;
    client.resize(400, 60);
    // The client is the parent of both widgets and deletes them, so the test does not.
    auto* bar = new ProgressBar(&client);
    bar->setGeometry(0, 30, 300, 20);
    auto* label = new QLabel(&client);
    label->setGeometry(0, 0, 20, 20);
    client.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&client));
    // Lets the first paints finish before the counter is installed, so that it starts from zero.
    QCoreApplication::processEvents();
    PaintCounter counter;
    bar->installEventFilter(&counter);

    WindowProgress progress(client, *bar, *label);
    progress.begin();
    // Fifty values without a return to the event loop: each is accepted and stored, but painting
    // waits for refresh().
    for (int v = 1; v <= 50; ++v)
        ASSERT_TRUE(progress.setValue(static_cast<float>(v)));
    EXPECT_EQ(counter.paints, 0); // a value alone is not painted at once
    EXPECT_GT(bar->value(), 0);
    // The label is 20 pixels wide to begin with, so it has to grow before this refresh paints it.
    progress.setLabel(QStringLiteral("iiii"));
    progress.refresh();
    EXPECT_EQ(counter.paints, 1);
    EXPECT_GE(label->width(), label->sizeHint().width());
    // As long as the last text, but wider: fitted by the time it is painted.
    progress.setLabel(QStringLiteral("WWWW"));
    progress.setValue(60);
    // Painted by the next refresh a frame later.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Taken inside the loop, so a paint from the event loop between two tries does not
            // count: the refresh itself has to cause it. Refreshes that come too early paint
            // nothing and are tried again.
            const int before = counter.paints;
            progress.refresh();
            return counter.paints > before;
        },
        60000));
    EXPECT_GE(label->width(), label->sizeHint().width());
    // Shows that the text really needs more than the starting 20 pixels; otherwise the width
    // checks would pass without any fitting.
    EXPECT_GT(label->sizeHint().width(), 20);
}

} // namespace
