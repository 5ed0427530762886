#include "bookmarkgen.h"
#include "fakes.h"

#include <QDir>
#include <QLabel>
#include <QTest>

using namespace corvana;
using namespace corvana::test;

namespace {

struct BadDocument
{
    const char* name;
    qsizetype entries;      // -1: whatever the bytes give, as long as both lists agree
    const char* firstTitle; // nullptr: not checked
};

class BadInput : public WindowTest, public ::testing::WithParamInterface<BadDocument>
{
};

TEST_P(BadInput, LoadsAndListsWithoutHarm)
{
    start();
    const QString path = box.path(QStringLiteral("bad.htm"));
    WriteBytes(path, test::BadDocument(QLatin1String(GetParam().name)));
    dialog.choose(path);
    Trigger(window(), "mnu_open");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    window().repaint(); // rows with enormous titles must paint quickly too

    EXPECT_TRUE(messages.texts.empty());
    EXPECT_EQ(ShownTitle(window()), QStringLiteral("Corvana-") + path);
    const qsizetype n = window().List1(1).ListCount();
    EXPECT_EQ(window().List1(0).Items().size(), n); // the URL column, read on its own
    if (GetParam().entries >= 0) {
        EXPECT_EQ(n, GetParam().entries);
    }
    if (GetParam().firstTitle && n > 0) {
        EXPECT_EQ(window().List1(1).List(0), QString::fromUtf8(GetParam().firstTitle));
    }
    EXPECT_TRUE(window().Label1().text().isEmpty());
    EXPECT_EQ(window().ProgressBar1().Value(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadInput,
    ::testing::Values(BadDocument{"binary", -1, nullptr}, BadDocument{"nul_bytes", 1000, nullptr},
                      BadDocument{"invalid_utf8", 1000, "Z\xC3\xBCrich \xC3\x83"},
                      BadDocument{"single_line_of_50_mb", 50, "t"},
                      // Each start opens the value of the one before: every other one is listed.
                      BadDocument{"anchor_start_a_million_times", 500000, ""},
                      BadDocument{"unquoted_without_gt", 100000, ""},
                      BadDocument{"quoted_without_gt", 100000, ""},
                      // Each address closes at the next one's quote, so the start inside it
                      // is part of the address: every other one is listed.
                      BadDocument{"unclosed_single_quotes", 50000, ""},
                      BadDocument{"title_without_lt", 1, nullptr},
                      BadDocument{"cr_only_line_ends", 1000, "t"},
                      BadDocument{"empty", 0, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowTest, AFolderChosenAsTheDocumentIsReported)
{
    start();
    const QString folder = box.path(QStringLiteral("folder"));
    QDir().mkpath(folder);
    dialog.choose(folder);
    Trigger(window(), "mnu_open");
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_TRUE(messages.texts.front().contains(folder));
    EXPECT_EQ(ShownTitle(window()), QStringLiteral("Corvana-"));
}

} // namespace
