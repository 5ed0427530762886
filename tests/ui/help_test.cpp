// The Help menu, the About text, and the help document's word on the keys.
#include "app/commandline.h"
#include "fakes.h"
#include "platform/about.h"
#include "ui/helpmenu.h"

#include <QMenu>
#include <QMenuBar>
#include <QTest>

using namespace corvana;
using namespace corvana::test;

namespace {

using Help = WindowTest;

// The menu is taken by position, as the last one on the bar, and its entries by index. A menu
// added after Help, or a third entry, fails here.
TEST_F(Help, MenuOpensTheHelpAndTellsAboutCorvana)
{
    VEXILfrm& w = start();
    const QList<QAction*> top = w.menuBar()->actions();
    ASSERT_FALSE(top.isEmpty());
    QMenu* menu = top.back()->menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title(), QStringLiteral("&Help"));
    const QList<QAction*> items = menu->actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->text(), QStringLiteral("&Contents"));
    EXPECT_EQ(items[0]->shortcut(), QKeySequence(Qt::Key_F1));
    EXPECT_EQ(items[1]->text(), QStringLiteral("&About Corvana"));

    items[0]->trigger();
    EXPECT_EQ(help.topics, std::vector<int>{kHelpTopic});
    QTest::keyClick(&w.List1(1), Qt::Key_F1); // once, not by both the item and the list
    // The outer parentheses keep the comma in the initializer list from splitting the macro's
    // arguments.
    EXPECT_EQ(help.topics, (std::vector<int>{kHelpTopic, kHelpTopic}));

    items[1]->trigger();
    ASSERT_EQ(messages.texts.size(), 1u);
    const QString about = messages.texts.back();
    // Keeps what follows the first blank, so a text like "name 1.2" gives "1.2"; trimming first
    // keeps a line end out of the comparison.
    const QString version = VersionText().trimmed().section(u' ', 1);
    // With an empty version the startsWith below would pass on the name alone.
    ASSERT_FALSE(version.isEmpty());
    EXPECT_TRUE(about.startsWith(QStringLiteral("Corvana ") + version)) << about.toStdString();
    EXPECT_TRUE(about.contains(QStringLiteral("MIT License")));
    EXPECT_TRUE(about.contains(QStringLiteral("Help, Contents (F1)")));

    // The ":/" path reads the copy compiled in as a Qt resource, so the test needs no installed
    // file.
    QFile doc(QStringLiteral(":/help/corvana.html"));
    ASSERT_TRUE(doc.open(QIODevice::ReadOnly));
    const QByteArray html = doc.readAll();
    for (const char* text : {"Help, Contents", "Help, About Corvana", "window.ini", "-pruned.html",
                             "Export Links", "Save as Bookmark File"})
        EXPECT_TRUE(html.contains(text)) << text;
}

TEST_F(Help, AboutNamesTheInstalledHelpWhereThereIsOne)
{
    const QString prefix = box.path(QStringLiteral("prefix"));
    ASSERT_TRUE(QDir().mkpath(prefix + QStringLiteral("/bin")));
    // The bin folder exists but the document does not yet, so the lookup has to give an empty
    // string rather than a path to nothing.
    EXPECT_EQ(InstalledHelpFile(prefix + QStringLiteral("/bin")), QString());
    EXPECT_FALSE(AboutText({}).contains(QStringLiteral("installed")));

    const QString doc = prefix + QStringLiteral("/share/doc/corvana/corvana.html");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(doc).absolutePath()));
    WriteBytes(doc, "<html></html>");
    // The same bin folder now leads to the file: from prefix/bin across to
    // prefix/share/doc/corvana.
    EXPECT_EQ(InstalledHelpFile(prefix + QStringLiteral("/bin")), doc);
    EXPECT_TRUE(AboutText(doc).contains(QStringLiteral("installed as ") + doc));
}

TEST_F(Help, DocumentDescribesEnterAndDelete)
{
    QFile doc(QStringLiteral(":/help/corvana.html"));
    ASSERT_TRUE(doc.open(QIODevice::ReadOnly));
    const QByteArray html = doc.readAll();
    EXPECT_TRUE(html.contains("<b>Enter</b>"));
    EXPECT_TRUE(html.contains("<b>Delete</b>"));
}

} // namespace
