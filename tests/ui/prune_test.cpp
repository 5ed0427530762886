/*
 * Checks removing, undoing, finding and keyboard use in the window's link list. Generated
 * documents give the URL and title of an entry the same number, so a test can tell after any
 * removal which entries are left and whether the pairs still match. Commands arrive as key presses
 * or menu actions, and results are read from the table, the list, the link count and saved output.
 * Rows have two numberings that differ while a filter is on: ListIndex counts rows of the table,
 * the list's model only those shown.
 */
#include "fakes.h"
#include "platform/contrast.h"
#include "ui/vexilpopup.h"
#include "widgets/findbar.h"
#include "widgets/statusline.h"

#include <QStatusBar>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

using namespace corvana;
using namespace corvana::test;

namespace {

// n entries: URL "https://e<i>.example/", title "T<i>"; titles in `untitled` are empty.
QByteArray Document(int n, std::initializer_list<int> untitled = {})
{
    QByteArray doc;
    for (int i = 0; i < n; ++i) {
        const bool empty = std::find(untitled.begin(), untitled.end(), i) != untitled.end();
        doc += "<a href=\"https://e" + QByteArray::number(i) + ".example/\">" +
               (empty ? QByteArray() : "T" + QByteArray::number(i)) + "</a>\n";
    }
    return doc;
}

QStringList Titles(std::initializer_list<int> numbers)
{
    QStringList out;
    for (const int n : numbers)
        out << QStringLiteral("T%1").arg(n);
    return out;
}

class Pruning : public WindowTest
{
protected:
    // The base class is set up before start() is called. The small window makes a long list
    // scroll, which the scroll test depends on.
    void SetUp() override
    {
        WindowTest::SetUp();
        start();
        window().resize(400, 300);
    }
    void open(const QByteArray& doc) { openDocument(doc); }
    ListBox& list() { return window().List1(1); }
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        QTest::keyClick(&list(), k, m);
    }
    // Gives null for an unknown name, and the callers use the result unchecked, so a renamed
    // action crashes the test.
    QAction* action(const char* name) { return window().findChild<QAction*>(QLatin1String(name)); }
    // Reads what the list displays, which for untitled or marked entries differs from the title in
    // the table.
    QString shownTitle(int row)
    {
        return list().model()->data(list().model()->index(row, 0)).toString();
    }
    // Writes to the same file each time and returns its bytes, so two calls can be compared to see
    // whether the entries are exactly as before.
    QByteArray save()
    {
        const QString out = box.path(QStringLiteral("out.txt"));
        dialog.choose(out);
        Trigger(window(), "mnuSaveSelectedLinks");
        return ReadBytes(out);
    }
    // Every URL and title pair as the table holds it, checking that they still belong together.
    QStringList table()
    {
        const QStringList u = urls();
        const QStringList t = titles();
        for (qsizetype i = 0; i < u.size(); ++i) {
            if (!t[i].isEmpty()) {
                EXPECT_EQ(u[i], QStringLiteral("https://e%1.example/").arg(t[i].mid(1)));
            }
        }
        return t;
    }
};

TEST_F(Pruning, EditMenuSitsBetweenFileAndLinksWithItsKeys)
{
    const QList<QAction*> top = window().menuBar()->actions();
    // Stops here if a menu is missing, because the entries are read by index below.
    ASSERT_EQ(top.size(), 5); // File, Edit, Links, Window, Help
    QMenu* edit = top[1]->menu();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->objectName(), QStringLiteral("mnuEdit"));
    EXPECT_EQ(edit->title(), QStringLiteral("&Edit"));
    EXPECT_EQ(top[0]->menu()->title(), QStringLiteral("&File"));
    EXPECT_EQ(top[2]->menu()->title(), QStringLiteral("&Links"));
    QStringList captions;
    for (QAction* a : edit->actions())
        captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(captions,
              (QStringList{"&Undo", "&Redo", "-", "&Copy Address", "Select &All", "-", "&Find...",
                           "Remove &Duplicate Links...", "Remove Em&pty Folders", "-",
                           "Show Dead Links &Only", "Remove D&ead Links"}));
    EXPECT_EQ(action("mnuUndo")->shortcuts(), QList<QKeySequence>{QKeySequence("Ctrl+Z")});
    // The order counts: Qt takes the first shortcut as the main one and shows it in the menu.
    EXPECT_EQ(action("mnuRedo")->shortcuts(),
              (QList<QKeySequence>{QKeySequence("Ctrl+Y"), QKeySequence("Ctrl+Shift+Z")}));
    EXPECT_EQ(action("mnuFind")->shortcuts(), QList<QKeySequence>{QKeySequence("Ctrl+F")});
    EXPECT_EQ(action("mnuCopyAddress")->shortcuts(), QList<QKeySequence>{QKeySequence("Ctrl+C")});
    EXPECT_EQ(action("mnuSelectAll")->shortcuts(), QList<QKeySequence>{QKeySequence("Ctrl+A")});
    EXPECT_EQ(action("mnuSaveBookmarks")->shortcut(), QKeySequence("Ctrl+S"));
    EXPECT_FALSE(action("mnuUndo")->isEnabled());
}

TEST_F(Pruning, TheFirstDownSelectsTheFirstTitleEvenInAOneEntryList)
{
    // With one entry the second Down has nowhere to go and stays on row 0; with four it moves on
    // to row 1.
    for (const int n : {1, 4}) {
        open(Document(n));
        list().setFocus();
        EXPECT_EQ(list().ListIndex(), -1);
        key(Qt::Key_Down);
        EXPECT_EQ(list().ListIndex(), 0) << n;
        key(Qt::Key_Down);
        EXPECT_EQ(list().ListIndex(), n > 1 ? 1 : 0);
    }
    open(Document(3));
    // Space in a list with no selection also begins at the first entry.
    key(Qt::Key_Space);
    EXPECT_EQ(list().ListIndex(), 0);
}

TEST_F(Pruning, KeyboardSelectionRemovesAsOneStepAndUndoBringsItBackSelected)
{
    open(Document(8));
    // Kept to show that undo restores the saved output to the byte, not just the titles.
    const QByteArray whole = save();
    // Down selects row 0, and each of the four presses with Shift takes in one more, up to row 4.
    key(Qt::Key_Down);
    for (int i = 0; i < 4; ++i)
        key(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(list().SelectedRows(), (std::vector<qsizetype>{0, 1, 2, 3, 4}));
    key(Qt::Key_Delete);
    EXPECT_EQ(table(), Titles({5, 6, 7}));
    EXPECT_EQ(list().ListIndex(), 0); // T5 took the first one's place
    EXPECT_EQ(action("mnuUndo")->text(), QStringLiteral("&Undo Remove 5 Links"));
    EXPECT_EQ(window().LinkCount().text(), QStringLiteral("3 links"));

    Trigger(window(), "mnuUndo");
    EXPECT_EQ(table(), Titles({0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(list().SelectedRows(), (std::vector<qsizetype>{0, 1, 2, 3, 4}));
    EXPECT_EQ(action("mnuRedo")->text(), QStringLiteral("&Redo Remove 5 Links"));
    EXPECT_EQ(save(), whole);

    Trigger(window(), "mnuRedo");
    EXPECT_EQ(table(), Titles({5, 6, 7}));
    // Ctrl+A and one removal empties the list; one undo refills it.
    key(Qt::Key_A, Qt::ControlModifier);
    window().Popup().mnuRemoveLink_Click();
    EXPECT_TRUE(table().isEmpty());
    // Two steps are there to undo: the first brings back T5 to T7, the second the five entries
    // that the redo had removed.
    Trigger(window(), "mnuUndo");
    Trigger(window(), "mnuUndo");
    EXPECT_EQ(save(), whole);
}

TEST_F(Pruning, OneSelectedEntryBehavesAsBeforeAndConnectOpensTheCurrentOne)
{
    open(Document(5));
    list().SetListIndex(2);
    key(Qt::Key_Down, Qt::ControlModifier);  // current moves on, selection stays
    key(Qt::Key_Space, Qt::ControlModifier); // and adds T3
    EXPECT_EQ(list().SelectedRows(), (std::vector<qsizetype>{2, 3}));
    // Two rows are selected, but only the current one, T3, is opened.
    Trigger(window(), "mnu_connect");
    ASSERT_EQ(ole.contents.size(), 1u);
    EXPECT_TRUE(ole.contents[0].contains("URL=https://e3.example/"));
}

TEST_F(Pruning, RemoveLinkLeavesTheKeyboardPlaceAndDeletePrunesARun)
{
    open(Document(10));
    list().SetListIndex(3);
    // This command clears the selection but keeps the keyboard's place at row 3. T4 has moved up
    // into that row, so the next Down selects it rather than T0.
    window().Popup().mnuRemoveLink_Click();
    EXPECT_EQ(list().ListIndex(), -1); // nothing selected, as before
    key(Qt::Key_Down);
    EXPECT_EQ(list().Text(), QStringLiteral("T4")); // the entry that followed

    // Delete, in contrast, selects the entry that moves up. Three presses take T4, T5 and T6 and
    // end on T7.
    key(Qt::Key_Delete);
    EXPECT_EQ(list().Text(), QStringLiteral("T5"));
    key(Qt::Key_Delete);
    key(Qt::Key_Delete);
    EXPECT_EQ(list().Text(), QStringLiteral("T7"));
    EXPECT_EQ(table(), Titles({0, 1, 2, 7, 8, 9}));
    // Row 5 is T9, the last of the six entries left.
    list().SetListIndex(5);
    key(Qt::Key_Delete); // the last one: its predecessor takes over
    EXPECT_EQ(list().Text(), QStringLiteral("T8"));
}

TEST_F(Pruning, RemovingKeepsTheScrollPosition)
{
    open(Document(400));
    list().SetListIndex(300);
    QScrollBar* bar = list().verticalScrollBar();
    // Lets pending layout and scrolling finish, as the scroll bar could otherwise still show an
    // old value.
    QCoreApplication::processEvents();
    const int before = bar->value();
    // At 0 the comparisons below would hold even if removing sent the list back to the top.
    ASSERT_GT(before, 0);
    key(Qt::Key_Delete);
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->value(), before);
    EXPECT_EQ(list().Text(), QStringLiteral("T301"));
    window().Popup().mnuRemoveLink_Click();
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->value(), before);
}

TEST_F(Pruning, FindShowsMatchesAndCommandsHitTheirRealPlaces)
{
    open(Document(30));
    EXPECT_EQ(window().LinkCount().text(), QStringLiteral("30 links"));
    Trigger(window(), "mnuFind");
    FindBar& field = window().FindField();
    ASSERT_TRUE(field.isVisible());
    EXPECT_TRUE(field.hasFocus() || !QApplication::focusWidget()); // offscreen may lack focus
    EXPECT_GE(list().geometry().top(), field.geometry().bottom());
    // Typed in lower case, yet it matches the upper-case titles.
    QTest::keyClicks(&field, QStringLiteral("t2"));
    EXPECT_EQ(list().model()->rowCount(), 11); // T2, T20..T29
    EXPECT_EQ(window().LinkCount().text(), QStringLiteral("11 of 30 shown"));
    EXPECT_TRUE(
        window().LinkCount().toolTip().contains(QStringLiteral("Save Links saves all 30.")));

    // Down in the find field goes to the first match in the list.
    QTest::keyClick(&field, Qt::Key_Down);
    EXPECT_EQ(list().ListIndex(), 2); // shown row 0 is table row 2
    // Shift+Down extends over shown rows, from T2 to T20. The hidden entries T3 to T19 between
    // them must survive the removal.
    key(Qt::Key_Down, Qt::ShiftModifier);
    key(Qt::Key_Delete); // T2 and T20
    EXPECT_EQ(list().Text(), QStringLiteral("T21"));
    // Of the 11 matches T21 to T29 are left, and the table has gone from 30 to 28.
    EXPECT_EQ(window().LinkCount().text(), QStringLiteral("9 of 28 shown"));
    Trigger(window(), "mnu_connect");
    ASSERT_EQ(ole.contents.size(), 1u);
    EXPECT_TRUE(ole.contents[0].contains("URL=https://e21.example/"));

    // Save Links writes every entry, shown or not.
    const QByteArray saved = save();
    EXPECT_EQ(saved.count("<A HREF="), 28);
    EXPECT_FALSE(saved.contains("e20.example"));
    EXPECT_TRUE(saved.contains("e19.example"));

    QTest::keyClick(&field, Qt::Key_Escape);
    EXPECT_FALSE(field.isVisible());
    EXPECT_TRUE(field.text().isEmpty());
    EXPECT_EQ(list().model()->rowCount(), 28);
    EXPECT_EQ(window().LinkCount().text(), QStringLiteral("28 links"));
    // Both entries return to their own rows, 2 and 20, although they were neighbours in the
    // filtered list when removed.
    Trigger(window(), "mnuUndo");
    EXPECT_EQ(table().size(), 30);
    EXPECT_EQ(list().SelectedRows(), (std::vector<qsizetype>{2, 20}));
}

TEST_F(Pruning, APredicateFiltersLikeAFindAndMarksShowInTheList)
{
    open(Document(6));
    LinkTableModel& links = window().Links();
    // The predicate is given table rows, not shown ones; so is the note provider below.
    links.setPredicate([](qsizetype source) { return source % 3 == 0; }); // T0, T3
    EXPECT_EQ(window().LinkCount().text(), QStringLiteral("2 of 6 shown"));
    links.setNoteProvider([](qsizetype source) {
        return LinkTableModel::Note{source == 3 ? QStringLiteral("[dead]") : QString(), {}};
    });
    // Shown row 1 is table row 3, the only one with a note.
    EXPECT_EQ(shownTitle(1), QStringLiteral("[dead] T3"));
    // The index is a table row even under the filter, so this selects T3.
    list().SetListIndex(3);
    key(Qt::Key_Delete);
    EXPECT_EQ(table(), Titles({0, 1, 2, 4, 5}));
    EXPECT_EQ(save().count("<A HREF="), 5); // hidden ones too
    // An empty predicate lifts the filter.
    links.setPredicate({});
    EXPECT_EQ(window().LinkCount().text(), QStringLiteral("5 links"));
}

TEST_F(Pruning, RedoLeavesTheKeyboardWhereTheFirstRemovedEntryWas)
{
    open(Document(6));
    list().SetListIndex(2);
    key(Qt::Key_Down, Qt::ShiftModifier);
    key(Qt::Key_Delete);
    Trigger(window(), "mnuUndo");
    // Moves the selection away from the removed rows, so the place left by the redo cannot simply
    // be the one from before.
    list().SetListIndex(5);
    Trigger(window(), "mnuRedo");
    EXPECT_EQ(table(), Titles({0, 1, 4, 5}));
    EXPECT_EQ(list().ListIndex(), -1);
    // T2 and T3 are gone again and T4 now stands in row 2, which is where the keyboard must
    // continue.
    key(Qt::Key_Down);
    EXPECT_EQ(list().Text(), QStringLiteral("T4"));
}

TEST_F(Pruning, RemoveDuplicatesSaysHowManyAndUndoes)
{
    // Entries 1 and 3 are the same address, since case in scheme and host does not count and a
    // missing path equals "/". Entries 2 and 5 are identical, but 4 is kept because case matters
    // in a path. The first of each group stays as written.
    open("<a href=\"HTTP://A.com\">1</a><a href=\"http://b.com/x\">2</a>"
         "<a href=\"http://a.com/\">3</a><a href=\"http://b.com/X\">4</a>"
         "<a href=\"http://b.com/x\">5</a>");
    messages.duplicateReplies.push_back({{}, DuplicateAnswer::Remove});
    Trigger(window(), "mnuRemoveDuplicates");
    EXPECT_EQ(messages.duplicateTexts.back(), QStringLiteral("Removes 2 copies of 2 addresses"));
    EXPECT_EQ(titles(), (QStringList{"1", "2", "4"}));
    EXPECT_EQ(urls(), (QStringList{"HTTP://A.com", "http://b.com/x", "http://b.com/X"}));
    // The result shows in the status bar, not in a second message.
    EXPECT_EQ(window().statusBar()->currentMessage(), QStringLiteral("Removed 2 duplicate links."));
    // A second run finds nothing and says so in a message. It adds no undo step, so the menu still
    // names the first run.
    Trigger(window(), "mnuRemoveDuplicates");
    EXPECT_EQ(messages.texts, (std::vector<QString>{"No duplicate links."}));
    EXPECT_EQ(action("mnuUndo")->text(), QStringLiteral("&Undo Remove Duplicate Links"));
    Trigger(window(), "mnuUndo");
    EXPECT_EQ(titles().size(), 5);
}

TEST_F(Pruning, OpeningADocumentClearsTheHistory)
{
    open(Document(3));
    list().SetListIndex(0);
    window().Popup().mnuRemoveLink_Click();
    EXPECT_TRUE(action("mnuUndo")->isEnabled());
    // The removal is an unsaved change, so opening asks first; the answer must be ready by then.
    messages.choices.push_back(SaveChoice::Discard);
    open(Document(2));
    EXPECT_FALSE(action("mnuUndo")->isEnabled());
    action("mnuUndo")->trigger(); // disabled, and still nothing to undo if it fires
    EXPECT_EQ(table(), Titles({0, 1}));
}

TEST_F(Pruning, MenuKeyAndShiftF10OpenTheContextMenuAtTheSelectedRow)
{
    open(Document(6));
    window().show();
    list().SetListIndex(4);
    const QRect row = list().visualRect(list().model()->index(4, 0));
    // The menu should open at the lower left corner of the selected row, given in screen
    // coordinates.
    const QPoint expected = list().viewport()->mapToGlobal(row.bottomLeft());
    for (const auto& [k, m] : {std::pair{Qt::Key_Menu, Qt::KeyboardModifiers(Qt::NoModifier)},
                               std::pair{Qt::Key_F10, Qt::KeyboardModifiers(Qt::ShiftModifier)}}) {
        QPoint shownAt;
        // Set before the key press, because it has to fire while the menu is open. It notes the
        // position and closes the menu; if none opens, shownAt stays at the origin and the check
        // fails.
        QTimer::singleShot(0, [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                shownAt = menu->pos();
                menu->close();
            }
        });
        key(k, m);
        EXPECT_EQ(shownAt, expected) << k;
    }
    // Closes whatever popup F10 may open, so that it cannot stay open into later steps.
    QTimer::singleShot(0, [] { // F10 alone is not the menu
        if (QWidget* menu = QApplication::activePopupWidget())
            menu->close();
    });
    key(Qt::Key_F10);
    EXPECT_EQ(table().size(), 6);
}

TEST_F(Pruning, UntitledEntriesShowTheirUrlGreyedAndReadable)
{
    open(Document(3, {1}));
    EXPECT_EQ(shownTitle(0), QStringLiteral("T0"));
    EXPECT_EQ(shownTitle(1), QStringLiteral("https://e1.example/"));
    const QModelIndex untitled = list().model()->index(1, 0);
    const QColor grey = list().model()->data(untitled, Qt::ForegroundRole).value<QBrush>().color();
    const QColor background = list().palette().color(QPalette::Active, QPalette::Base);
    EXPECT_GE(ContrastRatio(grey, background), kReadableContrast);
    // Still set apart from the titled rows, which show the normal text.
    const QColor text = list().palette().color(QPalette::Active, QPalette::Text);
    // The grey has to be readable and still fainter than normal text, so its contrast has both a
    // lower and an upper bound.
    EXPECT_GT(ContrastRatio(text, background), ContrastRatio(grey, background));
    // A titled row gives no colour of its own and leaves the choice to the palette.
    EXPECT_FALSE(list().model()->index(0, 0).data(Qt::ForegroundRole).isValid());

    // A dark theme chosen while the program runs: the grey follows it.
    const QPalette before = QGuiApplication::palette();
    QPalette dark = before;
    dark.setColor(QPalette::Base, Qt::black);
    dark.setColor(QPalette::Text, Qt::white);
    // On black this disabled colour has a contrast of only about 1.6 to 1 by the WCAG formula, so
    // taking it over unchanged would leave the text barely legible.
    dark.setColor(QPalette::Disabled, QPalette::Text, QColor(0x30, 0x30, 0x30));
    QApplication::setPalette(dark);
    const QColor darkGrey =
        list().model()->data(untitled, Qt::ForegroundRole).value<QBrush>().color();
    // The palette belongs to the whole application, so it is put back as soon as the colour has
    // been read.
    QApplication::setPalette(before);
    EXPECT_GE(ContrastRatio(darkGrey, Qt::black), kReadableContrast);
    EXPECT_NE(darkGrey, grey);
    EXPECT_EQ(list().List(1), QString()); // display only: the table keeps the empty title
    EXPECT_TRUE(save().contains("<A HREF=\"https://e1.example/\" > </A><BR>"));
}

} // namespace

namespace {

TEST(PruningHelp, DescribesEveryNewCommandAndKey)
{
    // The help page is read from the resources built into the program, so this checks the text
    // that is shipped.
    QFile doc(QStringLiteral(":/help/corvana.html"));
    ASSERT_TRUE(doc.open(QIODevice::ReadOnly));
    const QByteArray html = doc.readAll();
    // The search runs over the HTML source, so a phrase divided by a tag or a line break would not
    // be found.
    for (const char* text :
         {"Edit, Undo", "Edit, Redo", "Ctrl+Z", "Ctrl+Y", "Ctrl+Shift+Z", "Edit, Find...", "Ctrl+F",
          "Esc", "Remove Duplicate Links", "Ctrl+A", "Shift+F10", "of 4,000 shown", "status bar"})
        EXPECT_TRUE(html.contains(text)) << text;
}

} // namespace
