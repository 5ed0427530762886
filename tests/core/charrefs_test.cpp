/*
 * Runs a table of strings holding HTML character references through two decoders, one for text
 * such as titles and one for attribute values such as addresses. One RefCase row feeds both
 * functions in the same test, so it fixes where they agree and where they differ. The rows that
 * differ have a legacy name with no semicolon of its own, followed by a letter or an equals sign.
 */
#include "extract/charrefs.h"

#include <gtest/gtest.h>

using namespace corvana;

namespace {

struct RefCase
{
    // Ends up as the suffix of the test's name, so it must be unique in the table and hold only
    // ASCII letters, digits and underscores, or GoogleTest rejects it.
    const char* name;
    QString raw;
    QString asText;           // in a title
    QString asAttribute = {}; // in an address; the same as in text when null
};

class CharacterReferences : public ::testing::TestWithParam<RefCase>
{
};

TEST_P(CharacterReferences, AreDecodedForReading)
{
    const RefCase& c = GetParam();
    EXPECT_EQ(DecodeCharacterReferences(c.raw), c.asText);
    // The fallback asks for null, not for empty, so a row can still expect an empty attribute
    // value by giving a non-null empty string.
    EXPECT_EQ(DecodeAttributeValue(c.raw), c.asAttribute.isNull() ? c.asText : c.asAttribute);
}

// In "&notit;" the longest known name is "not", so text gives U+00AC and "it;", while an attribute
// keeps the reference because a letter follows. For the same reason "&copy=2" survives in an
// address, but "&amp;lang" becomes "&lang" in both. Output is not scanned again: "&amp;lt;" ends
// as "&lt;". Numbers 128 to 159 go through windows-1252, so 150 gives U+2013. Zero, surrogates and
// values above 0x10FFFF, even one too big for 32 bits, give one U+FFFD each.
INSTANTIATE_TEST_SUITE_P(
    Cases, CharacterReferences,
    ::testing::Values(
        RefCase{"amp", QStringLiteral("Tom &amp; Jerry"), QStringLiteral("Tom & Jerry")},
        RefCase{"decimal", QStringLiteral("Won&#39;t"), QStringLiteral("Won't")},
        RefCase{"lt_gt", QStringLiteral("&lt;b&gt;"), QStringLiteral("<b>")},
        RefCase{"named_latin", QStringLiteral("caf&eacute; &Eacute;t&eacute;"),
                QStringLiteral("café Été")},
        RefCase{"hex_astral", QStringLiteral("&#x1F600;"), QString::fromUtf8("\xF0\x9F\x98\x80")},
        RefCase{"hex_upper_x", QStringLiteral("&#X41;&#x42;"), QStringLiteral("AB")},
        RefCase{"numeric_without_semicolon", QStringLiteral("&#65B"), QStringLiteral("AB")},
        RefCase{"quot_and_apos", QStringLiteral("&quot;a&quot; &apos;b&apos;"),
                QStringLiteral("\"a\" 'b'")},
        RefCase{"nbsp_and_dash", QStringLiteral("a&nbsp;&ndash;&nbsp;b"),
                QStringLiteral("a\u00A0\u2013\u00A0b")},
        RefCase{"windows_1252_range", QStringLiteral("&#150;&#8211;"),
                QStringLiteral("\u2013\u2013")},
        RefCase{"invalid_code_points", QStringLiteral("&#0;&#xD800;&#x110000;&#99999999999;"),
                QStringLiteral("\uFFFD\uFFFD\uFFFD\uFFFD")},
        RefCase{"unknown_name_kept", QStringLiteral("&bogus; &Amp;"),
                QStringLiteral("&bogus; &Amp;")},
        RefCase{"html5_names", QStringLiteral("&AMP;&QUOT;&LT;&GT;&COPY;&REG;&TRADE;"),
                QStringLiteral("&\"<>\u00A9\u00AE\u2122")},
        RefCase{"punctuation_names",
                QStringLiteral("a&colon;&sol;&quest;&num;&period;&comma;&excl;&lpar;"),
                QStringLiteral("a:/?#.,!(")},
        RefCase{"angle_brackets_of_html5", QStringLiteral("&lang;x&rang;"),
                QStringLiteral("\u27E8x\u27E9")},
        RefCase{"two_code_points", QStringLiteral("&NotEqualTilde;&fjlig;"),
                QStringLiteral("\u2242\u0338fj")},
        RefCase{"longest_name_wins", QStringLiteral("&notin; &notit; &ContourIntegral;"),
                QStringLiteral("\u2209 \u00ACit; \u222E"), QStringLiteral("\u2209 &notit; \u222E")},
        RefCase{"legacy_without_semicolon", QStringLiteral("Tom &amp Jerry &copy 2020"),
                QStringLiteral("Tom & Jerry \u00A9 2020")},
        RefCase{"legacy_at_the_end", QStringLiteral("?q=a&amp"), QStringLiteral("?q=a&")},
        RefCase{"legacy_before_a_letter_or_equals", QStringLiteral("?a=1&copy=2&amp;lang=en&notx"),
                QStringLiteral("?a=1\u00A9=2&lang=en\u00ACx"),
                QStringLiteral("?a=1&copy=2&lang=en&notx")},
        RefCase{"non_legacy_needs_semicolon", QStringLiteral("&hellip &lang"),
                QStringLiteral("&hellip &lang")},
        RefCase{"empty_numeric_kept", QStringLiteral("&#; &#x; &"), QStringLiteral("&#; &#x; &")},
        RefCase{"decoded_once", QStringLiteral("&amp;lt; &&amp;"), QStringLiteral("&lt; &&")},
        RefCase{"nothing_to_do", QStringLiteral("plain title"), QStringLiteral("plain title")}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
