/*
 * Updates, removes and restores rows of one three-row LinkTableModel and checks that its readers
 * agree after each step. An update lies over the table as it was read: the current address, find,
 * copies and written URLs follow it, while the original address and the stored items don't.
 * Updates and removals share one undo stack, so the undo calls must run last step first.
 */
#include "linktable/linktablemodel.h"
#include "extract/charrefs.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace corvana;

namespace {

// Each test gets a fresh model, so undo steps and updates don't carry over between tests.
class UpdatedAddress : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Row 0 is stored escaped, and the expectations on address(0) need this decoder to turn
        // "&amp;" into "&".
        model.setAddressDecoder(DecodeAttributeValue);
        model.setTable(TextList::FromStrings({"https://a/?x=1&amp;y=2", "https://b/", "https://c/"}),
                       TextList::FromStrings({"A", "B", "C"}));
    }
    LinkTableModel model;
};

TEST_F(UpdatedAddress, EveryReaderSeesTheAddressAsGivenAndUndoGivesTheOldOneBack)
{
    // Characters that mean something in markup come through whole.
    const QString given = QStringLiteral("https://b/?q=\"x\"&amp=<1>");
    // The spy must exist before the first update to count its signal; two rows updated in one call
    // give one signal and one undo step.
    QSignalSpy changed(&model, &LinkTableModel::addressesChanged);
    ASSERT_TRUE(model.updateAddresses({{0, given}, {2, given}}, QStringLiteral("Update")));
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(model.undoStack().count(), 1);
    EXPECT_EQ(model.address(0), given);
    EXPECT_EQ(model.originalAddress(0), QStringLiteral("https://a/?x=1&y=2"));
    EXPECT_TRUE(model.isUpdated(0));
    EXPECT_FALSE(model.isUpdated(1));
    // Comparing after decoding checks the round trip without fixing which characters the writer
    // escapes.
    EXPECT_EQ(DecodeAttributeValue(model.writtenUrls().at(0)), given);
    EXPECT_EQ(model.writtenUrls().at(1), QStringLiteral("https://b/"));
    EXPECT_EQ(model.items(LinkTableModel::Urls).at(0), QStringLiteral("https://a/?x=1&amp;y=2"));
    EXPECT_EQ(model.data(model.index(0), Qt::ToolTipRole).toString().section(u'\n', 0, 1),
              given + QStringLiteral("\nMoved from https://a/?x=1&y=2"));

    // Copies are told by the new address.
    EXPECT_EQ(model.copies(Likeness::Same).groupCount(), 1);
    // Rows 0 and 2 now share an address; the later one, 2, counts as the duplicate.
    EXPECT_EQ(model.duplicateSources(), std::vector<qsizetype>{2});
    ASSERT_TRUE(model.removeTableRows({2}));
    EXPECT_EQ(model.copies(Likeness::Same).groupCount(), 0);
    model.setFindText(QStringLiteral("url:amp=<1>"));
    EXPECT_EQ(model.shownCount(), 1);

    model.undoStack().undo(); // the removal
    // The find text stays set through undo and redo, so the shown count follows the addresses: 2
    // with both updated rows back, 0 once they have their old addresses.
    EXPECT_EQ(model.shownCount(), 2);
    model.undoStack().undo(); // the update
    EXPECT_EQ(changed.size(), 2);
    EXPECT_EQ(model.address(0), QStringLiteral("https://a/?x=1&y=2"));
    EXPECT_FALSE(model.isUpdated(0));
    EXPECT_EQ(model.shownCount(), 0);
    EXPECT_TRUE(model.duplicateSources().empty());
    model.undoStack().redo();
    EXPECT_EQ(model.address(2), given);
    EXPECT_EQ(model.shownCount(), 2);
}

TEST_F(UpdatedAddress, WrittenUrlsFollowTheEntriesLeftAndOnlyTheUpdatedOnesChange)
{
    // The bare "&" shows the escaping: it is written as "&amp;".
    const QString given = QStringLiteral("https://c/?a&b");
    ASSERT_TRUE(model.updateAddresses({{2, given}}, QStringLiteral("Update")));
    ASSERT_TRUE(model.removeTableRows({0}));
    const TextList written = model.writtenUrls();
    ASSERT_EQ(written.size(), 2);
    EXPECT_EQ(written.at(0), QStringLiteral("https://b/"));
    EXPECT_EQ(written.at(1), QStringLiteral("https://c/?a&amp;b"));
    // writtenUrl takes the row number of the table as set, writtenUrls a position among the rows
    // left: with row 0 removed, row 2 is at position 1.
    EXPECT_EQ(model.writtenUrl(2), written.at(1));
    EXPECT_EQ(model.writtenUrl(0), QStringLiteral("https://a/?x=1&amp;y=2")); // removed, as read
    // The entry given the address of another is a copy of it; the one it left is not.
    ASSERT_TRUE(model.updateAddresses({{1, given}}, QStringLiteral("Update")));
    EXPECT_EQ(model.duplicateSources(), std::vector<qsizetype>{2});
    model.undoStack().undo(); // the second update
    model.undoStack().undo(); // the removal
    EXPECT_EQ(model.writtenUrls().at(0), QStringLiteral("https://a/?x=1&amp;y=2"));
    EXPECT_TRUE(model.duplicateSources().empty());
}

TEST_F(UpdatedAddress, NothingNewIsNoStep)
{
    // An address equal to the current one, or a row past the end such as 7 of three, returns false
    // and leaves the undo stack empty.
    EXPECT_FALSE(model.updateAddresses({{1, QStringLiteral("https://b/")}}, QStringLiteral("U")));
    EXPECT_FALSE(model.updateAddresses({{7, QStringLiteral("https://x/")}}, QStringLiteral("U")));
    EXPECT_EQ(model.undoStack().count(), 0);
    // A new document forgets the addresses given in the old one.
    ASSERT_TRUE(model.updateAddresses({{1, QStringLiteral("https://x/")}}, QStringLiteral("U")));
    model.setTable(TextList::FromStrings({"https://b/"}), TextList::FromStrings({"B"}));
    EXPECT_EQ(model.address(0), QStringLiteral("https://b/"));
    EXPECT_TRUE(model.updatedAddresses().empty());
}

} // namespace
