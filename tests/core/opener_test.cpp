#include "output/shortcut.h"
#include "platform/shortcutopener.h"
#include "testsupport.h"

#include <gtest/gtest.h>

using namespace corvana;
using namespace corvana::test;

namespace {

TEST(ShortcutOpener, HandsTheShortcutsUrlToTheOpener)
{
    Sandbox box;
    const QString file = box.path(QStringLiteral("temper.url"));
    ASSERT_TRUE(
        WriteShortcutFile(file, u"https://example.org/a?b=c&d=%20e#f", TextEncoding::Utf8).ok);
    std::vector<QUrl> opened;
    ShortcutOpener opener([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    EXPECT_EQ(opener.CreateLink(file), 0);
    EXPECT_EQ(opener.DoVerb(), 0);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened.front().toString(QUrl::FullyEncoded),
              QStringLiteral("https://example.org/a?b=c&d=%20e#f"));
}

TEST(ShortcutOpener, ErrorNumbers)
{
    Sandbox box;
    ShortcutOpener failing([](const QUrl&) { return false; });
    EXPECT_EQ(failing.CreateLink(box.path(QStringLiteral("missing.url"))), 53);
    EXPECT_NE(failing.DoVerb(), 0); // no object: fails, but not with a number that is shown
    EXPECT_NE(failing.DoVerb(), 31031);

    const QString file = box.path(QStringLiteral("temper.url"));
    ASSERT_TRUE(WriteShortcutFile(file, u"https://example.org/", TextEncoding::Utf8).ok);
    EXPECT_EQ(failing.CreateLink(file), 0);
    EXPECT_EQ(failing.DoVerb(), 31031);

    WriteBytes(file, "[Other]\r\nkey=1\r\n");
    EXPECT_NE(failing.CreateLink(file), 0);
    EXPECT_NE(failing.CreateLink(file), 53);
}

} // namespace
