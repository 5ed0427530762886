// Counts as the locale writes them.
#include "linkcheck/linkresult.h"
#include "platform/numbers.h"

#include <gtest/gtest.h>

using namespace corvana;

namespace {

// The locale is part of the row and handed to GroupedNumber, so the expected text does not depend
// on the machine's own settings.
TEST(GroupedNumber, UsesTheLocalesDigitGrouping)
{
    struct Case
    {
        QLocale locale;
        long long n;
        const char* expected;
    };
    const Case cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), 18390, "18,390"},
        {QLocale(QLocale::English, QLocale::UnitedStates), 5796, "5,796"},
        {QLocale(QLocale::English, QLocale::UnitedStates), 999, "999"},
        {QLocale(QLocale::English, QLocale::UnitedStates), 1234567, "1,234,567"},
        {QLocale(QLocale::English, QLocale::UnitedStates), -1000, "-1,000"},
        {QLocale(QLocale::German, QLocale::Germany), 18390, "18.390"},
        {QLocale::c(), 100000, "100,000"}, // the C locale states no preference
    };
    for (const Case& c : cases)
        EXPECT_EQ(GroupedNumber(c.n, c.locale), QString::fromUtf8(c.expected))
            << c.locale.name().toStdString() << " " << c.n;
}

TEST(GroupedNumber, TheSummaryOfACheckAndItsShorterFormsGroupToo)
{
    // The fifth number is the links not checked (1500) and the sixth the unreachable ones (3000),
    // though the sentence names them the other way round. Two different values make a swap show
    // up.
    const QStringList forms = SummaryForms({12345, 2048, 0, 7, 1500, 3000});
    ASSERT_EQ(forms.size(), 3);
    EXPECT_EQ(forms[0],
              QStringLiteral("12,345 OK \u00b7 2,048 dead \u00b7 0 moved \u00b7 7 "
                             "uncertain \u00b7 3,000 unreachable \u00b7 1,500 not checked"));
    // The forms shrink from the front and then from the back: the second drops the OK count but
    // keeps "0 moved", the third keeps the dead count alone.
    EXPECT_EQ(forms[1],
              QStringLiteral(
                  "2,048 dead \u00b7 0 moved \u00b7 7 uncertain \u00b7 3,000 unreachable \u00b7 "
                  "1,500 not checked"));
    EXPECT_EQ(forms[2], QStringLiteral("2,048 dead"));
    EXPECT_EQ(Summary({12345, 2048, 0, 7, 1500, 3000}), forms[0]);
}

} // namespace

// One sentence stands as written for 1; any other count goes into the other's first place
// marker, so that later markers are still free for the caller.
TEST(CountedSentence, PicksTheSentenceAndGroupsTheCount)
{
    // In the singular %1 is the caller's marker, in the plural it is the count's. QString::arg
    // fills the lowest marker left, so once 4079 has taken %1 the caller's text lands in %2.
    const QString one = QStringLiteral("1 bookmark added in %1 was carried over.");
    const QString many = QStringLiteral("%1 bookmarks added in %2 were carried over.");
    EXPECT_EQ(CountedSentence(1, one, many).arg(QStringLiteral("Firefox")),
              QStringLiteral("1 bookmark added in Firefox was carried over."));
    EXPECT_EQ(CountedSentence(4079, one, many).arg(QStringLiteral("Firefox")),
              QStringLiteral("4,079 bookmarks added in Firefox were carried over."));
    // Zero takes the plural sentence; the singular has its 1 written out.
    EXPECT_EQ(CountedSentence(0, one, many).arg(QStringLiteral("Firefox")),
              QStringLiteral("0 bookmarks added in Firefox were carried over."));
}
