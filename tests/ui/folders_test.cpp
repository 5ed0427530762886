// The folder tree beside the list, "folder:" terms, and removing duplicates after a review.
#include "fakes.h"
#include "ui/folderpane.h"
#include "widgets/findbar.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QStatusBar>
#include <QTest>
#include <QTreeWidget>

namespace corvana::test {
namespace {

// Two "Dev" folders, an empty one, copies of one address in three places with their dates,
// and a near copy of it at the top.
const QByteArray kFolders = R"(<!DOCTYPE NETSCAPE-Bookmark-file-1>
<DL><p>
<DT><H3>Bookmarks Toolbar</H3>
<DL><p>
  <DT><A HREF="https://a.com/1" ADD_DATE="100">A1</A>
  <DT><H3>Dev</H3>
  <DL><p>
    <DT><A HREF="https://dup.com/" ADD_DATE="300">Dup in Dev</A>
    <DT><A HREF="https://b.com/2">B2</A>
  </DL><p>
</DL><p>
<DT><H3>Other</H3>
<DL><p>
  <DT><A HREF="https://dup.com/" ADD_DATE="200">Dup in Other</A>
  <DT><H3>Dev</H3>
  <DL><p>
    <DT><A HREF="https://c.com/3">C3</A>
  </DL><p>
  <DT><H3>Empty</H3>
  <DL><p>
  </DL><p>
</DL><p>
<DT><A HREF="https://dup.com/" ADD_DATE="500">Dup at top</A>
<DT><A HREF="http://www.dup.com/#x">Near</A>
</DL><p>
)";

// Opens the folder document before each test. Its links are numbered from 0 in document order, and
// removeSources() takes these numbers: 0 A1, 1 Dup in Dev, 2 B2, 3 Dup in Other, 4 C3, 5 Dup at
// top, 6 Near.
class Folders : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        start();
        // A fixed size makes list geometry comparable between windows; a test that restarts and
        // compares again has to repeat it.
        window().resize(500, 400);
        open();
    }
    void open() { openDocument(kFolders, QStringLiteral("bookmarks.html")); }
    // Gives null for an unknown name, and the tests use the result unchecked, so a renamed action
    // crashes here instead of failing with a message as Trigger() does.
    QAction* action(const char* name) { return window().findChild<QAction*>(QLatin1String(name)); }
    QTreeWidget& tree() { return window().Folders().tree(); }
    // The tree as text, one line an item, indented by depth.
    QStringList treeLines()
    {
        QStringList lines;
        // A std::function, because the lambda calls itself and needs a named type to capture. It
        // visits a parent before its children, so a subfolder comes out as "  Dev (2)" right under
        // "Bookmarks Toolbar (3)".
        std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* item, int depth) {
            lines << QString(depth * 2, u' ') + item->text(0);
            for (int i = 0; i < item->childCount(); ++i)
                walk(item->child(i), depth + 1);
        };
        for (int i = 0; i < tree().topLevelItemCount(); ++i)
            walk(tree().topLevelItem(i), 0);
        return lines;
    }
    QTreeWidgetItem* item(const QString& text)
    {
        // The count is part of an item's text, so callers must pass the current one: "Other (2)"
        // is no longer found once a link is removed and it reads "Other (1)". An ambiguous text
        // gives null as well, instead of picking one of two folders.
        const QList<QTreeWidgetItem*> found =
            tree().findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return found.size() == 1 ? found.front() : nullptr;
    }
    // The rows left by the current find and tree choice, in their display form.
    QStringList shown()
    {
        QStringList out;
        const LinkTableModel& m = window().Links();
        for (int r = 0; r < m.rowCount(); ++r)
            out << m.index(r).data().toString();
        return out;
    }
    void find(const QString& text)
    {
        // The menu item is used just to bring up the field when it is hidden; an empty text lifts
        // the find but leaves a folder chosen in the tree in force.
        if (!window().FindField().isVisible())
            Trigger(window(), "mnuFind");
        window().FindField().setText(text);
    }
    void removeDuplicates(DuplicateRule rule, DuplicateAnswer answer = DuplicateAnswer::Remove)
    {
        // The reply must be queued first, since the dialog is answered while the menu action is
        // still running.
        messages.duplicateReplies.push_back({rule, answer});
        Trigger(window(), "mnuRemoveDuplicates");
    }
};

TEST_F(Folders, TreeIsOffAtFirstAndRememberedPerUser)
{
    // Taken before the tree is first shown, as the measure for the list's place with the tree on
    // and, at the end, with it off again.
    const QRect designed = window().List1(1).geometry();
    EXPECT_FALSE(action("mnuFolders")->isChecked());
    EXPECT_TRUE(action("mnuFolders")->isCheckable());
    EXPECT_FALSE(tree().isVisible());

    Trigger(window(), "mnuFolders");
    EXPECT_TRUE(tree().isVisible());
    // Beside the list, which gives up the room.
    EXPECT_LT(tree().geometry().right(), window().List1(1).geometry().left());
    // The right edge and the top stay put, so the room for the tree comes off the list's left side
    // alone.
    EXPECT_EQ(window().List1(1).geometry().right(), designed.right());
    EXPECT_EQ(window().List1(1).geometry().top(), designed.top());

    restart();
    EXPECT_TRUE(action("mnuFolders")->isChecked());
    Trigger(window(), "mnuFolders");
    EXPECT_FALSE(tree().isVisible());
    restart();
    // The restarted window has its own initial size, so it is brought to the size at which the
    // designed geometry was measured.
    window().resize(500, 400);
    EXPECT_FALSE(action("mnuFolders")->isChecked());
    EXPECT_EQ(window().List1(1).geometry(), designed);
}

TEST_F(Folders, CountsChoiceWithFindAndRemovalsThatFollow)
{
    Trigger(window(), "mnuFolders");
    // A folder counts its subfolders' links too: the toolbar's 3 are A1 and the two in Dev. The
    // two links at the top level belong to no folder, so the folders add up to 5 while "All links"
    // shows 7.
    EXPECT_EQ(treeLines(), (QStringList{"All links", "Bookmarks Toolbar (3)", "  Dev (2)",
                                        "Other (2)", "  Dev (1)", "  Empty (0)"}));
    EXPECT_EQ(tree().currentItem()->text(0), QStringLiteral("All links"));
    EXPECT_EQ(shown().size(), 7);

    // A folder shows its entries and its subfolders'.
    tree().setCurrentItem(item(QStringLiteral("Bookmarks Toolbar (3)")));
    EXPECT_EQ(shown(), (QStringList{"A1", "Dup in Dev", "B2"}));
    // Combined with a find, both ways round.
    find(QStringLiteral("dup"));
    EXPECT_EQ(shown(), (QStringList{"Dup in Dev"}));
    tree().setCurrentItem(item(QStringLiteral("Other (2)")));
    EXPECT_EQ(shown(), (QStringList{"Dup in Other"}));
    find(QString());
    // Clearing the find leaves the folder choice standing, so the list holds Other's two links and
    // not all seven.
    EXPECT_EQ(shown(), (QStringList{"Dup in Other", "C3"}));

    // Removing follows in the counts; a folder emptied by the removal goes from the tree.
    window().Links().removeSources({4});
    // Source 4 is C3, the one link in Other's Dev. That folder disappears, whereas Empty stays
    // because it had no links in the document to begin with.
    EXPECT_EQ(treeLines(), (QStringList{"All links", "Bookmarks Toolbar (3)", "  Dev (2)",
                                        "Other (1)", "  Empty (0)"}));
    // The label has changed from "Other (2)", yet the same folder must still be the current one
    // after the tree's update.
    EXPECT_EQ(tree().currentItem()->text(0), QStringLiteral("Other (1)"));
    Trigger(window(), "mnuUndo");
    EXPECT_EQ(treeLines().at(3), QStringLiteral("Other (2)"));

    tree().setCurrentItem(item(QStringLiteral("All links")));
    EXPECT_EQ(shown().size(), 7);
    // Off, the tree no longer limits the list.
    tree().setCurrentItem(item(QStringLiteral("Empty (0)")));
    // Choosing an empty folder is the clearest case: the list goes from no rows to all seven once
    // the tree is switched off.
    EXPECT_TRUE(shown().isEmpty());
    Trigger(window(), "mnuFolders");
    EXPECT_EQ(shown().size(), 7);
}

TEST_F(Folders, DocumentWithoutFoldersShowsOnlyAllLinks)
{
    const QString path = box.path(QStringLiteral("flat.html"));
    WriteBytes(path, "<a href=\"https://x.org/\">X</a><a href=\"https://y.org/\">Y</a>");
    // Queued ahead of both commands; switching the tree on asks nothing, so the answer is still
    // there for Open.
    dialog.choose(path);
    Trigger(window(), "mnuFolders");
    Trigger(window(), "mnu_open");
    EXPECT_EQ(treeLines(), QStringList{"All links"});
    EXPECT_EQ(shown(), (QStringList{"X", "Y"}));
}

TEST_F(Folders, F6MovesBetweenTreeAndList)
{
    Trigger(window(), "mnuFolders");
    // A widget reports hasFocus() only in the active window, so without this the focus checks
    // would fail whatever F6 did.
    QApplication::setActiveWindow(&window());
    window().List1(1).setFocus();
    ASSERT_TRUE(window().List1(1).hasFocus());
    QTest::keyClick(&window().List1(1), Qt::Key_F6);
    EXPECT_TRUE(tree().hasFocus());
    QTest::keyClick(&tree(), Qt::Key_F6);
    EXPECT_TRUE(window().List1(1).hasFocus());
    // With the tree off, F6 leaves the focus where it is.
    Trigger(window(), "mnuFolders");
    QTest::keyClick(&window().List1(1), Qt::Key_F6);
    EXPECT_TRUE(window().List1(1).hasFocus());
}

TEST_F(Folders, FolderTermsMatchTheEndOfAFoldersPath)
{
    // The term is compared with whole folder names from the end of the path, ignoring case.
    // "folder:dev" finds both Dev folders, "other/DEV" just the one inside Other, and "toolbar"
    // does not match "Bookmarks Toolbar". A further word narrows the result, so "folder:dev dup"
    // leaves one link.
    const struct
    {
        const char* text;
        QStringList shown;
    } cases[] = {
        {"folder:dev", {"Dup in Dev", "B2", "C3"}},
        {"folder:\"other/DEV\"", {"C3"}},
        {"folder:\"Bookmarks Toolbar/Dev\"", {"Dup in Dev", "B2"}},
        {"folder:other", {"Dup in Other", "C3"}}, // its subfolders too
        {"folder:toolbar", {}},                   // whole names only
        {"folder:empty", {}},
        {"folder:dev dup", {"Dup in Dev"}},
    };
    for (const auto& c : cases) {
        find(QString::fromUtf8(c.text));
        EXPECT_EQ(shown(), c.shown) << c.text;
        // A term that matches nothing is still a valid find; a problem is reported for "folder:"
        // below, which names no folder.
        EXPECT_TRUE(window().Links().findProblem().isEmpty()) << c.text;
    }
    find(QStringLiteral("folder:"));
    EXPECT_FALSE(window().Links().findProblem().isEmpty());
}

TEST_F(Folders, DuplicatesKeepTheCopyTheRuleNames)
{
    using Keep = DuplicateRule::Keep;
    // The exact copies are dated 300 (Dev), 200 (Other) and 500 (top). First keeps the one in Dev,
    // Newest the one dated 500, and InFolder the one in Other, so two go each time. With similar
    // addresses included, Near joins the group and three go.
    const struct
    {
        const char* name;
        DuplicateRule rule;
        const char* folder; // chosen in the tree first, when set
        QStringList kept;
    } cases[] = {
        {"first", {false, Keep::First}, nullptr, {"A1", "Dup in Dev", "B2", "C3", "Near"}},
        {"added last", {false, Keep::Newest}, nullptr, {"A1", "B2", "C3", "Dup at top", "Near"}},
        {"in folder",
         {false, Keep::InFolder},
         "Other (2)",
         {"A1", "B2", "Dup in Other", "C3", "Near"}},
        {"similar too", {true, Keep::First}, nullptr, {"A1", "Dup in Dev", "B2", "C3"}},
    };
    for (const auto& c : cases) {
        if (c.folder) {
            // The tree is switched on just for the case that needs a folder. The copies that go
            // there lie outside the chosen folder, so under this rule the tree's choice does not
            // confine the removal.
            action("mnuFolders")->setChecked(true);
            tree().setCurrentItem(item(QString::fromUtf8(c.folder)));
        }
        removeDuplicates(c.rule);
        // Switched off before the titles are read, so that a chosen folder cannot hide links that
        // are still in the list.
        action("mnuFolders")->setChecked(false); // the whole list again
        EXPECT_EQ(titles(), c.kept) << c.name;
        // Newest is on offer each time because the copies carry dates; the folder rule is on offer
        // only when a folder is chosen in the tree.
        EXPECT_EQ(messages.duplicateOffers.back(), std::pair(true, c.folder != nullptr)) << c.name;
        // One step, undone whole.
        Trigger(window(), "mnuUndo");
        EXPECT_EQ(titles().size(), 7) << c.name;
    }
    // The fake gathers one text for each case, so the order here is that of the table. The status
    // bar text below belongs to the last case, which removed three.
    EXPECT_EQ(
        messages.duplicateTexts,
        (std::vector<QString>{"Removes 2 copies of 1 address", "Removes 2 copies of 1 address",
                              "Removes 2 copies of 1 address", "Removes 3 copies of 1 address"}));
    EXPECT_EQ(window().statusBar()->currentMessage(), QStringLiteral("Removed 3 duplicate links."));
    EXPECT_TRUE(messages.texts.empty());
}

TEST_F(Folders, WithAFindOnlyShownCopiesGoAndOneAlwaysStays)
{
    find(QStringLiteral("folder:other"));
    removeDuplicates({false, DuplicateRule::Keep::First});
    // The find shows source 3 and C3. The first copy, in Dev, is hidden but still counts as the
    // one to keep, so source 3 may go; the copy at the top is hidden and therefore stays.
    EXPECT_EQ(messages.duplicateTexts.back(), QStringLiteral("Removes 1 copy of 1 address"));
    find(QString());
    EXPECT_EQ(titles(), (QStringList{"A1", "Dup in Dev", "B2", "C3", "Dup at top", "Near"}));

    // Only the copy kept is shown: nothing goes.
    find(QStringLiteral("\"dup in dev\""));
    removeDuplicates({false, DuplicateRule::Keep::First});
    // Two copies are left, in Dev and at the top. The one shown is the one the rule keeps and the
    // other is hidden, so even the answer Remove takes nothing and six links remain.
    EXPECT_EQ(messages.duplicateTexts.back(),
              QStringLiteral("Removes nothing: no copy shown can go."));
    find(QString());
    EXPECT_EQ(titles().size(), 6);
}

TEST_F(Folders, ShowThemSetsTheFindAndCancelChangesNothing)
{
    removeDuplicates({true, DuplicateRule::Keep::First}, DuplicateAnswer::Show);
    EXPECT_TRUE(window().FindField().isVisible());
    // The find follows the rule in the reply: with similar addresses it is "is:similar" and
    // includes Near, without them "is:duplicate", which leaves the three exact copies.
    EXPECT_EQ(window().FindField().text(), QStringLiteral("is:similar"));
    EXPECT_EQ(shown(), (QStringList{"Dup in Dev", "Dup in Other", "Dup at top", "Near"}));
    // The rule chosen is offered again.
    removeDuplicates({false, DuplicateRule::Keep::First}, DuplicateAnswer::Show);
    EXPECT_EQ(window().FindField().text(), QStringLiteral("is:duplicate"));
    EXPECT_EQ(shown(), (QStringList{"Dup in Dev", "Dup in Other", "Dup at top"}));
    removeDuplicates({false, DuplicateRule::Keep::First}, DuplicateAnswer::Cancel);
    // Cancel leaves the earlier find in place, hence three rows. Undo being disabled shows that
    // neither Show nor Cancel recorded a step.
    EXPECT_EQ(shown().size(), 3);
    EXPECT_FALSE(action("mnuUndo")->isEnabled());
}

TEST_F(Folders, EmptyFoldersOneRuleForTheTreeAndTheBookmarkFile)
{
    Trigger(window(), "mnuFolders");
    const QString out = box.path(QStringLiteral("saved.html"));
    auto saved = [&] {
        // Removing the earlier file first means that a save that writes nothing yields an empty
        // text, not the result of the save before.
        QFile::remove(out);
        dialog.choose(out);
        Trigger(window(), "mnuSaveBookmarks");
        return QString::fromUtf8(ReadBytes(out));
    };
    // Emptied by a removal: gone from the tree and the file. Empty in the document: kept.
    window().Links().removeSources({4});
    QString file = saved();
    // There were two Dev folders; the one that remains is the toolbar's, as Other's lost its
    // single link.
    EXPECT_EQ(file.count(QStringLiteral("<H3>Dev</H3>")), 1) << file.toStdString();
    EXPECT_TRUE(file.contains(
        QStringLiteral("<DT><H3>Other</H3>\n<DL><p>\n<DT><A HREF=\"https://dup.com/\" "
                       "ADD_DATE=\"200\">Dup in Other</A>\n<DT><H3>Empty</H3>\n"
                       "<DL><p>\n</DL><p>\n</DL><p>\n")))
        << file.toStdString();

    // Remove Empty Folders drops those too, as one step, and says how many.
    Trigger(window(), "mnuRemoveEmptyFolders");
    EXPECT_EQ(messages.texts.back(), QStringLiteral("Removed 1 empty folder."));
    EXPECT_EQ(treeLines(),
              (QStringList{"All links", "Bookmarks Toolbar (3)", "  Dev (2)", "Other (1)"}));
    EXPECT_FALSE(saved().contains(QStringLiteral("Empty")));
    // The step has its own name in the menu, and undoing it brings back Empty but not C3, whose
    // removal was an earlier step.
    EXPECT_EQ(action("mnuUndo")->text(), QStringLiteral("&Undo Remove Empty Folders"));
    Trigger(window(), "mnuUndo");
    EXPECT_TRUE(treeLines().contains(QStringLiteral("  Empty (0)")));
    EXPECT_TRUE(saved().contains(QStringLiteral("<H3>Empty</H3>")));

    // A folder that holds only an empty one goes with it.
    window().Links().removeSources({3});
    Trigger(window(), "mnuRemoveEmptyFolders");
    // Removing source 3 takes Other's last link, so Other holds nothing but Empty and both are
    // counted. The Dev folder emptied earlier is not in the count.
    EXPECT_EQ(messages.texts.back(), QStringLiteral("Removed 2 empty folders."));
    file = saved();
    EXPECT_FALSE(file.contains(QStringLiteral("Other"))) << file.toStdString();
    Trigger(window(), "mnuRemoveEmptyFolders");
    EXPECT_EQ(messages.texts.back(), QStringLiteral("No empty folders."));
}

} // namespace
} // namespace corvana::test

namespace corvana::test {
namespace {

// Whether anything but the background is painted in the list.
bool PaintsSomething(ListBox& list)
{
    // Grabs the viewport alone, so the list's frame and scroll bars cannot pass for content. The
    // corner pixel stands for the background, which holds as long as nothing is painted there and
    // the background is one plain colour.
    const QImage image = list.viewport()->grab().toImage();
    const QRgb background = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != background)
                return true;
        }
    }
    return false;
}

// Starts with no document, unlike Folders, because the hint has to be seen on a list that never
// held anything.
class EmptyList : public WindowTest
{
};

TEST_F(EmptyList, HintShowsUntilAnythingIsListed)
{
    start();
    window().resize(500, 400);
    ListBox& list = window().List1(1);
    EXPECT_TRUE(PaintsSomething(list)); // the hint, on an empty list at first start
    const QString path = box.path(QStringLiteral("one.html"));
    WriteBytes(path, "<a href=\"https://x.org/\">X</a>");
    dialog.choose(path);
    Trigger(window(), "mnu_open");
    // A find that hides every entry shows no hint: the list is not empty.
    Trigger(window(), "mnuFind");
    window().FindField().setText(QStringLiteral("nothing like it"));
    // Without rows, anything painted could only be the hint, so this must hold for the next check
    // to mean something.
    ASSERT_EQ(list.model()->rowCount(), 0);
    EXPECT_FALSE(PaintsSomething(list));
}

} // namespace
} // namespace corvana::test
