// Greyed text that still reads.
#include "platform/contrast.h"

#include <QPalette>
#include <gtest/gtest.h>

using namespace corvana;

namespace {

TEST(Contrast, RatioFollowsTheGuidelinesFormula)
{
    // Each luminance gets 0.05 added before the lighter is divided by the darker, so black on
    // white gives 1.05 / 0.05 = 21 and two equal colours give 1.
    EXPECT_NEAR(ContrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(ContrastRatio(Qt::white, Qt::white), 1.0, 1e-9);
    EXPECT_NEAR(ContrastRatio(QColor(0x76, 0x76, 0x76), Qt::white), 4.54, 0.01);
    // The greyed text of the default light theme, as rows without a title were shown.
    EXPECT_NEAR(ContrastRatio(QColor(0xbe, 0xbe, 0xbe), Qt::white), 1.86, 0.01);
    EXPECT_DOUBLE_EQ(ContrastRatio(Qt::red, Qt::blue), ContrastRatio(Qt::blue, Qt::red));
}

TEST(Contrast, GreyedTextReachesAReadableContrastAndStaysGreyed)
{
    struct Case
    {
        const char* name;
        QColor base, text, disabledText;
    };
    // The dark row cannot gain much by darkening: black on #2a2a2a gives only about 1.5. In the
    // last row the normal text itself has just 1.6 on white, so the result may have to go past the
    // palette's own text colour.
    const Case cases[] = {
        {"light theme", Qt::white, Qt::black, QColor(0xbe, 0xbe, 0xbe)},
        {"dark theme", QColor(0x2a, 0x2a, 0x2a), QColor(0xee, 0xee, 0xee),
         QColor(0x55, 0x55, 0x55)},
        {"tinted", QColor(0xff, 0xf8, 0xdc), QColor(0x20, 0x20, 0x40), QColor(0xc0, 0xb8, 0xa0)},
        {"faint own text", Qt::white, QColor(0xcc, 0xcc, 0xcc), QColor(0xee, 0xee, 0xee)},
    };
    for (const Case& c : cases) {
        QPalette palette;
        palette.setColor(QPalette::Base, c.base);
        palette.setColor(QPalette::Text, c.text);
        // A colour set without a group goes to the disabled group as well, so this line has to
        // follow the plain Text one or it would be overwritten.
        palette.setColor(QPalette::Disabled, QPalette::Text, c.disabledText);
        const QColor grey = SubduedText(palette);
        EXPECT_GE(ContrastRatio(grey, c.base), kReadableContrast) << c.name;
        // Still set apart from titled rows: no darker than needed.
        EXPECT_LT(ContrastRatio(grey, c.base), kReadableContrast + 1.0) << c.name;
    }
}

// This grey has a contrast of about 6.3 on white and must come back exactly as it was set.
TEST(Contrast, GreyThatAlreadyReadsIsKept)
{
    QPalette palette;
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x60, 0x60, 0x60));
    EXPECT_EQ(SubduedText(palette), QColor(0x60, 0x60, 0x60));
}

} // namespace
