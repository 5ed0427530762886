/*
 * Tests a session with one open document: undo and the modified mark, the question before closing
 * or opening another, saving, opening and copying addresses, selecting and finding. The fixture
 * starts the window on ten generated entries with the focus in the list, so a test can press keys
 * at once. Answers to the questions and file dialogs are queued before the command that needs
 * them, and the fakes record what was asked, shown or opened. The addresses hold an encoded
 * ampersand, which tells places that show the decoded address from those that keep the document's
 * text.
 */
#include "fakes.h"
#include "widgets/addresslabel.h"
#include "widgets/findbar.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QStatusBar>
#include <QTest>
#include <functional>

using namespace corvana;
using namespace corvana::test;

namespace {

// n entries in two folders: URL "https://e<i>.example/?a=<i>&amp;b", title "T<i>".
QByteArray Document(int n)
{
    // With n = 10 the headings come before entries 0 and 5 and are named F0 and F5 after them, so
    // T0 to T4 lie in F0 and T5 to T9 in F5.
    QByteArray doc = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n";
    for (int i = 0; i < n; ++i) {
        if (i == 0 || i == n / 2)
            doc += (i == 0 ? "" : "</DL><p>\n") + QByteArray("<DT><H3>F") + QByteArray::number(i) +
                   "</H3>\n<DL><p>\n";
        doc += "<DT><A HREF=\"https://e" + QByteArray::number(i) +
               ".example/?a=" + QByteArray::number(i) + "&amp;b\">T" + QByteArray::number(i) +
               "</A>\n";
    }
    // One pair of tags closes the last folder, the other the outer list.
    return doc + "</DL><p>\n</DL><p>\n";
}

class Session : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        start();
        window().resize(400, 300);
        doc = openDocument(Document(10), QStringLiteral("doc.html"));
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on ten
        // entries.
        ASSERT_EQ(list().ListCount(), 10);
        list().setFocus();
    }
    ListBox& list() { return window().List1(1); }
    // Sends the key straight to the list, wherever the focus is at that moment.
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        QTest::keyClick(&list(), k, m);
    }
    QAction* action(const char* name) { return window().findChild<QAction*>(QLatin1String(name)); }
    // Relies on no row being current after SetUp: the first Down then lands on row 0 instead of
    // row 1, and Delete removes T0.
    void removeFirst()
    {
        key(Qt::Key_Down);
        key(Qt::Key_Delete);
    }

    QString doc;
};

TEST_F(Session, TitleCarriesTheModifiedMarkOnlyWhileTheListDiffers)
{
    EXPECT_EQ(ShownTitle(window()), QStringLiteral("Corvana-") + doc);
    // Qt replaces the [*] placeholder with an asterisk while the window is marked as modified and
    // leaves it out otherwise, so the raw title is the same in both states.
    EXPECT_TRUE(window().windowTitle().endsWith(QStringLiteral("[*]")));
    removeFirst();
    EXPECT_EQ(ShownTitle(window()), QStringLiteral("Corvana-") + doc + u'*');
    Trigger(window(), "mnuUndo");
    EXPECT_EQ(ShownTitle(window()), QStringLiteral("Corvana-") + doc);
    Trigger(window(), "mnuRedo");
    EXPECT_TRUE(window().isWindowModified());
    // Any save of the list counts: here Save Links.
    dialog.choose(box.path(QStringLiteral("links.txt")));
    Trigger(window(), "mnuSaveSelectedLinks");
    EXPECT_FALSE(window().isWindowModified());
}

// One answer to the closing question and what has to follow: whether the window closes and whether
// a file is written.
struct Answer
{
    // Becomes part of the test's name, so it is limited to letters and digits.
    const char* name;
    SaveChoice choice;
    bool dialogSaves; // for Save: the Save dialog is answered, not cancelled
    bool closes;
    bool written;
};

class ExitQuestion : public Session, public ::testing::WithParamInterface<Answer>
{
};

TEST_P(ExitQuestion, ChangedListAsksAndDoesWhatTheAnswerSays)
{
    // Shown explicitly, because the outcome is read from isVisible(), which is false for a window
    // that was never shown.
    window().show();
    removeFirst();
    const QString out = box.path(QStringLiteral("kept.html"));
    messages.choices.push_back(GetParam().choice);
    // The Save dialog is scripted just for the answer that leads to it.
    if (GetParam().choice == SaveChoice::Save) {
        if (GetParam().dialogSaves)
            dialog.choose(out);
        else
            dialog.cancel();
    }
    Trigger(window(), "mnuExit");
    ASSERT_EQ(messages.questions.size(), 1u);
    EXPECT_EQ(messages.questions[0], QStringLiteral("1 link was removed and not saved. Save the "
                                                    "remaining links before closing?"));
    // Save followed by a cancelled dialog leaves the window open like Cancel does, so the unsaved
    // removal is not lost.
    EXPECT_EQ(window().isVisible(), !GetParam().closes);
    EXPECT_EQ(QFile::exists(out), GetParam().written);
    if (GetParam().written) {
        const QByteArray saved = ReadBytes(out);
        // The "<" ends the title, so this looks for the whole title T0.
        EXPECT_FALSE(saved.contains("T0<"));
        // A bookmark file keeps the address encoded as in the document.
        EXPECT_TRUE(saved.contains("HREF=\"https://e1.example/?a=1&amp;b\""));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ExitQuestion,
    ::testing::Values(Answer{"Save", SaveChoice::Save, true, true, true},
                      Answer{"SaveDialogCancelled", SaveChoice::Save, false, false, false},
                      Answer{"Discard", SaveChoice::Discard, false, true, false},
                      Answer{"Cancel", SaveChoice::Cancel, false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Session, UnchangedListClosesWithoutAQuestion)
{
    window().show();
    removeFirst();
    Trigger(window(), "mnuUndo"); // back to the document as opened
    Trigger(window(), "mnuExit");
    // The comparison is with the opened document, not with whether anything was ever done: a
    // removal that was undone needs no question.
    EXPECT_TRUE(messages.questions.empty());
    EXPECT_FALSE(window().isVisible());
}

TEST_F(Session, OpenAnotherAsksFirstAndCancelKeepsEverything)
{
    removeFirst();
    // SetUp has already been through the Open dialog, so what matters is that the count does not
    // grow.
    const auto dialogsBefore = dialog.shown.size();
    messages.choices.push_back(SaveChoice::Cancel);
    Trigger(window(), "mnu_open");
    EXPECT_EQ(messages.questions.size(), 1u);
    EXPECT_TRUE(messages.questions[0].endsWith(QStringLiteral("before opening another document?")));
    EXPECT_EQ(dialog.shown.size(), dialogsBefore); // no Open dialog
    EXPECT_EQ(list().ListCount(), 9);
    EXPECT_TRUE(action("mnuUndo")->isEnabled());

    // Opening the same document again after Discard brings back all ten entries, the removed one
    // included.
    messages.choices.push_back(SaveChoice::Discard);
    dialog.choose(doc);
    Trigger(window(), "mnu_open");
    EXPECT_EQ(list().ListCount(), 10);
    EXPECT_FALSE(window().isWindowModified());
}

TEST_F(Session, CtrlSSavesTheBookmarkFileAndTheStatusBarSaysSo)
{
    removeFirst();
    const QString out = box.path(QStringLiteral("pruned.html"));
    dialog.choose(out);
    Trigger(window(), "mnuSaveBookmarks"); // Ctrl+S
    ASSERT_FALSE(dialog.shown.empty());
    EXPECT_EQ(dialog.shown.back().DefaultExt, QStringLiteral(".html"));
    // The folders are written along with the links that are left.
    EXPECT_TRUE(ReadBytes(out).contains("<DT><H3>F5</H3>"));
    // 10 entries less the one removed, with the file name given without its folder.
    EXPECT_EQ(window().statusBar()->currentMessage(),
              QStringLiteral("Saved 9 links to pruned.html."));
    EXPECT_FALSE(window().isWindowModified());
}

TEST_F(Session, EnterOpensTheDecodedAddress)
{
    // From no current row, the first Down reaches T0 and the second T1.
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    ASSERT_EQ(ole.contents.size(), 1u);
    // The shortcut handed over has a plain & where the document has &amp;.
    EXPECT_EQ(ole.contents[0], "[InternetShortcut]\r\nURL=https://e1.example/?a=1&b\r\n");
}

TEST_F(Session, AddressLineShowsTheCurrentEntrysFolderAndDecodedAddress)
{
    // Down makes T0 current and End moves on to T9, which lies in the second folder.
    key(Qt::Key_Down);
    key(Qt::Key_End);
    EXPECT_EQ(window().AddressLine().fullText(),
              QStringLiteral("F5 \u2014 https://e9.example/?a=9&b"));
    EXPECT_TRUE(window().AddressLine().textInteractionFlags() & Qt::TextSelectableByMouse);
    key(Qt::Key_Home);
    EXPECT_EQ(window().AddressLine().fullText(),
              QStringLiteral("F0 \u2014 https://e0.example/?a=0&b"));
}

TEST_F(Session, CopyAddressPutsTheSelectedAddressesAsTextAndUriList)
{
    key(Qt::Key_Down);
    // Shift extends the selection from row 0 to row 1, so two addresses are copied.
    key(Qt::Key_Down, Qt::ShiftModifier);
    Trigger(window(), "mnuCopyAddress"); // Ctrl+C
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    // Checked first, as the pointer is used right below.
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->text(), QStringLiteral("https://e0.example/?a=0&b\nhttps://e1.example/?a=1&b"));
    EXPECT_EQ(data->urls(), (QList<QUrl>{QUrl(QStringLiteral("https://e0.example/?a=0&b")),
                                         QUrl(QStringLiteral("https://e1.example/?a=1&b"))}));
    EXPECT_TRUE(data->hasFormat(QStringLiteral("text/uri-list")));
}

TEST_F(Session, SelectAllSelectsEveryShownEntryAndTheStatusBarCountsThem)
{
    // isHidden() tells the label's own state, which can be read even when its window is not on
    // screen.
    EXPECT_TRUE(window().SelectionCount().isHidden());
    key(Qt::Key_Down);
    Trigger(window(), "mnuSelectAll"); // Ctrl+A
    EXPECT_EQ(list().SelectedRows().size(), 10u);
    EXPECT_FALSE(window().SelectionCount().isHidden());
    EXPECT_EQ(window().SelectionCount().text(), QStringLiteral("10 selected"));
    // In the find field Ctrl+A is the field's own.
    Trigger(window(), "mnuFind");
    FindBar& field = window().FindField();
    QTest::keyClicks(&field, QStringLiteral("e3"));
    // If the list took this key, the field's selection would not be the typed text.
    QTest::keyClick(&field, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(field.selectedText(), QStringLiteral("e3"));
}

TEST_F(Session, ClosingFindKeepsTheEntryCurrentSelectedAndInView)
{
    // Row 8 would be out of view unless closing the field scrolls to it.
    window().resize(400, 160); // too short for all ten rows
    struct Close
    {
        const char* how;
        std::function<void()> close;
    } ways[] = {
        {"Esc in the list", [this] { key(Qt::Key_Escape); }},
        {"Esc in the field", [this] { QTest::keyClick(&window().FindField(), Qt::Key_Escape); }},
        {"Ctrl+F again",
         [this] {
             // Key clicks go to a widget without moving the focus, so the field is given it
             // explicitly.
             window().FindField().setFocus();
             Trigger(window(), "mnuFind");
         }},
    };
    for (const Close& way : ways) {
        Trigger(window(), "mnuFind");
        FindBar& field = window().FindField();
        QTest::keyClicks(&field, QStringLiteral("site:e8.example"));
        ASSERT_EQ(list().model()->rowCount(), 1) << way.how;
        // Down in the field makes the single match current in the list.
        QTest::keyClick(&field, Qt::Key_Down);
        way.close();
        EXPECT_FALSE(field.isVisible()) << way.how;
        ASSERT_EQ(list().model()->rowCount(), 10) << way.how;
        const QModelIndex current = list().currentIndex();
        // The match is row 0 of the filtered list and row 8 of the full one: the entry is
        // followed, not its row number.
        EXPECT_EQ(current.row(), 8) << way.how;
        EXPECT_TRUE(list().selectionModel()->isSelected(current)) << way.how;
        // It is enough that part of the row shows.
        EXPECT_TRUE(list().viewport()->rect().intersects(list().visualRect(current))) << way.how;
        // Goes back to the first row, so the next way of closing cannot pass on what this one left
        // behind.
        key(Qt::Key_Home);
    }
}

TEST_F(Session, FindTermThatCannotBeReadSaysWhyInTheField)
{
    Trigger(window(), "mnuFind");
    FindBar& field = window().FindField();
    // A term with no value after the colon matches nothing, and the tool tip gives an example of a
    // complete one.
    QTest::keyClicks(&field, QStringLiteral("site:"));
    EXPECT_EQ(list().model()->rowCount(), 0);
    EXPECT_TRUE(field.toolTip().contains(QStringLiteral("site:example.org")));
    EXPECT_TRUE(messages.texts.empty()); // never a message box
    // Typing goes on in the same field, so the term is now site:e2.example, which fits one entry
    // and clears the tool tip.
    QTest::keyClicks(&field, QStringLiteral("e2.example"));
    EXPECT_EQ(list().model()->rowCount(), 1);
    EXPECT_TRUE(field.toolTip().isEmpty());
}

} // namespace
