// The list as it shows a document: titles and addresses decoded for reading, Enter and Delete
// on the selected entry.
#include "fakes.h"
#include "ui/vexilpopup.h"

#include <QTest>

using namespace corvana;
using namespace corvana::test;

namespace {

// Each link exercises a different decoding: a named entity in both address and title, then a named
// letter plus a hex reference beyond the 16-bit range, then a decimal reference and brackets that
// look like a tag once decoded.
const QByteArray kDoc = "<a href=\"https://a.example/?x=1&amp;y=2\">Tom &amp; Jerry</a>"
                        "<a href=\"https://b.example/\">caf&eacute; &#x1F600;</a>"
                        "<a href=\"https://c.example/\">Won&#39;t &lt;b&gt;</a>";

// Each test starts with three rows and nothing selected; the Enter and Delete tests rely on that
// for their first key press.
class ListedLinks : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        start();
        openDocument(kDoc);
    }
    // Asks the model, as the view does when painting, because List() returns the raw text instead.
    QVariant shown(int row, int role = Qt::DisplayRole)
    {
        ListBox& list = window().List1(1);
        return list.model()->data(list.model()->index(row, 0), role);
    }
};

TEST_F(ListedLinks, TitlesShowDecodedWhileTheTableKeepsThemRaw)
{
    EXPECT_EQ(shown(0).toString(), QStringLiteral("Tom & Jerry"));
    EXPECT_EQ(shown(1).toString(), QString::fromUtf8("café \xF0\x9F\x98\x80"));
    EXPECT_EQ(shown(2).toString(), QStringLiteral("Won't <b>"));
    EXPECT_EQ(window().List1(1).List(0), QStringLiteral("Tom &amp; Jerry"));
    const QString out = box.path(QStringLiteral("out.txt"));
    // The path has to be in place before the command is triggered, since the save asks the dialog
    // for it.
    dialog.choose(out);
    Trigger(window(), "mnuSaveSelectedLinks");
    EXPECT_TRUE(ReadBytes(out).startsWith(
        "<A HREF=\"https://a.example/?x=1&amp;y=2\" > Tom &amp; Jerry</A><BR>\r\n"));
}

TEST_F(ListedLinks, TooltipIsTheDecodedAddress)
{
    EXPECT_EQ(shown(0, Qt::ToolTipRole).toString(), QStringLiteral("https://a.example/?x=1&y=2"));
    EXPECT_EQ(shown(2, Qt::ToolTipRole).toString(), QStringLiteral("https://c.example/"));
    // Removing row 0 moves b.example up from row 1, so the tooltip must follow the shifted rows.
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
    // Qt reports the keypad key as Key_Enter and the main one as Key_Return, so both are tried.
    QTest::keyClick(&window().List1(1), Qt::Key_Enter);
    // ASSERT rather than EXPECT, because the lines below index both elements.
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
    // Titles and addresses are checked separately, so a removal that touched just one of them
    // would show.
    EXPECT_EQ(urls(), (QStringList{QStringLiteral("https://a.example/?x=1&amp;y=2"),
                                   QStringLiteral("https://c.example/")}));
    EXPECT_EQ(window().List1(1).ListIndex(), 1); // the entry that took its place
}

} // namespace
