/*
 * Runs the application's window through the opening of documents, by the Open command and at
 * start-up, and checks both what the window shows and what lands on disk. The dialog and message
 * boxes are fakes: a test sets their answers first, triggers a menu action, and then reads what
 * they recorded. Documents and backups live in a sandbox, while the file at SettingsPath carries
 * the remembered name from one window to the next. Many tests open a good document first, so that
 * a later cancel, failure or restart has a state to keep or bring back.
 */
#include "bookmarkgen.h"
#include "fakes.h"
#include "inifile/profile.h"
#include "ui/vexilpopup.h"

#include <QAction>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QStatusBar>
#include <QTest>
#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace corvana;
using namespace corvana::test;

namespace {

// Holds the helpers for both suites: StartUp further down is an alias of this class, and the
// parameterized suites derive from it.
class OpenCommand : public WindowTest
{
protected:
    // A copy of a fixture in the sandbox, so that its backup lands there too.
    QString document(const QString& fixture = QStringLiteral("bookmarks.html"),
                     const QString& name = QStringLiteral("bookmarks.htm"))
    {
        const QString path = box.path(name);
        WriteBytes(path, ReadBytes(Fixture(fixture)));
        return path;
    }
    // The answer is set before the action fires, because the action asks the dialog while it runs.
    void open(const QString& path)
    {
        dialog.choose(path);
        Trigger(window(), "mnu_open");
    }
    // A missing file gives a marker instead of empty bytes, so comparing two results also notices
    // a settings file that was created or deleted in between.
    QByteArray settingsBytes()
    {
        return QFile::exists(SettingsPath) ? ReadBytes(SettingsPath) : "<none>";
    }
};

TEST_F(OpenCommand, OpensBacksUpRemembersAndLists)
{
    start();
    const QString path = document();
    open(path);

    // This has to be an ASSERT, as front() on an empty container is undefined.
    ASSERT_EQ(dialog.shown.size(), 1u);
    const FakeDialog::Shown& shown = dialog.shown.front();
    EXPECT_FALSE(shown.save);
    EXPECT_EQ(shown.Flags, 1);
    EXPECT_EQ(shown.DefaultExt, QString());
    EXPECT_EQ(shown.Filter, QStringLiteral("All HTML (*.htm*)|*.htm*|HTML Files(*.html)|*.html|"
                                           "HTM (*.htm)|*.htm|Text (*.txt)|*.txt|All (*.*)|*.*"));
    EXPECT_EQ(shown.FilterIndex, 1);
    EXPECT_EQ(shown.FileName, QString()); // nothing remembered yet

    // The copy is compared byte for byte, and its name is the full document path with .backup
    // added.
    EXPECT_EQ(ReadBytes(path + QStringLiteral(".backup")), ReadBytes(path));
    // The whole file is compared, so an additional key, a bare line feed or a path in another
    // encoding than UTF-8 would fail here.
    EXPECT_EQ(ReadBytes(SettingsPath), "[LastFile]\r\nLastFile=" + path.toUtf8() + "\r\n");
    EXPECT_EQ(ShownTitle(window()), QStringLiteral("Corvana-") + path);
    // Stops the test on a wrong count, before front() and back() read from the lists.
    ASSERT_EQ(titles().size(), 9);
    EXPECT_EQ(urls().size(), 9);
    EXPECT_EQ(titles().front(), QStringLiteral("Debian"));
    EXPECT_EQ(urls().back(), QStringLiteral("https://example.org/last"));
    // Label and progress bar must be back at rest once loading is over.
    EXPECT_TRUE(window().Label1().text().isEmpty());
    EXPECT_EQ(window().ProgressBar1().Value(), 0);
    EXPECT_EQ(window().CMD1().FileName, path); // offered first next time
    EXPECT_TRUE(messages.texts.empty());
}

TEST_F(OpenCommand, BackupReplacesAnOlderOneAndIsAppendedToTheWholeName)
{
    start();
    // The document's own name ends in .backup. Replacing the suffix instead of appending to it
    // would make the copy's name the same as the document's; appending gives old.backup.backup.
    const QString path = document(QStringLiteral("bookmarks.html"), QStringLiteral("old.backup"));
    WriteBytes(path + QStringLiteral(".backup"), "an older backup, longer than nothing");
    open(path);
    EXPECT_EQ(ReadBytes(path + QStringLiteral(".backup")), ReadBytes(path));
    EXPECT_TRUE(QFile::exists(box.path(QStringLiteral("old.backup.backup"))));
}

TEST_F(OpenCommand, OpeningTwiceGivesTheSameTableWithRemovalsUndone)
{
    start();
    const QString path = document();
    open(path);
    const QStringList firstTitles = titles();
    const QStringList firstUrls = urls();
    // Removing a link leaves an unsaved change, which makes the next open ask a question.
    window().List1(1).SetListIndex(0);
    window().Popup().mnuRemoveLink_Click();
    // Discard lets the second open go on. The single question counted below also shows that the
    // first open, with nothing changed, asked none.
    messages.choices.push_back(SaveChoice::Discard);
    open(path);
    EXPECT_EQ(messages.questions.size(), 1u);
    EXPECT_EQ(titles(), firstTitles);
    EXPECT_EQ(urls(), firstUrls);
}

TEST_F(OpenCommand, CancelChangesNothing)
{
    start();
    const QString path = document();
    open(path);
    const QByteArray settings = settingsBytes();
    // Loading leaves this label empty, so if the text survives, no load was begun after the
    // cancel.
    window().Label1().setText(QStringLiteral("untouched"));
    dialog.cancel();
    Trigger(window(), "mnu_open");
    EXPECT_EQ(settingsBytes(), settings);
    EXPECT_EQ(ShownTitle(window()), QStringLiteral("Corvana-") + path);
    EXPECT_EQ(titles().size(), 9);
    EXPECT_EQ(window().Label1().text(), QStringLiteral("untouched"));
    EXPECT_TRUE(messages.texts.empty());
}

TEST_F(OpenCommand, CancelOnTheFirstStartWritesNoSettingsFile)
{
    start();
    dialog.cancel();
    Trigger(window(), "mnu_open");
    // Cancelling must not leave even an empty settings file behind.
    EXPECT_FALSE(QFile::exists(SettingsPath));
    EXPECT_EQ(ShownTitle(window()), QStringLiteral("Corvana-"));
}

// One kind of path that cannot be opened. The path is made by a function inside the running test,
// because parameters are set up before a sandbox exists; being a plain function pointer, it takes
// only lambdas without captures. The name becomes part of the test's name, so it may hold only
// letters, digits and underscores.
struct Unopenable
{
    const char* name;
    QString (*make)(const Sandbox&);
};

class OpenFailure : public OpenCommand, public ::testing::WithParamInterface<Unopenable>
{
};

// Opens a good document and then a bad one. The failure has to give one message and leave
// settings, title, list and source text as the good document set them.
TEST_P(OpenFailure, SaysWhyAndChangesNothingElse)
{
    start();
    const QString good = document();
    open(good);
    const QByteArray settings = settingsBytes();
    const QString bad = GetParam().make(box);
    open(bad);
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_TRUE(messages.texts.front().contains(bad)) << messages.texts.front().toStdString();
    // More than 20 characters beyond the path proves that there is a reason, without tying the
    // test to its wording, part of which may come from the system.
    EXPECT_GT(messages.texts.front().size(), bad.size() + 20); // the reason is given
    EXPECT_EQ(settingsBytes(), settings);
    EXPECT_EQ(ShownTitle(window()), QStringLiteral("Corvana-") + good);
    EXPECT_EQ(titles().size(), 9);
    // The text box still holds the source of the good document, whose first nine characters are
    // these.
    EXPECT_EQ(window().Text1().text().left(9), QStringLiteral("<!DOCTYPE"));
    EXPECT_FALSE(QFile::exists(bad + QStringLiteral(".backup")));
}

// The path in the first case is never created; the other two exist but are no regular files.
INSTANTIATE_TEST_SUITE_P(
    Cases, OpenFailure,
    ::testing::Values(
        Unopenable{"missing", [](const Sandbox& b) { return b.path(QStringLiteral("typed.htm")); }},
        Unopenable{"folder",
                   [](const Sandbox& b) {
                       const QString d = b.path(QStringLiteral("folder.htm"));
                       QDir().mkpath(d);
                       return d;
                   }},
        Unopenable{"pipe",
                   [](const Sandbox& b) {
                       // Opening a pipe for reading normally blocks until something writes to it,
                       // so a program that opens first and looks at the kind of file later could
                       // hang here instead of failing the test.
                       const QString p = b.path(QStringLiteral("pipe.htm"));
                       mkfifo(p.toLocal8Bit().constData(), 0600);
                       return p;
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OpenCommand, DocumentsThatAreNotTextLoadWithoutHarm)
{
    start();
    QByteArray binary;
    // 7919 is odd and so shares no factor with 256: every run of 256 steps yields each byte value
    // once, NUL included. The product stays within int, as 69999 * 7919 is about 554 million.
    for (int i = 0; i < 70000; ++i)
        binary.append(static_cast<char>((i * 7919) % 256));
    // The length is given because the literal holds a NUL, at which a plain C string would end. It
    // counts 14 bytes before the NUL, the NUL itself and 13 after it.
    binary.append("<a href=\"after\0binary\">t</a>", 28);
    const QString path = box.path(QStringLiteral("binary.htm"));
    WriteBytes(path, binary);
    open(path);
    EXPECT_TRUE(messages.texts.empty());
    EXPECT_EQ(ShownTitle(window()), QStringLiteral("Corvana-") + path);
    // Guards back() below. The anchor was appended last, so its address must be the last one,
    // whatever the noise before it yields.
    ASSERT_FALSE(urls().isEmpty());
    // Twelve characters are five for "after", the NUL and six for "binary"; a parser that stopped
    // at the NUL would give only the first five.
    EXPECT_EQ(urls().back(), QString::fromLatin1("after\0binary", 12));
}

using StartUp = OpenCommand;

TEST_F(StartUp, FirstStartShowsAnEmptyWindowQuietly)
{
    start();
    EXPECT_EQ(ShownTitle(window()), QStringLiteral("Corvana-"));
    EXPECT_TRUE(titles().isEmpty());
    EXPECT_TRUE(messages.texts.empty());
    EXPECT_TRUE(window().isVisible());
    EXPECT_EQ(window().CMD1().FileName, QString());
    EXPECT_FALSE(QFile::exists(SettingsPath));
}

TEST_F(StartUp, ListsTheRememberedDocumentAgain)
{
    start();
    const QString path = document();
    open(path);
    const QStringList before = titles();
    // Takes away the copy made by Open, so that one found after the restart could only come from
    // the restart.
    QFile::remove(path + QStringLiteral(".backup"));

    restart();
    EXPECT_EQ(ShownTitle(window()), QStringLiteral("Corvana-") + path);
    EXPECT_EQ(titles(), before);
    EXPECT_EQ(window().CMD1().FileName, path);
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".backup"))); // only Open backs up
    EXPECT_TRUE(window().Label1().text().isEmpty());
    // The dialog is brought up only to see which name it offers, and cancelling keeps the document
    // as it is.
    dialog.cancel();
    Trigger(window(), "mnu_open");
    EXPECT_EQ(dialog.shown.back().FileName, path); // the dialog offers it
}

TEST_F(StartUp, RememberedDocumentDeletedIsSkippedQuietly)
{
    start();
    const QString path = document();
    open(path);
    const QByteArray settings = settingsBytes();
    // A remembered document that is gone gives no message, unlike a missing one chosen in the
    // dialog.
    QFile::remove(path);
    restart();
    EXPECT_EQ(ShownTitle(window()), QStringLiteral("Corvana-"));
    EXPECT_TRUE(titles().isEmpty());
    EXPECT_TRUE(messages.texts.empty());
    EXPECT_EQ(window().CMD1().FileName, QString());
    EXPECT_EQ(settingsBytes(), settings); // tried again next time
}

TEST_F(StartUp, RememberedEmptyDocumentIsNamedAndEmpty)
{
    const QString path = box.path(QStringLiteral("empty.htm"));
    WriteBytes(path, "");
    // The settings are written before start(), so the very first window finds a remembered name.
    // SettingsKey serves as both section and key.
    ASSERT_TRUE(WriteProfileString(SettingsKey, SettingsKey, path, SettingsPath));
    start();
    EXPECT_EQ(ShownTitle(window()), QStringLiteral("Corvana-") + path);
    EXPECT_TRUE(titles().isEmpty());
    EXPECT_TRUE(window().Label1().text().isEmpty());
    EXPECT_EQ(window().ProgressBar1().Value(), 0);
    EXPECT_TRUE(messages.texts.empty());
}

// The name is full of characters with a meaning in a settings file: an equals sign, a semicolon
// and brackets. Qt also reads [*] in a window title as the place of its modified mark, so the
// caption has to come back with it intact.
TEST_F(StartUp, NameWithEqualsAndSemicolonIsRememberedWhole)
{
    start();
    const QString path =
        document(QStringLiteral("bookmarks.html"), QStringLiteral("a=b;c [*].htm"));
    open(path);
    restart();
    EXPECT_EQ(window().Caption(), QStringLiteral("Corvana-") + path);
    EXPECT_EQ(titles().size(), 9);
}

TEST_F(StartUp, WindowIsNotRepaintedForEveryAnchor)
{
    QByteArray doc;
    for (int i = 0; i < 20000; ++i)
        doc += "<DT><A HREF=\"https://example.org/" + QByteArray::number(i) + "\">T</A>\n";
    const QString path = box.path(QStringLiteral("many.htm"));
    WriteBytes(path, doc);
    start();
    // A window that is not on screen gets no paint events, and the count would then say nothing.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));

    PaintCounter counter;
    window().ProgressBar1().installEventFilter(&counter);
    QElapsedTimer took;
    took.start();
    open(path);
    // A frame is taken as 16 ms, about 60 a second. If opening takes 320 ms, the limit is 20 + 3 =
    // 23 paints for 20000 anchors. The time is read before the checks, so that they do not widen
    // the limit.
    const qint64 frames = took.elapsed() / 16;
    EXPECT_EQ(titles().size(), 20000);
    EXPECT_GE(counter.paints, 1); // progress was shown
    // but not more often than the screen shows frames, and once more when it is at rest
    EXPECT_LE(counter.paints, frames + 3) << took.elapsed() << " ms";
}

// Starts further windows with a document given to Show() while another is remembered. The
// remembered one must not appear, not even when the named one cannot be read.
TEST_F(StartUp, ADocumentNamedAtStartUpIsOpenedAlone)
{
    start();
    openDocument(LinksDocument(5), QStringLiteral("remembered.htm"));
    const QString named = box.path(QStringLiteral("named.htm"));
    WriteBytes(named, "<a href=\"https://named/\">Named</a>\n");

    struct Case
    {
        const char* name;
        QString document;
        QStringList titles;
        bool message;
    };
    const Case cases[] = {
        {"readable", named, {QStringLiteral("Named")}, false},
        {"unreadable", box.path(QStringLiteral("gone.htm")), {}, true},
    };
    for (const Case& c : cases) {
        // Back to the remembered document, then a start with another one named.
        openDocument(LinksDocument(5), QStringLiteral("remembered.htm"));
        messages.texts.clear();
        // This window stands beside the fixture's own and shares its fakes and settings, so
        // messages are counted in the same place.
        auto window = std::make_unique<VEXILfrm>(Services{dialog, messages, ole, help, settings});
        QStringList captions;
        // Connected before Show(), so that a title shown only for a moment is caught too; the
        // final title alone would not reveal that the remembered document had been loaded first.
        QObject::connect(window.get(), &QWidget::windowTitleChanged,
                         [&](const QString& title) { captions << title; });
        window->Show(c.document);
        EXPECT_EQ(window->List1(1).Items().toStringList(), c.titles) << c.name;
        for (const QString& caption : captions)
            EXPECT_FALSE(caption.contains(QStringLiteral("remembered"))) << c.name;
        EXPECT_EQ(messages.texts.size(), c.message ? 1u : 0u) << c.name;
        // The dialog offers the named document next time even if it could not be read, as with
        // gone.htm.
        EXPECT_EQ(window->CMD1().FileName, c.document) << c.name;
    }
}

// A settings entry takes one line, so a name with a line break does not fit. The document is
// listed all the same, one message tells of it, and the settings keep naming kept.htm.
TEST_F(OpenCommand, NameThatCannotBeRememberedSaysSoOnce)
{
    start();
    openDocument("<a href=\"https://k.example/\">kept</a>", QStringLiteral("kept.htm"));
    const QByteArray settings = ReadBytes(SettingsPath);
    openDocument("<a href=\"https://o.example/\">odd</a>", QStringLiteral("two\nlines.htm"));
    EXPECT_EQ(titles(), QStringList{QStringLiteral("odd")});
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_TRUE(messages.texts.front().contains(QStringLiteral("line break")))
        << messages.texts.front().toStdString();
    EXPECT_EQ(ReadBytes(SettingsPath), settings);
}

// A big document is listed without waiting for its backup copy to reach the disk. The copy
// is put in place once whole, before anything is saved over the document, and a copy that
// cannot be made is still reported.
TEST_F(OpenCommand, ABigDocumentsBackupFollowsItsList)
{
    start();
    int bookmarks = 5000;
    QByteArray bytes;
    // Doubles the count, from 5000 to 10000 and on, until the export reaches the size from which
    // the backup follows the listing. The loop ends with bytes and bookmarks belonging together.
    while ((bytes = GenerateBookmarkExport(bookmarks)).size() <
           DocumentSession::kBackupAfterListingFrom)
        bookmarks *= 2;
    const QString path = box.path(QStringLiteral("big.html"));
    const QString backup = path + QStringLiteral(".backup");
    WriteBytes(path, bytes);
    // Compares the content as well, so a copy that is still being written does not count as whole.
    const auto backupIsWhole = [&] { return QFile::exists(backup) && ReadBytes(backup) == bytes; };

    open(path);
    EXPECT_EQ(titles().size(), bookmarks);
    EXPECT_TRUE(QTest::qWaitFor(backupIsWhole, 60000));

    // Saved over at once: the copy holds the document as it was opened.
    ASSERT_TRUE(QFile::remove(backup));
    open(path);
    window().List1(1).SetListIndex(0);
    window().Popup().mnuRemoveLink_Click();
    dialog.choose(path);
    Trigger(window(), "mnuSaveBookmarks");
    // Checked without waiting: by the time the save returns, the copy must already be in place.
    EXPECT_TRUE(backupIsWhole());
    // Proves that the save did change the document, without which the check above would mean
    // little.
    EXPECT_NE(ReadBytes(path), bytes);

    ASSERT_TRUE(QFile::remove(backup));
    // A folder under the backup's name keeps the copy from being put there.
    ASSERT_TRUE(QDir().mkpath(backup));
    // The save has rewritten the document, so the big content is put back to have its backup
    // follow the list again.
    WriteBytes(path, bytes);
    open(path);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return window().statusBar()->currentMessage().contains(backup); }, 60000))
        << window().statusBar()->currentMessage().toStdString();
}

// Where the backup copy cannot be made, the status bar says so; the document is listed.
struct BackupCase
{
    const char* name;
    // Gets the path of the backup and makes writing it impossible. It runs before the window
    // starts, within the child if there is one.
    std::function<void(const QString& backup)> block;
    bool inChild; // limits and permissions that only a child may take on
};

class BackupFailure : public OpenCommand, public ::testing::WithParamInterface<BackupCase>
{
};

TEST_P(BackupFailure, IsShownInTheStatusBar)
{
    const QString folder = box.path(QStringLiteral("docs"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString name = folder + QStringLiteral("/doc.htm");
    // The 64 KiB of blanks take the document well over the 16 KiB limit of the last case, while a
    // short settings file still fits under it.
    const QByteArray bytes = "<a href=\"https://b.example/\">b</a>" + QByteArray(64 * 1024, ' ');
    WriteBytes(name, bytes);
    // Findings are returned as text, because a failed EXPECT in a child process would not be
    // counted in the parent. An empty string means that all went well.
    auto run = [&]() -> std::string {
        GetParam().block(name + QStringLiteral(".backup"));
        start();
        dialog.choose(name);
        Trigger(window(), "mnu_open");
        std::string failures;
        if (titles() != QStringList{QStringLiteral("b")})
            failures += "not listed; ";
        if (!messages.texts.empty())
            failures += "a message box: " + messages.texts.front().toStdString() + "; ";
        const QString status = window().statusBar()->currentMessage();
        if (!status.contains(name + QStringLiteral(".backup")))
            failures += "status bar: \"" + status.toStdString() + "\"; ";
        return failures;
    };
    if (GetParam().inChild) {
        EXPECT_EQ(InChild(run), "");
    } else {
        EXPECT_EQ(run(), "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BackupFailure,
    ::testing::Values(BackupCase{"folder",
                                 [](const QString& backup) { ASSERT_TRUE(QDir().mkpath(backup)); },
                                 false},
                      BackupCase{"pipe",
                                 [](const QString& backup) {
                                     // ASSERT returns from the function it stands in, so it needs
                                     // one that returns void, and here it leaves only the lambda.
                                     ASSERT_EQ(
                                         ::mkfifo(QFile::encodeName(backup).constData(), 0644), 0);
                                 },
                                 false},
                      BackupCase{"read_only_folder",
                                 [](const QString& backup) {
                                     // Root is not held back by permission bits, so for a test run
                                     // as root the chmod below would not be enough by itself.
                                     ObeyFilePermissions();
                                     const QString folder = QFileInfo(backup).path();
                                     ::chmod(QFile::encodeName(folder).constData(), 0555);
                                 },
                                 true},
                      BackupCase{"file_size_limit",
                                 [](const QString&) {
                                     // Writing past the limit raises this signal, which ends the
                                     // process by default. Once it is ignored, the write fails
                                     // with an error that the program can report.
                                     std::signal(SIGXFSZ, SIG_IGN);
                                     // Sets the soft and the hard limit. An ordinary process
                                     // cannot raise the hard one again, so setting it in the test
                                     // process would hamper the tests that follow.
                                     const rlimit limit{16 * 1024, 16 * 1024};
                                     ::setrlimit(RLIMIT_FSIZE, &limit);
                                 },
                                 true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
