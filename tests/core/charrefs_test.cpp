#include "extract/charrefs.h"

#include <gtest/gtest.h>

using namespace corvana;

namespace {

struct RefCase
{
    const char* name;
    QString raw;
    QString shown;
};

class CharacterReferences : public ::testing::TestWithParam<RefCase>
{
};

TEST_P(CharacterReferences, AreDecodedForReading)
{
    EXPECT_EQ(DecodeCharacterReferences(GetParam().raw), GetParam().shown);
}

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
        RefCase{"named_without_semicolon_kept", QStringLiteral("&amp AT&T"),
                QStringLiteral("&amp AT&T")},
        RefCase{"empty_numeric_kept", QStringLiteral("&#; &#x; &"), QStringLiteral("&#; &#x; &")},
        RefCase{"decoded_once", QStringLiteral("&amp;lt; &&amp;"), QStringLiteral("&lt; &&")},
        RefCase{"nothing_to_do", QStringLiteral("plain title"), QStringLiteral("plain title")}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
