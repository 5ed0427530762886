// A window that is comfortable for hours: grouped counts, a status bar that is
// never cut, the Help menu, save dialogs that start where the work is, the window's place
// remembered, and a document named at start-up opened alone.
#include "app/commandline.h"
#include "fakes.h"
#include "platform/about.h"
#include "widgets/findbar.h"
#include "widgets/statusline.h"
#include "widgets/windowmemory.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>

using namespace corvana;
using namespace corvana::test;

namespace {

// n entries: URL "https://e<i>.example/", title "T<i>", or "hit<i>" for the first hits.
QByteArray Document(int n, int hits = 0)
{
    QByteArray doc;
    // An entry takes 37 bytes with a one-digit number and two more for each further digit. The 40
    // is an estimate that saves reallocations; longer entries still fit because the array grows.
    doc.reserve(n * 40);
    for (int i = 0; i < n; ++i) {
        const QByteArray number = QByteArray::number(i);
        // Each number gives a new address, so a document from here holds no duplicates.
        // Document(100000, 8441) titles its entries hit0 to hit8440 and then T8441 to T99999.
        doc += "<a href=\"https://e" + number + ".example/\">" + (i < hits ? "hit" : "T") + number +
               "</a>\n";
    }
    return doc;
}

class Comfort : public WindowTest
{
protected:
    // Puts the document on disk and opens it through the menu, with the dialog's answer set before
    // the command runs. An ASSERT here leaves only this helper, so the calling test goes on after
    // a failure.
    void openAs(const QString& path, const QByteArray& doc)
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        WriteBytes(path, doc);
        dialog.choose(path);
        Trigger(window(), "mnu_open");
        ASSERT_TRUE(messages.texts.empty()) << messages.texts.front().toStdString();
    }
    // Gives null for a name that no action has; callers use the result unchecked.
    QAction* action(const char* name) { return window().findChild<QAction*>(QLatin1String(name)); }
};

TEST_F(Comfort, CountsInMessagesAndMenusUseTheLocalesGrouping)
{
    start();
    // 1,800 entries, then 1,200 copies of the first ones.
    QByteArray doc = Document(1800);
    // These repeat the addresses e0 to e1199 with the same titles, which makes 3,000 entries with
    // 1,800 different addresses.
    for (int i = 0; i < 1200; ++i)
        doc += "<a href=\"https://e" + QByteArray::number(i) + ".example/\">T" +
               QByteArray::number(i) + "</a>\n";
    openAs(box.path(QStringLiteral("doc.htm")), doc);
    EXPECT_EQ(window().LinkCount().text(), QStringLiteral("3,000 links"));

    messages.duplicateReplies.push_back({{}, DuplicateAnswer::Remove});
    action("mnuRemoveDuplicates")->trigger();
    ASSERT_FALSE(messages.duplicateTexts.empty());
    // Each of the 1,200 repeated addresses occurs twice and one of the two counts as a copy, which
    // is why both numbers are equal.
    EXPECT_EQ(messages.duplicateTexts.back(),
              QStringLiteral("Removes 1,200 copies of 1,200 addresses"));
    EXPECT_EQ(window().statusBar()->currentMessage(),
              QStringLiteral("Removed 1,200 duplicate links."));
    EXPECT_EQ(action("mnuUndo")->text(), QStringLiteral("&Undo Remove Duplicate Links"));

    ListBox& list = window().List1(1);
    // 3,000 less the 1,200 copies leaves 1,800 selected rows, the count that the undo label then
    // has to group.
    list.selectAll();
    QTest::keyClick(&list, Qt::Key_Delete);
    EXPECT_EQ(action("mnuUndo")->text(), QStringLiteral("&Undo Remove 1,800 Links"));
    action("mnuUndo")->trigger();
    EXPECT_EQ(action("mnuRedo")->text(), QStringLiteral("&Redo Remove 1,800 Links"));
}

TEST_F(Comfort, StatusBarFitsTheDesignedWindowAndExplainsInItsTooltip)
{
    start();
    const QSize designed = window().size();
    openAs(box.path(QStringLiteral("doc.htm")), Document(100000, 8441));
    action("mnuFind")->trigger();
    QTest::keyClicks(&window().FindField(), QStringLiteral("hit"));
    ASSERT_EQ(window().Links().shownCount(), 8441);
    // A layout change caused by the new text is handled in the event loop. Without this turn the
    // window might still have its old size and the next check would prove nothing.
    QCoreApplication::processEvents();
    ASSERT_EQ(window().size(), designed); // the status bar did not push the window wider

    StatusLine& count = window().LinkCount();
    EXPECT_EQ(count.text(), QStringLiteral("8,441 of 100,000 shown"));
    // The label must be at least as wide as its text, and its right edge must lie within the bar;
    // either check alone would let a cut text pass.
    EXPECT_GE(count.width(), count.fontMetrics().horizontalAdvance(count.text()));
    EXPECT_LE(count.geometry().right(), window().statusBar()->width());
    EXPECT_TRUE(count.isVisibleTo(&window()));
    // The filter narrows what is shown but not what is saved, and the tooltip has to say so.
    EXPECT_TRUE(count.toolTip().contains(QStringLiteral("Save Links saves all 100,000.")))
        << count.toolTip().toStdString();

    QTest::keyClick(&window().FindField(), Qt::Key_Escape);
    EXPECT_EQ(count.text(), QStringLiteral("100,000 links"));
}

TEST_F(Comfort, StatusLineShowsTheLongestFormThatFits)
{
    StatusLine line;
    // Ordered from longest to shortest; the widget is expected to take the first one that fits.
    const QStringList forms = {QStringLiteral("4,180 OK \u00b7 512 dead \u00b7 96 moved"),
                               QStringLiteral("512 dead \u00b7 96 moved"),
                               QStringLiteral("512 dead")};
    line.setForms(forms, QStringLiteral("the whole story"));
    line.show(); // a hidden widget learns of its new size only when shown
    const QFontMetrics metrics = line.fontMetrics();
    // The shortest form sets the minimum, so a layout may squeeze the line down to it, while the
    // preferred width has room for the fullest form.
    EXPECT_EQ(line.minimumSizeHint().width(), metrics.horizontalAdvance(forms[2]));
    EXPECT_EQ(line.sizeHint().width(), metrics.horizontalAdvance(forms[0]));
    EXPECT_EQ(line.toolTip(), QStringLiteral("the whole story"));
    for (int i = 0; i < forms.size(); ++i) {
        line.resize(metrics.horizontalAdvance(forms[i]), 20);
        EXPECT_EQ(line.text(), forms[i]) << i;
        // One pixel less drops to the next form. The last has no successor, so for i = 2 the index
        // min(3, 2) stays at 2 and the shortest text remains although it no longer fits.
        line.resize(metrics.horizontalAdvance(forms[i]) - 1, 20);
        EXPECT_EQ(line.text(), forms[std::min<int>(i + 1, forms.size() - 1)]) << i;
    }
    // Without a tooltip of its own the line falls back to its form's text, and the earlier tooltip
    // does not linger.
    line.setForms({QStringLiteral("one")});
    EXPECT_EQ(line.toolTip(), QStringLiteral("one"));
}

TEST_F(Comfort, HelpMenuOpensTheHelpAndTellsAboutCorvana)
{
    VEXILfrm& w = start();
    const QList<QAction*> top = w.menuBar()->actions();
    ASSERT_FALSE(top.isEmpty());
    QMenu* menu = top.back()->menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title(), QStringLiteral("&Help"));
    const QList<QAction*> items = menu->actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->text(), QStringLiteral("&Contents"));
    EXPECT_EQ(items[0]->shortcut(), QKeySequence(Qt::Key_F1));
    EXPECT_EQ(items[1]->text(), QStringLiteral("&About Corvana"));

    items[0]->trigger();
    EXPECT_EQ(help.topics, std::vector<int>{kHelpTopic});
    QTest::keyClick(&w.List1(1), Qt::Key_F1); // once, not by both the item and the list
    EXPECT_EQ(help.topics, (std::vector<int>{kHelpTopic, kHelpTopic}));

    items[1]->trigger();
    ASSERT_EQ(messages.texts.size(), 1u);
    const QString about = messages.texts.back();
    // Drops the first word and keeps the rest, so "Name 1.2" gives "1.2". An empty result has to
    // fail, as startsWith would then accept a text without a version.
    const QString version = VersionText().trimmed().section(u' ', 1);
    ASSERT_FALSE(version.isEmpty());
    EXPECT_TRUE(about.startsWith(QStringLiteral("Corvana ") + version)) << about.toStdString();
    EXPECT_TRUE(about.contains(QStringLiteral("MIT License")));
    EXPECT_TRUE(about.contains(QStringLiteral("Help, Contents (F1)")));

    QFile doc(QStringLiteral(":/help/corvana.html"));
    ASSERT_TRUE(doc.open(QIODevice::ReadOnly));
    const QByteArray html = doc.readAll();
    for (const char* text : {"Help, Contents", "Help, About Corvana", "window.ini", "-pruned.html",
                             "Export Links", "Save as Bookmark File"})
        EXPECT_TRUE(html.contains(text)) << text;
}

TEST_F(Comfort, AboutNamesTheInstalledHelpWhereThereIsOne)
{
    const QString prefix = box.path(QStringLiteral("prefix"));
    ASSERT_TRUE(QDir().mkpath(prefix + QStringLiteral("/bin")));
    // The argument is the folder of the executable; the help is looked for in share/doc beside it.
    // The file does not exist yet, so the answer is empty.
    EXPECT_EQ(InstalledHelpFile(prefix + QStringLiteral("/bin")), QString());
    EXPECT_FALSE(AboutText({}).contains(QStringLiteral("installed")));

    const QString doc = prefix + QStringLiteral("/share/doc/corvana/corvana.html");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(doc).absolutePath()));
    WriteBytes(doc, "<html></html>");
    // Compared as text, so the path has to come back without a "bin/.." in it.
    EXPECT_EQ(InstalledHelpFile(prefix + QStringLiteral("/bin")), doc);
    EXPECT_TRUE(AboutText(doc).contains(QStringLiteral("installed as ") + doc));
}

TEST_F(Comfort, SaveDialogsStartWhereTheWorkIsAndSaveLinksStaysAsItWas)
{
    start();
    // With two dots in the name, only the last suffix may go: the offers are
    // my.bookmarks-pruned.html and my.bookmarks.txt, not names built on "my".
    const QString document = box.path(QStringLiteral("docs/my.bookmarks.html"));
    openAs(document, Document(3));
    const QString docs = box.path(QStringLiteral("docs"));
    const QString elsewhere = box.path(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    struct Step
    {
        const char* command;
        QString answer; // empty: cancel
        QString offered;
        const char* title;
    };
    // The steps build on one another, so their order matters. The folder starts as the document's,
    // a cancel leaves it, the saved export moves it to elsewhere, and saving the selected links
    // moves it back to docs. The base name comes from the document throughout: after the save as
    // b.html the last export still offers my.bookmarks.txt.
    const Step steps[] = {
        {"mnuSaveBookmarks", {}, docs + "/my.bookmarks-pruned.html", "Save as Bookmark File"},
        {"mnuExport", {}, docs + "/my.bookmarks.txt", "Export Links"}, // a cancel moves nothing
        {"mnuExport", elsewhere + "/list.txt", docs + "/my.bookmarks.txt", "Export Links"},
        {"mnuSaveBookmarks", elsewhere + "/b.html", elsewhere + "/my.bookmarks-pruned.html",
         "Save as Bookmark File"},
        {"mnuSaveSelectedLinks", docs + "/links.txt", QString(), ""},  // as it always was
        {"mnuExport", {}, docs + "/my.bookmarks.txt", "Export Links"}, // last saved to: docs
    };
    for (const Step& s : steps) {
        if (s.answer.isEmpty())
            dialog.cancel();
        else
            dialog.choose(s.answer);
        action(s.command)->trigger();
        const FakeDialog::Shown& shown = dialog.shown.back();
        EXPECT_EQ(shown.FileName, s.offered) << s.command;
        EXPECT_EQ(shown.DialogTitle, QLatin1String(s.title)) << s.command;
        if (!s.answer.isEmpty()) {
            EXPECT_TRUE(QFileInfo::exists(s.answer)) << s.command;
        }
    }
    EXPECT_TRUE(messages.texts.empty());

    // The Open dialog that shares the settings keeps its own title.
    dialog.cancel();
    Trigger(window(), "mnu_open");
    EXPECT_EQ(dialog.shown.back().DialogTitle, QString());
}

TEST_F(Comfort, AFailedSaveDoesNotMoveWhereTheNextStarts)
{
    start();
    openAs(box.path(QStringLiteral("docs/b.htm")), Document(2));
    // Nothing here creates missing/folder, so the file cannot be written and the save fails after
    // the dialog has been answered.
    dialog.choose(box.path(QStringLiteral("missing/folder/out.html")));
    action("mnuSaveBookmarks")->trigger();
    ASSERT_EQ(messages.texts.size(), 1u); // it says why
    dialog.cancel();
    action("mnuExport")->trigger();
    // A folder taken over from the answer before the write succeeded would show up here as
    // missing/folder.
    EXPECT_EQ(dialog.shown.back().FileName, box.path(QStringLiteral("docs/b.txt")));
}

TEST_F(Comfort, ADocumentNamedAtStartUpIsOpenedAlone)
{
    start();
    const QString remembered = box.path(QStringLiteral("remembered.htm"));
    openAs(remembered, Document(5));
    const QString named = box.path(QStringLiteral("named.htm"));
    WriteBytes(named, "<a href=\"https://named/\">Named</a>\n");

    struct Case
    {
        const char* name;
        QString document;
        QStringList titles;
        bool message;
    };
    const Case cases[] = {
        {"readable", named, {QStringLiteral("Named")}, false},
        {"unreadable", box.path(QStringLiteral("gone.htm")), {}, true},
    };
    for (const Case& c : cases) {
        // Back to the remembered document, then a start with another one named.
        openAs(remembered, Document(5));
        messages.texts.clear();
        auto window = std::make_unique<VEXILfrm>(Services{dialog, messages, ole, help, settings});
        QStringList captions;
        // Connected before Show, so that even a brief caption with the remembered document is
        // caught, not just the final one.
        QObject::connect(window.get(), &QWidget::windowTitleChanged,
                         [&](const QString& title) { captions << title; });
        window->Show(c.document);
        EXPECT_EQ(window->List1(1).Items().toStringList(), c.titles) << c.name;
        for (const QString& caption : captions)
            EXPECT_FALSE(caption.contains(QStringLiteral("remembered"))) << c.name;
        EXPECT_EQ(messages.texts.size(), c.message ? 1u : 0u) << c.name;
        // An unreadable document leaves the list empty and brings one message, yet FileName keeps
        // the name that was asked for, not the remembered one.
        EXPECT_EQ(window->CMD1().FileName, c.document) << c.name;
    }
}

// Placements on two screens side by side.
TEST(WindowMemory, RestoredOnlyWhereAScreenShowsTheTitleBar)
{
    // The second screen is 56 rows shorter, so y = 1050 is below its bottom but would still be on
    // the first.
    const QList<QRect> screens = {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
    const QMargins frame(4, 28, 4, 4);
    struct Case
    {
        const char* name;
        QPoint pos;
        std::optional<QRect> screen;
    };
    // Positions are those of the frame's corner, and the frame makes the window 408 wide. At x =
    // 1700 it has 220 columns on the first screen and 188 on the second, so the first wins. At x =
    // -300 there are 108 columns left in view; at -380 there are 28, which is too few.
    const Case cases[] = {
        {"on the first", {100, 100}, screens[0]},
        {"on the second", {2500, 300}, screens[1]},
        {"across both, mostly the first", {1700, 50}, screens[0]},
        {"title bar above the top", {100, -200}, std::nullopt},
        {"beyond the right edge", {3300, 100}, std::nullopt},
        {"a hand's width on the left", {-300, 100}, screens[0]},
        {"a sliver on the left", {-380, 100}, std::nullopt},
        {"below the second's bottom", {2000, 1050}, std::nullopt},
        {"below the first's bottom, beside the second", {500, 1100}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScreenShowing({c.pos, QSize(400, 300)}, frame, screens), c.screen) << c.name;
}

TEST(WindowMemory, ReadsBackWhatItWroteAndNothingFromADamagedFile)
{
    Sandbox box;
    const QString file = box.path(QStringLiteral("config/corvana/window.ini"));
    EXPECT_EQ(ReadWindowMemory(file), std::nullopt); // the first start
    // A negative coordinate is a valid place, for instance on a screen to the left, and has to
    // survive the round trip.
    const WindowMemory memory{{{-20, 40}, {640, 480}}, true};
    ASSERT_TRUE(WriteWindowMemory(file, memory));
    EXPECT_EQ(ReadWindowMemory(file), memory);

    const QByteArray good = "[Window]\nX=10\nY=20\nWidth=300\nHeight=200\nMaximized=false\n";
    struct Case
    {
        const char* name;
        QByteArray bytes;
        bool readable;
    };
    // One bad value makes the whole file unreadable; no partly filled placement comes out.
    // X=99999999999 does not fit a 32-bit int. The garbage needs its explicit length because it
    // starts with a zero byte. The last case begins with the good text and adds 71,680 bytes.
    const Case cases[] = {
        {"good", good, true},
        {"a missing height", "[Window]\nX=10\nY=20\nWidth=300\n", false},
        {"not a number", QByteArray(good).replace("Width=300", "Width=wide"), false},
        {"no width", QByteArray(good).replace("Width=300", "Width=0"), false},
        {"a negative height", QByteArray(good).replace("Height=200", "Height=-5"), false},
        {"far beyond any screen", QByteArray(good).replace("X=10", "X=99999999999"), false},
        {"binary garbage", QByteArray("\x00\xff[\x01=\n\n\x7f", 9), false},
        {"too big to be ours", good + QByteArray(70 * 1024, '#'), false},
    };
    for (const Case& c : cases) {
        WriteBytes(file, c.bytes);
        EXPECT_EQ(ReadWindowMemory(file).has_value(), c.readable) << c.name;
    }
}

TEST_F(Comfort, TheWindowComesBackWhereTheUserLeftIt)
{
    const QString file = box.path(QStringLiteral("config/corvana/window.ini"));
    // Each call plays a new start of the program with the same memory file. The keeper is attached
    // before the window is shown, so the remembered place is already set when make() returns.
    auto make = [&] {
        auto w = std::make_unique<VEXILfrm>(Services{dialog, messages, ole, help, settings});
        new WindowMemoryKeeper(*w, file);
        return w;
    };
    auto first = make();
    const QSize designed = first->size();
    const QPoint designedPos = first->pos();
    first->Show();
    first->move(60, 50);
    first->resize(420, 330);
    QCoreApplication::processEvents();
    first->close();
    ASSERT_TRUE(QFileInfo::exists(file));

    auto second = make();
    EXPECT_EQ(second->pos(), QPoint(60, 50));
    EXPECT_EQ(second->size(), QSize(420, 330));
    second->Show();
    second->showMaximized();
    QCoreApplication::processEvents();
    second->close();

    auto third = make(); // maximized again, over the placement it had before
    EXPECT_TRUE(third->windowState() & Qt::WindowMaximized);
    // The file must keep the placement from before the window was maximized, or leaving the
    // maximized state later would have no place to go back to.
    EXPECT_EQ(ReadWindowMemory(file)->normal, (Placement{{60, 50}, {420, 330}}));
    // Gone before the file is rewritten, so it cannot write over the new contents.
    third.reset();

    // Left on a screen that is gone: the designed place.
    ASSERT_TRUE(WriteWindowMemory(file, {{{5000, 4000}, {420, 330}}, false}));
    auto fourth = make();
    // The remembered size is dropped along with the position, though the size alone was usable
    // before.
    EXPECT_EQ(fourth->pos(), designedPos);
    EXPECT_EQ(fourth->size(), designed);
}

} // namespace
