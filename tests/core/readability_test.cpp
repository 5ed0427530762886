// Counts as the locale writes them, and greyed text that still reads.
#include "linkcheck/linkresult.h"
#include "platform/contrast.h"
#include "platform/numbers.h"

#include <QPalette>
#include <gtest/gtest.h>

using namespace corvana;

namespace {

TEST(GroupedNumber, UsesTheLocalesDigitGrouping)
{
    struct Case
    {
        QLocale locale;
        long long n;
        const char* expected;
    };
    // 999 is the largest count without a separator and 1234567 needs two, so both the edge and
    // repeated grouping are covered. In -1000 the sign must not count as a digit.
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
    // The last two counts are not in the order of the text: 1500 is "not checked" and 3000 is
    // "unreachable", which the text names first.
    const QStringList forms = SummaryForms({12345, 2048, 0, 7, 1500, 3000});
    // The forms run from longest to shortest: the second drops the OK count, the third keeps the
    // dead count alone. The size is asserted because the indexes below rely on it.
    ASSERT_EQ(forms.size(), 3);
    EXPECT_EQ(forms[0],
              QStringLiteral("12,345 OK \u00b7 2,048 dead \u00b7 0 moved \u00b7 7 "
                             "uncertain \u00b7 3,000 unreachable \u00b7 1,500 not checked"));
    EXPECT_EQ(forms[1],
              QStringLiteral(
                  "2,048 dead \u00b7 0 moved \u00b7 7 uncertain \u00b7 3,000 unreachable \u00b7 "
                  "1,500 not checked"));
    EXPECT_EQ(forms[2], QStringLiteral("2,048 dead"));
    EXPECT_EQ(Summary({12345, 2048, 0, 7, 1500, 3000}), forms[0]);
}

TEST(Contrast, RatioFollowsTheGuidelinesFormula)
{
    // White has relative luminance 1 and black 0, so the ratio is (1 + 0.05) / (0 + 0.05) = 21,
    // the highest possible. Equal colours give 1, the lowest.
    EXPECT_NEAR(ContrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(ContrastRatio(Qt::white, Qt::white), 1.0, 1e-9);
    EXPECT_NEAR(ContrastRatio(QColor(0x76, 0x76, 0x76), Qt::white), 4.54, 0.01);
    // The greyed text of the default light theme, as rows without a title were shown.
    EXPECT_NEAR(ContrastRatio(QColor(0xbe, 0xbe, 0xbe), Qt::white), 1.86, 0.01);
    // The lighter colour goes on top whichever argument it is, so swapping the two changes
    // nothing.
    EXPECT_DOUBLE_EQ(ContrastRatio(Qt::red, Qt::blue), ContrastRatio(Qt::blue, Qt::red));
}

TEST(Contrast, GreyedTextReachesAReadableContrastAndStaysGreyed)
{
    struct Case
    {
        const char* name;
        QColor base, text, disabledText;
    };
    // In the last case even the ordinary text is weak, about 1.6 on white, so it is no help as a
    // darker end to move the grey towards.
    const Case cases[] = {
        {"light theme", Qt::white, Qt::black, QColor(0xbe, 0xbe, 0xbe)},
        {"dark theme", QColor(0x2a, 0x2a, 0x2a), QColor(0xee, 0xee, 0xee),
         QColor(0x55, 0x55, 0x55)},
        {"tinted", QColor(0xff, 0xf8, 0xdc), QColor(0x20, 0x20, 0x40), QColor(0xc0, 0xb8, 0xa0)},
        {"faint own text", Qt::white, QColor(0xcc, 0xcc, 0xcc), QColor(0xee, 0xee, 0xee)},
    };
    for (const Case& c : cases) {
        QPalette palette;
        // setColor without a group sets the role for all colour groups, Disabled included. The
        // disabled text therefore has to be set last, or the ordinary text colour would overwrite
        // it.
        palette.setColor(QPalette::Base, c.base);
        palette.setColor(QPalette::Text, c.text);
        palette.setColor(QPalette::Disabled, QPalette::Text, c.disabledText);
        const QColor grey = SubduedText(palette);
        EXPECT_GE(ContrastRatio(grey, c.base), kReadableContrast) << c.name;
        // Still set apart from titled rows: no darker than needed.
        EXPECT_LT(ContrastRatio(grey, c.base), kReadableContrast + 1.0) << c.name;
    }
}

TEST(Contrast, GreyThatAlreadyReadsIsKept)
{
    QPalette palette;
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x60, 0x60, 0x60));
    // #606060 on white has a ratio of about 6.3, more than the 4.54 of #767676, and must come back
    // exactly, not lightened towards the limit.
    EXPECT_EQ(SubduedText(palette), QColor(0x60, 0x60, 0x60));
}

} // namespace
