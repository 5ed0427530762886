// The list as it shows a document: titles and addresses decoded for reading, Enter and Delete
// on the selected entry.
#include "fakes.h"
#include "ui/vexilpopup.h"

#include <QAccessible>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <functional>

using namespace corvana;
using namespace corvana::test;

namespace {

// Checks the link list in two ways. The first fixture drives the whole window with a three-link
// document and looks at what the list displays, what a save writes and what opening a link hands
// over. The second puts the list box and a plain QListView on one shared model, does the same
// things to both, and compares their state as text or their screen contents as hashes. Since the
// views keep their own scroll position, selection and current row, a step must reach both before
// they are compared.
const QByteArray kDoc = "<a href=\"https://a.example/?x=1&amp;y=2\">Tom &amp; Jerry</a>"
                        "<a href=\"https://b.example/\">caf&eacute; &#x1F600;</a>"
                        "<a href=\"https://c.example/\">Won&#39;t &lt;b&gt;</a>";

class ListedLinks : public WindowTest
{
protected:
    // The base set-up comes first because starting the window and opening the document build on
    // it. Every test then begins with three rows and no selected entry.
    void SetUp() override
    {
        WindowTest::SetUp();
        start();
        openDocument(kDoc);
    }
    // Asks the list's own model, so this is the text a view would draw or show as a hint. List(),
    // titles() and urls() give the stored text, with its entities still in place.
    QVariant shown(int row, int role = Qt::DisplayRole)
    {
        ListBox& list = window().List1(1);
        return list.model()->data(list.model()->index(row, 0), role);
    }
};

TEST_F(ListedLinks, TitlesShowDecodedWhileTheTableKeepsThemRaw)
{
    EXPECT_EQ(shown(0).toString(), QStringLiteral("Tom & Jerry"));
    // The four bytes are the UTF-8 form of U+1F600, which the document writes as &#x1F600;. A
    // character outside the 16-bit range must survive decoding as a surrogate pair.
    EXPECT_EQ(shown(1).toString(), QString::fromUtf8("café \xF0\x9F\x98\x80"));
    // Decoding turns &lt;b&gt; into the plain characters <b>, which must be shown as text and not
    // taken for markup.
    EXPECT_EQ(shown(2).toString(), QStringLiteral("Won't <b>"));
    EXPECT_EQ(window().List1(1).List(0), QStringLiteral("Tom &amp; Jerry"));
    const QString out = box.path(QStringLiteral("out.txt"));
    // The answer has to be in place before the command is triggered, because the command asks the
    // dialog for its target while it runs.
    dialog.choose(out);
    Trigger(window(), "mnuSaveSelectedLinks");
    // The saved file carries the raw text: &amp; is still &amp; in both the address and the title.
    // Writing the decoded form would change what the HTML means when it is read again.
    EXPECT_TRUE(ReadBytes(out).startsWith(
        "<A HREF=\"https://a.example/?x=1&amp;y=2\" > Tom &amp; Jerry</A><BR>\r\n"));
}

TEST_F(ListedLinks, TooltipIsTheDecodedAddress)
{
    EXPECT_EQ(shown(0, Qt::ToolTipRole).toString(), QStringLiteral("https://a.example/?x=1&y=2"));
    EXPECT_EQ(shown(2, Qt::ToolTipRole).toString(), QStringLiteral("https://c.example/"));
    // Removing row 0 moves the second link up. The hint for row 0 must then be the address of
    // b.example, so a hint may not stay tied to an old row number.
    window().List1(1).SetListIndex(0);
    window().Popup().mnuRemoveLink_Click();
    EXPECT_EQ(shown(0, Qt::ToolTipRole).toString(), QStringLiteral("https://b.example/"));
}

TEST_F(ListedLinks, EnterOpensTheSelectedLinkLikeADoubleClick)
{
    QTest::keyClick(&window().List1(1), Qt::Key_Return);
    EXPECT_TRUE(ole.files.empty()); // nothing selected
    window().List1(1).SetListIndex(0);
    QTest::keyClick(&window().List1(1), Qt::Key_Return);
    window().List1(1).SetListIndex(2);
    QTest::keyClick(&window().List1(1), Qt::Key_Enter);
    // Three key presses but two shortcuts, as the first press had no selected entry. Return is the
    // main key and Enter the one on the keypad, and both must work. The assertion is fatal because
    // the next lines index the vector.
    ASSERT_EQ(ole.contents.size(), 2u);
    // "&amp;" in the document is "&" in the address, as a browser reads it.
    EXPECT_EQ(ole.contents[0], "[InternetShortcut]\r\nURL=https://a.example/?x=1&y=2\r\n");
    EXPECT_EQ(ole.contents[1], "[InternetShortcut]\r\nURL=https://c.example/\r\n");
}

TEST_F(ListedLinks, DeleteRemovesTheSelectedEntryLikeRemoveLink)
{
    QTest::keyClick(&window().List1(1), Qt::Key_Delete);
    EXPECT_EQ(titles().size(), 3); // nothing selected
    window().List1(1).SetListIndex(1);
    QTest::keyClick(&window().List1(1), Qt::Key_Delete);
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("Tom &amp; Jerry"),
                                     QStringLiteral("Won&#39;t &lt;b&gt;")}));
    // The addresses must lose the same row as the titles. If one list kept its entry, later rows
    // would pair a title with the wrong address.
    EXPECT_EQ(urls(), (QStringList{QStringLiteral("https://a.example/?x=1&amp;y=2"),
                                   QStringLiteral("https://c.example/")}));
    EXPECT_EQ(window().List1(1).ListIndex(), 1); // the entry that took its place
}

} // namespace

// The list box works out each row's place itself instead of laying out every row. Qt's own
// QListView, with uniform sizes on the same rows, is the reference for where rows are, how
// the bars, keys, hints and selections move, and what is painted.
class ListGeometry : public ::testing::Test
{
protected:
    // Gives both views the same model, selection mode, size and current row, so that a later
    // difference comes from the list box itself. A fatal failure here keeps the test body from
    // running.
    void SetUp() override
    {
        QStringList titles;
        for (int i = 0; i < 1000; ++i) // the last one widest: rows take its width
            titles << QStringLiteral("Title %1").arg(i) + QString(i == 999 ? 60 : 0, u'w');
        model.setTable(TextList::FromStrings(titles), TextList::FromStrings(titles));
        reference.setModel(&model);
        reference.setUniformItemSizes(true);
        for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(&list),
                                        static_cast<QAbstractItemView*>(&reference)}) {
            // Extended selection is what gives Shift, Ctrl and dragging their meaning in the key
            // and mouse steps.
            view->setSelectionMode(QAbstractItemView::ExtendedSelection);
            view->resize(220, 157);
            view->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
        }
        QCoreApplication::processEvents();
        // Whichever took the focus made its first row current.
        for (QAbstractItemView* view :
             {static_cast<QAbstractItemView*>(&list), static_cast<QAbstractItemView*>(&reference)})
            view->setCurrentIndex(model.index(0));
    }

    // Both views' state side by side, as text, so that a difference names itself.
    template <typename F> void expectSame(const char* step, F&& f)
    {
        // A scroll bar is shown or hidden one turn of the event loop after its range changed.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        // The callback sees both views through their common base class, so one piece of code
        // questions both. It returns text, which lets a failure print the two states.
        EXPECT_EQ(f(static_cast<QAbstractItemView&>(list)),
                  f(static_cast<QAbstractItemView&>(reference)))
            << step;
    }
    // Writes down bars, current row, selection, row rectangles and hit tests as lines of text. The
    // questions include rows and points out of view, where the two views must agree as well.
    void expectSameState(const char* step)
    {
        expectSame(step, [](QAbstractItemView& v) {
            QStringList s;
            const QScrollBar* bar = v.verticalScrollBar();
            s << QStringLiteral("bar %1..%2 page %3 at %4")
                     .arg(bar->minimum())
                     .arg(bar->maximum())
                     .arg(bar->pageStep())
                     .arg(bar->value());
            s << QStringLiteral("h-bar %1..%2 at %3")
                     .arg(v.horizontalScrollBar()->minimum())
                     .arg(v.horizontalScrollBar()->maximum())
                     .arg(v.horizontalScrollBar()->value());
            s << QStringLiteral("current %1").arg(v.currentIndex().row());
            // Rows, not ranges: QListView may split one run into two ranges.
            std::vector<int> rows;
            for (const QModelIndex& i : v.selectionModel()->selectedIndexes())
                rows.push_back(i.row());
            // The selection model promises no row order, and the run search below needs ascending
            // rows.
            std::sort(rows.begin(), rows.end());
            QStringList runs;
            // Folds neighbouring rows into runs. For rows 3, 4, 5, 9, j moves from 0 to 2 and
            // gives "3-5", then i starts at 3 and gives "9-9". An empty selection gives no runs.
            for (std::size_t i = 0; i < rows.size();) {
                std::size_t j = i;
                while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1)
                    ++j;
                runs << QStringLiteral("%1-%2").arg(rows[i]).arg(rows[j]);
                i = j + 1;
            }
            s << QStringLiteral("selected ") + runs.join(u',');
            const int top = v.indexAt(QPoint(10, 0)).row();
            // The fixed rows cover both ends and the middle, and top and top + 1 follow the scroll
            // position. Once the table has shrunk to two rows, 500, 998 and 999 ask about rows
            // that do not exist, and the answers must still match.
            for (const int row : {0, 1, top, top + 1, 500, 998, 999}) {
                const QRect r = v.visualRect(v.model()->index(row, 0));
                s << QStringLiteral("row %1 at %2,%3 %4x%5")
                         .arg(row)
                         .arg(r.x())
                         .arg(r.y())
                         .arg(r.width())
                         .arg(r.height());
            }
            // Some points lie outside the view: above it, far below it, left of it and, at x =
            // 700, right of its 220 pixels. A point with no row under it is written as -1.
            for (const QPoint p :
                 {QPoint(10, 0), QPoint(10, 5), QPoint(10, 40), QPoint(10, 156), QPoint(10, 2000),
                  QPoint(10, -3), QPoint(-1, 5), QPoint(200, 5), QPoint(700, 5)}) {
                s << QStringLiteral("at %1,%2 -> %3").arg(p.x()).arg(p.y()).arg(v.indexAt(p).row());
            }
            return s.join(u'\n').toStdString();
        });
    }
    // What the window shows: after a scroll, the rows moved on screen plus those painted anew.
    static std::string painted(QAbstractItemView& v)
    {
        // Grabs the screen instead of having the widget render itself again, since a fresh render
        // would hide rows that a scroll had moved wrongly. Converting to one format makes the
        // bytes comparable.
        const QImage image =
            QGuiApplication::primaryScreen()->grabWindow(v.winId()).toImage().convertToFormat(
                QImage::Format_RGB32);
        return std::to_string(
            qHashBits(image.constBits(), static_cast<size_t>(image.sizeInBytes())));
    }

    // Declared before the views so that it is destroyed after them, as members go in reverse
    // order.
    LinkTableModel model;
    ListBox list{1, model, nullptr};
    QListView reference;
};

TEST_F(ListGeometry, RowsBarsAndHintsAreWhereQListViewPutsThem)
{
    expectSameState("opened");
    for (const auto mode : {QAbstractItemView::ScrollPerItem, QAbstractItemView::ScrollPerPixel}) {
        list.setVerticalScrollMode(mode);
        reference.setVerticalScrollMode(mode);
        expectSameState(QStringLiteral("scrolled per %1").arg(mode).toUtf8());
        for (const auto hint :
             {QAbstractItemView::EnsureVisible, QAbstractItemView::PositionAtTop,
              QAbstractItemView::PositionAtBottom, QAbstractItemView::PositionAtCenter}) {
            // The order matters, because EnsureVisible moves no further than it must and so
            // depends on where the last step ended. The rows mix long jumps, both ends of the
            // table and short moves such as 700 to 690.
            for (const int row : {500, 3, 999, 0, 6, 700, 690, 720}) {
                list.scrollTo(model.index(row), hint);
                reference.scrollTo(model.index(row), hint);
                expectSameState(QStringLiteral("mode %1 hint %2 to row %3")
                                    .arg(mode)
                                    .arg(hint)
                                    .arg(row)
                                    .toUtf8());
            }
        }
    }
    for (const int x : {100, 444, 7}) { // the widest row scrolls sideways
        list.horizontalScrollBar()->setValue(x);
        reference.horizontalScrollBar()->setValue(x);
        expectSameState(QStringLiteral("sideways to %1").arg(x).toUtf8());
    }
    // The table shrinks while both views are still scrolled down and sideways, so old bar values
    // have to be brought back into the new range.
    model.setTable(TextList::FromStrings({QStringLiteral("a"), QStringLiteral("b")}),
                   TextList::FromStrings({QStringLiteral("a"), QStringLiteral("b")}));
    expectSameState("two rows that fit");
}

TEST_F(ListGeometry, KeysClicksAndDragsSelectAsInQListView)
{
    struct Step
    {
        const char* name;
        std::function<void(QAbstractItemView&)> act;
    };
    // The returned lambda copies k and m, as it runs long after this call has ended.
    const auto key = [](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        return [k, m](QAbstractItemView& v) { QTest::keyClick(&v, k, m); };
    };
    // Clicks go to the viewport, where an item view receives its mouse events, while keys go to
    // the view itself.
    const auto click = [](int y, Qt::KeyboardModifiers m = Qt::NoModifier) {
        return [y, m](QAbstractItemView& v) {
            QTest::mouseClick(v.viewport(), Qt::LeftButton, m, QPoint(20, y));
        };
    };
    // The steps build on each other: each starts from the current row, selection anchor and scroll
    // position left by the one before. Adding or moving a step changes what the later ones test.
    const std::vector<Step> steps = {
        {"click a row", click(30)},
        {"down", key(Qt::Key_Down)},
        {"page down", key(Qt::Key_PageDown)},
        {"page down again", key(Qt::Key_PageDown)},
        {"shift+page down", key(Qt::Key_PageDown, Qt::ShiftModifier)},
        {"shift+end", key(Qt::Key_End, Qt::ShiftModifier)},
        {"up", key(Qt::Key_Up)},
        {"page up", key(Qt::Key_PageUp)},
        {"shift+click", click(100, Qt::ShiftModifier)},
        {"ctrl+click", click(10, Qt::ControlModifier)},
        {"home", key(Qt::Key_Home)},
        {"up at the top", key(Qt::Key_Up)},
        {"page up at the top", key(Qt::Key_PageUp)},
        {"end", key(Qt::Key_End)},
        {"page down at the end", key(Qt::Key_PageDown)},
        {"ctrl+a", key(Qt::Key_A, Qt::ControlModifier)},
        {"click a row again", click(60)},
        {"drag over rows",
         [](QAbstractItemView& v) {
             QTest::mousePress(v.viewport(), Qt::LeftButton, {}, QPoint(20, 10));
             // Built by hand so that the event says the left button is held while no button
             // changed state, which is how a drag looks to the view.
             QMouseEvent move(QEvent::MouseMove, QPointF(20, 120),
                              v.viewport()->mapToGlobal(QPointF(20, 120)), Qt::NoButton,
                              Qt::LeftButton, Qt::NoModifier);
             QCoreApplication::sendEvent(v.viewport(), &move);
             QTest::mouseRelease(v.viewport(), Qt::LeftButton, {}, QPoint(20, 120));
         }},
    };
    for (const Step& step : steps) {
        step.act(list);
        step.act(reference);
        expectSameState(step.name);
    }
}

TEST_F(ListGeometry, PaintsTheRowsOnScreenAsQListViewDoes)
{
    for (QAbstractItemView* v :
         {static_cast<QAbstractItemView*>(&list), static_cast<QAbstractItemView*>(&reference)}) {
        v->setFocusPolicy(Qt::NoFocus); // the focus frame would only show on one of them
        v->scrollTo(model.index(500), QAbstractItemView::PositionAtTop);
        v->selectionModel()->select(QItemSelection(model.index(501), model.index(503)),
                                    QItemSelectionModel::ClearAndSelect);
        // NoUpdate makes row 502 current without touching the selection, so rows 501 to 503 stay
        // selected around it.
        v->selectionModel()->setCurrentIndex(model.index(502), QItemSelectionModel::NoUpdate);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(painted(list), painted(reference));
    // Scrolled on screen: what stays is moved, what comes in is painted.
    for (const int by : {1, 3, -2, 9, -11}) {
        for (QAbstractItemView* v :
             {static_cast<QAbstractItemView*>(&list), static_cast<QAbstractItemView*>(&reference)})
            v->verticalScrollBar()->setValue(v->verticalScrollBar()->value() + by);
        // Lets this scroll reach the screen before the next one. Without it several scrolls could
        // be merged into one paint. The steps add up to 0, so the last one returns to the starting
        // row.
        QCoreApplication::processEvents();
        EXPECT_EQ(painted(list), painted(reference)) << "by " << by;
    }
    list.verticalScrollBar()->setValue(list.verticalScrollBar()->maximum());
    reference.verticalScrollBar()->setValue(reference.verticalScrollBar()->maximum());
    list.horizontalScrollBar()->setValue(30);
    reference.horizontalScrollBar()->setValue(30);
    QCoreApplication::processEvents();
    EXPECT_EQ(painted(list), painted(reference)); // the widest, last row, scrolled sideways
}

TEST_F(ListGeometry, FollowsQListViewWhenTheFontTheSizeOrTheRowsChange)
{
    // Applies a change to the list box and then to the reference, for changes made to the views.
    // Changes to the model need no such helper because both views share it.
    const auto both = [&](const std::function<void(QAbstractItemView&)>& f) {
        f(list);
        f(reference);
    };
    // Starting at the bottom makes the later changes harder: each new font, size or row count
    // alters the largest scroll value while the views stand on it.
    both([](QAbstractItemView& v) { v.scrollToBottom(); });
    expectSameState("at the bottom");
    both([](QAbstractItemView& v) {
        QFont font = v.font();
        font.setPointSizeF(font.pointSizeF() * 1.7);
        v.setFont(font);
    });
    expectSameState("a bigger font");
    both([](QAbstractItemView& v) { v.resize(260, 101); });
    expectSameState("a smaller view");
    // "Title 99" itself and "Title 990" to "Title 999" contain the text, which makes 1 + 10 rows.
    model.setFindText(QStringLiteral("Title 99")); // 11 rows left
    expectSameState("a find while at the bottom");
    // A note that widens the last row shown.
    model.setNoteProvider([](qsizetype source) {
        // The number passed in is the row in the whole table, not among the rows shown: 999 is the
        // eleventh row while the find is active.
        return LinkTableModel::Note{source == 999 ? QString(80, u'm') : QString(), {}, false};
    });
    model.notesChanged();
    expectSameState("a wider last row");
    // The note provider stays set, so the full table comes back with a last row wider than at the
    // start.
    model.setFindText(QString());
    expectSameState("the find gone");
}

// Assistive technology finds each row where the list shows it.
TEST_F(ListGeometry, ShowsAssistiveTechnologyTheRowsWhereQListViewDoes)
{
    // Row 400 goes to the top, so the rows asked for below include 399, which lies just above the
    // visible part.
    for (QAbstractItemView* v :
         {static_cast<QAbstractItemView*>(&list), static_cast<QAbstractItemView*>(&reference)})
        v->scrollTo(model.index(400), QAbstractItemView::PositionAtTop);
    expectSame("scrolled", [](QAbstractItemView& v) {
        QAccessibleInterface* view = QAccessible::queryAccessibleInterface(&v);
        QStringList s;
        if (!view || !view->tableInterface())
            return std::string("no table");
        const QPoint origin = v.viewport()->mapToGlobal(QPoint(0, 0));
        for (const int row : {399, 400, 401, 405}) {
            QAccessibleInterface* cell = view->tableInterface()->cellAt(row, 0);
            // Accessible rectangles are in screen coordinates and the two windows may stand in
            // different places. Subtracting the viewport's origin makes them comparable.
            const QRect r = cell ? cell->rect().translated(-origin) : QRect();
            s << QStringLiteral("row %1 at %2,%3 %4x%5 %6")
                     .arg(row)
                     .arg(r.x())
                     .arg(r.y())
                     .arg(r.width())
                     .arg(r.height())
                     .arg(cell ? cell->text(QAccessible::Name) : QString());
        }
        for (const int y : {1, 30, 100}) {
            // The reverse way: childAt expects a screen position, so the origin is added. With the
            // origin at 300,200 and y = 30, it asks about 310,230.
            QAccessibleInterface* at = view->childAt(origin.x() + 10, origin.y() + y);
            s << QStringLiteral("y %1: %2")
                     .arg(y)
                     .arg(at ? at->text(QAccessible::Name) : QString());
        }
        return s.join(u'\n').toStdString();
    });
}
