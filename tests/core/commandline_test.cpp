/*
 * Checks how a list of program arguments becomes one action with a document or a browser, and how
 * the texts printed for help, version and browser listing look. A table of argument lists runs
 * through one parameterized test, which adds the program's name and a current folder before it
 * calls the parser and compares the fields of the result. The printed texts are checked on their
 * own, without the parser.
 */
#include "app/commandline.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace corvana;

namespace {

struct LineCase
{
    const char* name;
    QStringList args; // after the program's name
    CommandLine::Action action;
    QString document;
    QString browser = {};
};

class CommandLineCases : public testing::TestWithParam<LineCase>
{
};

TEST_P(CommandLineCases, Parses)
{
    const LineCase& c = GetParam();
    // The first entry is the program's name and is not read as a file, so the "nothing" row still
    // yields no document. The second argument is the current folder: "docs/../b.html" is joined to
    // it and tidied to "/home/u/b.html".
    const CommandLine line = ParseCommandLine(QStringList{QStringLiteral("corvana")} + c.args,
                                              QStringLiteral("/home/u"));
    EXPECT_EQ(line.action, c.action);
    EXPECT_EQ(line.document, c.document);
    EXPECT_EQ(line.browser, c.browser);
    // An error text is present exactly when the action is Error, so a successful parse has to
    // leave it empty.
    EXPECT_EQ(line.error.isEmpty(), c.action != CommandLine::Action::Error);
}

using A = CommandLine::Action;
// --browser takes the next argument whatever it looks like, so "--x" is a profile there, and "--"
// turns "--help" into a file name. The Error rows expect document and browser to be empty, even
// where a good value came first, as "a.html" does before "b.html".
INSTANTIATE_TEST_SUITE_P(
    All, CommandLineCases,
    testing::Values(
        LineCase{"nothing", {}, A::Run, {}},
        LineCase{"absolute", {"/tmp/b.html"}, A::Run, "/tmp/b.html"},
        LineCase{"relative_to_the_current_folder", {"docs/../b.html"}, A::Run, "/home/u/b.html"},
        LineCase{"name_with_blanks_and_equals", {"my x=1;.html"}, A::Run, "/home/u/my x=1;.html"},
        LineCase{"help", {"--help"}, A::Help, {}},
        LineCase{"help_wins_over_a_file", {"a.html", "-h"}, A::Help, {}},
        LineCase{"version", {"--version"}, A::Version, {}},
        LineCase{"a_file_named_like_an_option", {"--", "--help"}, A::Run, "/home/u/--help"},
        LineCase{"dash_alone_is_a_name", {"-"}, A::Run, "/home/u/-"},
        LineCase{"unknown_option", {"--verbose"}, A::Error, {}},
        LineCase{"two_files", {"a.html", "b.html"}, A::Error, {}},
        LineCase{"empty_name", {""}, A::Error, {}},
        LineCase{"list_browsers", {"--browsers"}, A::ListBrowsers, {}},
        LineCase{"help_wins_over_listing", {"--help", "--browsers"}, A::Help, {}},
        LineCase{"browser_profile",
                 {"--browser", "chromium:Profile 1"},
                 A::Run,
                 {},
                 "chromium:Profile 1"},
        LineCase{"browser_profile_joined", {"--browser=firefox:a.b"}, A::Run, {}, "firefox:a.b"},
        LineCase{"browser_profile_like_an_option", {"--browser", "--x"}, A::Run, {}, "--x"},
        LineCase{"browser_without_profile", {"--browser"}, A::Error, {}},
        LineCase{"browser_with_empty_profile", {"--browser="}, A::Error, {}},
        LineCase{"browser_and_a_file", {"--browser", "chromium:Default", "a.html"}, A::Error, {}}),
    [](const testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

TEST(CommandLineTexts, UsageNamesEveryOptionAndVersionTheProgram)
{
    for (const char* option : {"--help", "--version", "FILE", "--browsers", "--browser PROFILE"})
        EXPECT_TRUE(UsageText().contains(QLatin1String(option))) << option;
    EXPECT_TRUE(VersionText().contains(
        QRegularExpression(QStringLiteral("^corvana \\d+\\.\\d+\\.\\d+\n$"))));
}

// Names come from files that anyone may have edited: an escape sequence must not reach the
// terminal raw, and a line break, tab or NUL must not split or end the line.
TEST(BrowserListLine, ControlCharactersAreEscapedOneProfileALine)
{
    // U+009B is one control character but two bytes in UTF-8, and is expected back as the single
    // escape \x9b. The accented letters are no controls and keep their UTF-8 bytes.
    const QString name = QStringLiteral("\x1b[31mRed\tTab\r\nLine") + QChar(u'\0') +
                         QStringLiteral("Nul\x7f") + QChar(u'\x9b') + QStringLiteral("Ünï");
    const QByteArray line =
        BrowserListLine(QStringLiteral("chromium:P\n1"), name, QStringLiteral("/h/P\n1/Bookmarks"))
            .toUtf8();
    // The two tabs between the fields and the closing line feed are the only raw control bytes
    // left in the line.
    EXPECT_EQ(line, QByteArray("chromium:P\\x0a1\t\\x1b[31mRed\\x09Tab\\x0d\\x0aLine\\x00Nul\\x7f"
                               "\\x9b\xc3\x9cn\xc3\xaf\t/h/P\\x0a1/Bookmarks\n"));
    EXPECT_EQ(BrowserListLine(QStringLiteral("firefox:a.b"), QStringLiteral("Firefox — a"),
                              QStringLiteral("/h/a.b/places.sqlite")),
              QStringLiteral("firefox:a.b\tFirefox — a\t/h/a.b/places.sqlite\n"));
}

} // namespace
