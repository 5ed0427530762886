/*
 * Follows a link from the text in a list through a shortcut file to the program that opens it.
 * ShortcutUrl makes the address absolute, WriteShortcutFile stores it, CreateLink loads the file
 * and DoVerb passes the address on, so CreateLink has to succeed first. Both calls return 0 or an
 * error number. Several tests give ShortcutOpener a lambda that records what it receives;
 * OpenerArguments also runs a real process, a script placed first in PATH.
 */
#include "output/shortcut.h"
#include "services/shortcutopener.h"
#include "testsupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <gtest/gtest.h>
#include <optional>

using namespace corvana;
using namespace corvana::test;

namespace {

// The address already holds an escape, a query and a fragment. It must arrive unchanged: %20 must
// not turn into %2520.
TEST(ShortcutOpener, HandsTheShortcutsUrlToTheOpener)
{
    Sandbox box;
    const QString file = box.path(QStringLiteral("temper.url"));
    ASSERT_TRUE(
        WriteShortcutFile(file, u"https://example.org/a?b=c&d=%20e#f", TextEncoding::Utf8).ok);
    std::vector<QString> opened;
    // The lambda refers to the vector, which therefore is declared before the opener and outlives
    // it. Returning true reports a successful start.
    ShortcutOpener opener([&](const QString& url) {
        opened.push_back(url);
        return true;
    });
    EXPECT_EQ(opener.CreateLink(file), 0);
    EXPECT_EQ(opener.DoVerb(), 0);
    // Stops the test when nothing was opened, because front() on an empty vector is undefined.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened.front(), QStringLiteral("https://example.org/a?b=c&d=%20e#f"));
}

TEST(ShortcutOpener, ErrorNumbers)
{
    Sandbox box;
    // This opener refuses every address, so the failure of DoVerb after a successful CreateLink
    // comes from the opener and not from the file.
    ShortcutOpener failing([](const QString&) { return false; });
    EXPECT_EQ(failing.CreateLink(box.path(QStringLiteral("missing.url"))), 53);
    EXPECT_NE(failing.DoVerb(), 0); // no object: fails, but not with a number that is shown
    EXPECT_NE(failing.DoVerb(), 31031);

    const QString file = box.path(QStringLiteral("temper.url"));
    ASSERT_TRUE(WriteShortcutFile(file, u"https://example.org/", TextEncoding::Utf8).ok);
    EXPECT_EQ(failing.CreateLink(file), 0);
    // A loaded shortcut whose opener returns false gives 31031, the number that a missing object
    // must not give.
    EXPECT_EQ(failing.DoVerb(), 31031);

    // The file exists but has no shortcut section. Loading must fail, yet with another number than
    // the 53 of a missing file.
    WriteBytes(file, "[Other]\r\nkey=1\r\n");
    EXPECT_NE(failing.CreateLink(file), 0);
    EXPECT_NE(failing.CreateLink(file), 53);
}

// The shortcut file holds the document's own bytes; the opener reads them in the document's
// encoding, so every byte means what the document meant by it.
struct EncodedUrlCase
{
    // Also becomes the name of the test, so it may hold only letters, digits and underscores.
    const char* name;
    QByteArray bytes;
    // Empty when the document's encoding is not known.
    std::optional<TextEncoding> encoding;
    QString received;
};

// Adds nothing to the fixture; it gives the parameterized suite its name and parameter type.
class EncodedUrls : public ::testing::TestWithParam<EncodedUrlCase>
{
};

TEST_P(EncodedUrls, ReachTheOpenerAsUtf8)
{
    Sandbox box;
    const QString file = box.path(QStringLiteral("temper.url"));
    // This overload takes bytes and no encoding, so the file holds exactly the bytes of the case.
    ASSERT_TRUE(WriteShortcutFile(file, GetParam().bytes.toStdString()).ok);
    std::vector<QString> opened;
    ShortcutOpener opener([&](const QString& url) {
        opened.push_back(url);
        return true;
    });
    // Set before CreateLink, so the encoding is known by the time the file is read.
    opener.SourceEncoding = GetParam().encoding;
    ASSERT_EQ(opener.CreateLink(file), 0);
    EXPECT_EQ(opener.DoVerb(), 0);
    EXPECT_EQ(opened, std::vector<QString>{GetParam().received});
}

// The bytes are decoded to characters first and then escaped as UTF-8. In windows-1252 the byte 80
// is the euro sign, which is E2 82 AC in UTF-8 and so arrives as %E2%82%AC; escaping the byte
// directly would give %80, which means something else to a server expecting UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Cases, EncodedUrls,
    ::testing::Values(EncodedUrlCase{"windows_1252", "http://a.example/caf\xE9/\x80\x9F",
                                     TextEncoding::Windows1252(),
                                     QStringLiteral("http://a.example/caf%C3%A9/%E2%82%AC%C5%B8")},
                      EncodedUrlCase{"windows_1251", "http://a.example/\xC4\xE0",
                                     TextEncoding::FromLabel("windows-1251"),
                                     QStringLiteral("http://a.example/%D0%94%D0%B0")},
                      EncodedUrlCase{"utf8", "http://a.example/caf\xC3\xA9", TextEncoding::Utf8,
                                     QStringLiteral("http://a.example/caf%C3%A9")},
                      // Not told: UTF-8 when the bytes are, otherwise each byte its own character.
                      EncodedUrlCase{"unknown", "http://a.example/caf\xE9", std::nullopt,
                                     QStringLiteral("http://a.example/caf%C3%A9")}),
    [](const auto& info) { return std::string(info.param.name); });

// The system passes at most 128 KiB to a program: a longer address is refused as too long,
// not reported as a missing browser.
TEST(ShortcutOpener, AddressTooLongForTheSystemIsRefusedAsSuch)
{
    Sandbox box;
    const QString file = box.path(QStringLiteral("temper.url"));
    std::vector<qsizetype> opened;
    ShortcutOpener opener([&](const QString& url) {
        opened.push_back(url.size());
        return true;
    });
    const QString head = QStringLiteral("https://a.example/");
    // Tries the longest address allowed, one character more, and a full 1,048,576 characters. The
    // filler is shortened by the length of the head, so the whole address has exactly the wanted
    // size.
    for (const qsizetype size : {kMaxOpenerArgument, kMaxOpenerArgument + 1, qsizetype{1} << 20}) {
        ASSERT_TRUE(
            WriteShortcutFile(file, head + QString(size - head.size(), u'x'), TextEncoding::Utf8)
                .ok);
        // Even an address that is too long loads without error; the length is judged in DoVerb.
        ASSERT_EQ(opener.CreateLink(file), 0);
        EXPECT_EQ(opener.DoVerb(), size <= kMaxOpenerArgument ? 0 : oleerror::kAddressTooLong)
            << size;
    }
    // Counted after percent-encoding: 50,000 blanks are 150,000 characters.
    ASSERT_TRUE(WriteShortcutFile(file, head + QString(50000, u' ') + u'x', TextEncoding::Utf8).ok);
    // In the file the address has only 18 + 50,000 + 1 = 50,019 characters. Escaped it has 18 +
    // 150,000 + 1 = 150,019, more than the 131,072 bytes of 128 KiB.
    ASSERT_EQ(opener.CreateLink(file), 0);
    EXPECT_EQ(opener.DoVerb(), oleerror::kAddressTooLong);
    // Four addresses were tried and one got through: the refused ones never reached the opener.
    EXPECT_EQ(opened, std::vector<qsizetype>{kMaxOpenerArgument});
}

// A listed link, from a document in /home/u/b, on its way to the desktop's opener: what the
// shortcut file holds and what a stand-in xdg-open receives as its arguments, one a line.
struct OpenerCase
{
    const char* name;
    // The link as it stands in the list, before it is resolved against the document.
    QString listed;
    QString shortcut; // the URL in temper.url
    QString received; // empty: the opener is never started
};

class OpenerArguments : public ::testing::TestWithParam<OpenerCase>
{
};

TEST_P(OpenerArguments, NeverAnOptionAndAbsoluteUrlsExactly)
{
    const OpenerCase& c = GetParam();
    Sandbox box;
    const QString bin = box.path(QStringLiteral("bin"));
    const QString got = box.path(QStringLiteral("got.txt"));
    ASSERT_TRUE(QDir().mkpath(bin));
    const QString stub = bin + QStringLiteral("/xdg-open");
    // The script writes one line per argument, so an address split in two would show as two lines.
    // It writes to a .part file and renames it at the end; the waiting loop below thus never finds
    // a half-written got.txt.
    WriteBytes(stub, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" +
                         QFile::encodeName(got) + ".part\"\nmv \"" + QFile::encodeName(got) +
                         ".part\" \"" + QFile::encodeName(got) + "\"\n");
    // Without the execute permission the search through PATH would pass over the script.
    ASSERT_TRUE(
        QFile::setPermissions(stub, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // The old value is kept to be put back later, as the environment belongs to the whole process.
    // With the folder in front, the script is found before an installed xdg-open.
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin) + ':' + path);

    const QString url = ShortcutUrl(c.listed, QStringLiteral("/home/u/b/links.html"));
    EXPECT_EQ(url, c.shortcut);
    const QString file = box.path(QStringLiteral("temper.url"));
    ASSERT_TRUE(WriteShortcutFile(file, url, TextEncoding::Utf8).ok);
    // Where nothing may be opened, an opener that counts stands in for xdg-open.
    int handedOn = 0;
    // The default constructor gives the opener that starts xdg-open; the lambda only counts, and
    // its count must stay 0.
    ShortcutOpener opener = c.received.isEmpty() ? ShortcutOpener([&handedOn](const QString&) {
        ++handedOn;
        return true;
    })
                                                 : ShortcutOpener();
    ASSERT_EQ(opener.CreateLink(file), 0);
    const int error = opener.DoVerb();
    // The stand-in runs on its own; its file says it has.
    const QDeadlineTimer deadline(60000);
    // Looks every 50 ms for up to a minute, and not at all when nothing should start. If the file
    // never comes, the comparison below fails.
    while (!c.received.isEmpty() && !QFileInfo::exists(got) && !deadline.hasExpired())
        QThread::msleep(50);
    qputenv("PATH", path);
    if (c.received.isEmpty()) {
        // An empty or blank address loads like any other and is refused only by DoVerb, with its
        // own error number.
        EXPECT_EQ(error, oleerror::kNoAddress);
        EXPECT_EQ(handedOn, 0);
    } else {
        EXPECT_EQ(error, 0);
        EXPECT_EQ(QString::fromUtf8(ReadBytes(got)), c.received + u'\n');
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpenerArguments,
    ::testing::Values(
        OpenerCase{"double_dash_option", QStringLiteral("--help"),
                   QStringLiteral("file:///home/u/b/--help"),
                   QStringLiteral("file:///home/u/b/--help")},
        OpenerCase{"short_option", QStringLiteral("-x"), QStringLiteral("file:///home/u/b/-x"),
                   QStringLiteral("file:///home/u/b/-x")},
        OpenerCase{"relative_with_space", QStringLiteral("sub/page two.htm"),
                   QStringLiteral("file:///home/u/b/sub/page%20two.htm"),
                   QStringLiteral("file:///home/u/b/sub/page%20two.htm")},
        OpenerCase{"parent_folder", QStringLiteral("../up.htm#top"),
                   QStringLiteral("file:///home/u/up.htm#top"),
                   QStringLiteral("file:///home/u/up.htm#top")},
        OpenerCase{"absolute_untouched", QStringLiteral("HTTP://Example.COM/A%7eB?x=%41"),
                   QStringLiteral("HTTP://Example.COM/A%7eB?x=%41"),
                   QStringLiteral("HTTP://Example.COM/A%7eB?x=%41")},
        OpenerCase{"quotes_and_entities_kept", QStringLiteral("https://x.example/?q=\"a\"&amp;b"),
                   QStringLiteral("https://x.example/?q=\"a\"&amp;b"),
                   QStringLiteral("https://x.example/?q=\"a\"&amp;b")},
        OpenerCase{"non_ascii_and_space", QStringLiteral("https://de.example/Stra\u00DFe 1"),
                   QStringLiteral("https://de.example/Stra\u00DFe 1"),
                   QStringLiteral("https://de.example/Stra%C3%9Fe%201")},
        OpenerCase{"empty", QString(), QString(), QString()},
        OpenerCase{"blank", QStringLiteral("  "), QStringLiteral("  "), QString()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OpenerArgument, OnlyTextWithASchemeIsPassedOn)
{
    for (const char* refused :
         {"", "-", "--help", "-x:y", "1http://a", "://a", "page.htm", "a b:c"})
        EXPECT_FALSE(OpenerArgument(QString::fromUtf8(refused))) << refused;
    EXPECT_EQ(OpenerArgument(QStringLiteral("mailto:a@b.example")),
              QStringLiteral("mailto:a@b.example"));
    // Hyphen, dot and plus are allowed after the first letter, and the tab behind the colon is
    // escaped instead of causing a refusal.
    EXPECT_EQ(OpenerArgument(QStringLiteral("x-y.z+w:\t")), QStringLiteral("x-y.z+w:%09"));
}

// Relative links with no document to resolve them against are never passed on.
TEST(ShortcutUrl, WithoutADocumentARelativeLinkStaysRelative)
{
    EXPECT_EQ(ShortcutUrl(QStringLiteral("--help"), QString()), QStringLiteral("--help"));
    // Left as it is, the text still begins with a hyphen, so the check in OpenerArgument is what
    // stops it.
    EXPECT_FALSE(OpenerArgument(ShortcutUrl(QStringLiteral("--help"), QString())));
}

} // namespace
