// Markup in addresses and names, documents in other encodings, odd names and places for the
// backup copy: shown as they are, opened as meant, and every failure said.
#include "fakes.h"
#include "services/shortcutopener.h"
#include "widgets/qtservices.h"

#include <QAction>
#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QMessageBox>
#include <QStatusBar>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>
#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace corvana;
using namespace corvana::test;

namespace {

// What a label shows for text: Qt renders anything that looks like markup.
QString Rendered(const QString& text)
{
    // Text that Qt would not take for markup is returned untouched, because setHtml would fold its
    // line breaks and runs of blanks.
    if (!Qt::mightBeRichText(text))
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

// Gives the tests two user actions: opening a document from raw bytes through the menu, and
// hovering over a row of the title list.
class Hostile : public WindowTest
{
protected:
    void open(const QString& name, const QByteArray& bytes)
    {
        WriteBytes(name, bytes);
        // The dialog's answer has to be set before the action runs, as the action asks for the
        // name while it is being triggered.
        dialog.choose(name);
        window().findChild<QAction*>(QStringLiteral("mnu_open"))->trigger();
    }
    QString hover(int row)
    {
        ListBox& list = window().List1(1);
        const QPoint at = list.visualRect(list.model()->index(row, 0)).center();
        // Sending the event by hand avoids the hover delay and a real mouse. Both positions name
        // the same point, one in the viewport and one on the screen.
        QHelpEvent event(QEvent::ToolTip, at, list.viewport()->mapToGlobal(at));
        QApplication::sendEvent(list.viewport(), &event);
        // Qt gives an empty string here when no tip is showing, so a missing tooltip fails the
        // comparison too.
        return QToolTip::text();
    }
};

TEST_F(Hostile, TooltipsShowAddressesAsPlainText)
{
    start();
    const QStringList urls = {QStringLiteral("<h1>https://bank.example/</h1>"),
                              QStringLiteral("https://a.example/<small>tiny</small>"),
                              QStringLiteral("<img src=/etc/hostname>"),
                              QStringLiteral("https://a.example/?a=1&amp;b=<b>2</b>"),
                              QStringLiteral("https://plain.example/")};
    QStringList titles;
    for (qsizetype i = 0; i < urls.size(); ++i)
        titles << QStringLiteral("t%1").arg(i);
    // Addresses and titles are matched by index, so the two lists are built with the same length.
    window().Links().setTable(TextList::FromStrings(urls), TextList::FromStrings(titles));
    window().resize(800, 600);
    // The address as a browser reads it: its references decoded, its markup as typed.
    QStringList expected = urls;
    // The fourth address alone holds a character reference: "&amp;" becomes "&", while "<b>2</b>"
    // has to stay as typed.
    expected[3] = QStringLiteral("https://a.example/?a=1&b=<b>2</b>");
    for (int row = 0; row < urls.size(); ++row) {
        const QString tip = hover(row);
        // Compares what a label would display, not the raw tip, so the tip may be escaped in
        // whatever way gives the right picture.
        EXPECT_EQ(Rendered(tip), expected[row]) << tip.toStdString();
    }
}

TEST(MessageBoxes, ShowTheirTextAsPlainText)
{
    QtMessageBoxes messages;
    // Starts with the value that must not come out, so the test also fails if the label is not
    // found.
    Qt::TextFormat format = Qt::RichText;
    QString shown;
    // MsgBox does not return until its box is closed. The timer is therefore set first and fires
    // inside the box's own event loop.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        // This is the object name Qt itself gives the text label of a QMessageBox.
        if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
            format = label->textFormat();
            shown = label->text();
        }
        // Ends the modal loop; without it MsgBox below would wait for a user.
        box->close();
    });
    const QString text = QStringLiteral("Unable to open \"<h1>x</h1><img src=/etc/hostname>\".");
    messages.MsgBox(text);
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(shown, text);
}

// The window with the real opener, which hands the address to a recorder.
class RealOpener : public Hostile
{
protected:
    VEXILfrm& openerWindow()
    {
        // Built on first use, when the fixture's fakes and the opener all exist.
        if (!m_window)
            m_window = std::make_unique<VEXILfrm>(Services{dialog, messages, m_ole, help, settings});
        return *m_window;
    }
    void openFirst(const QByteArray& bytes)
    {
        const QString name = box.path(QStringLiteral("doc.htm"));
        WriteBytes(name, bytes);
        dialog.choose(name);
        openerWindow().Show();
        Trigger(openerWindow(), "mnu_open");
        // Opening row 0 needs exactly this one link. A failed ASSERT leaves the helper but not the
        // test that called it, so the test's own expectations still run.
        ASSERT_EQ(openerWindow().List1(1).ListCount(), 1);
        openerWindow().List1(1).SetListIndex(0);
        openerWindow().List1_DblClick(1);
    }
    std::vector<QString> opened;

private:
    // Takes the place of starting a browser: the address is noted, and true tells the opener that
    // it was passed on.
    ShortcutOpener m_ole{[this](const QString& url) {
        opened.push_back(url);
        return true;
    }};
    // Declared after m_ole on purpose: members are destroyed in reverse order, so the window goes
    // before the opener it was given.
    std::unique_ptr<VEXILfrm> m_window;
};

TEST_F(RealOpener, AddressIsReadInTheDocumentsEncoding)
{
    // In windows-1252 the byte E9 is é and 80 is the euro sign. Percent-encoded as UTF-8 they
    // become C3 A9 and E2 82 AC, which shows that the bytes were decoded first and not copied.
    openFirst("<meta charset=\"windows-1252\"><a href=\"http://a.example/caf\xE9/\x80\">x</a>");
    EXPECT_EQ(opened, std::vector<QString>{QStringLiteral("http://a.example/caf%C3%A9/%E2%82%AC")});
    EXPECT_EQ(messages.texts, std::vector<QString>{});
}

TEST_F(RealOpener, AddressTooLongForTheSystemSaysSo)
{
    // Linux takes at most 128 KiB for a single program argument on common systems, and 200 KiB is
    // well beyond that. The opener has to refuse it before the recorder is called.
    openFirst("<a href=\"https://a.example/" + QByteArray(200 * 1024, 'x') + "\">x</a>");
    EXPECT_EQ(opened, std::vector<QString>{});
    EXPECT_EQ(messages.texts, std::vector<QString>{QStringLiteral(
                                  "The link's address is too long to be passed to the browser.")});
}

TEST_F(Hostile, NameThatCannotBeRememberedSaysSoOnce)
{
    start();
    open(box.path(QStringLiteral("kept.htm")), "<a href=\"https://k.example/\">kept</a>");
    // Taken after an ordinary name has been stored, so that the last check can show that the odd
    // name changed not one byte of the settings.
    const QByteArray settings = ReadBytes(SettingsPath);
    const QString odd = box.path(QStringLiteral("two\nlines.htm"));
    open(odd, "<a href=\"https://o.example/\">odd</a>");
    // Failing to remember the name must not stop the document from being opened and listed.
    EXPECT_EQ(titles(), QStringList{QStringLiteral("odd")});
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_TRUE(messages.texts.front().contains(QStringLiteral("line break")))
        << messages.texts.front().toStdString();
    EXPECT_EQ(ReadBytes(SettingsPath), settings);
}

// Where the backup copy cannot be made, the status bar says so; the document is listed.
struct BackupCase
{
    const char* name;
    // Receives the full path of the backup copy and makes that path unusable; it runs before the
    // document is opened.
    std::function<void(const QString& backup)> block;
    bool inChild; // limits and permissions that only a child may take on
};

class BackupFailure : public Hostile, public ::testing::WithParamInterface<BackupCase>
{
};

TEST_P(BackupFailure, IsShownInTheStatusBar)
{
    const QString folder = box.path(QStringLiteral("docs"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString name = folder + QStringLiteral("/doc.htm");
    // The blanks bring the document above 64 KiB, so that its copy cannot fit under the 16 KiB
    // limit of the last case.
    const QByteArray bytes = "<a href=\"https://b.example/\">b</a>" + QByteArray(64 * 1024, ' ');
    WriteBytes(name, bytes);
    // Gathers failures as text instead of using EXPECT, since an expectation that fails in a child
    // process is not counted in this one. An empty string means that all went well.
    auto run = [&]() -> std::string {
        // The document is already written at this point; once the folder is read-only it could no
        // longer be created.
        GetParam().block(name + QStringLiteral(".backup"));
        start();
        dialog.choose(name);
        Trigger(window(), "mnu_open");
        std::string failures;
        if (titles() != QStringList{QStringLiteral("b")})
            failures += "not listed; ";
        // The status bar is the one place for this failure, so a message box counts as an error
        // even when its words are right.
        if (!messages.texts.empty())
            failures += "a message box: " + messages.texts.front().toStdString() + "; ";
        const QString status = window().statusBar()->currentMessage();
        if (!status.contains(name + QStringLiteral(".backup")))
            failures += "status bar: \"" + status.toStdString() + "\"; ";
        return failures;
    };
    // Lowered limits and dropped rights would stay with this process and spoil later tests, so
    // those cases run in a child.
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
                                     // A pipe without a reader makes an ordinary open for writing
                                     // wait without end, so this case also shows that the program
                                     // does not hang.
                                     ASSERT_EQ(
                                         ::mkfifo(QFile::encodeName(backup).constData(), 0644), 0);
                                 },
                                 false},
                      BackupCase{"read_only_folder",
                                 [](const QString& backup) {
                                     // Mode bits do not hold back a process with root's rights, so
                                     // the chmod below has an effect only when these no longer
                                     // apply.
                                     ObeyFilePermissions();
                                     // The folder is locked, not the file: creating a new entry
                                     // needs write permission on the folder that holds it.
                                     const QString folder = QFileInfo(backup).path();
                                     ::chmod(QFile::encodeName(folder).constData(), 0555);
                                 },
                                 true},
                      BackupCase{"file_size_limit",
                                 [](const QString&) {
                                     // By default the signal sent at the limit ends the process.
                                     // When it is ignored, the write fails with an error that the
                                     // program can report.
                                     std::signal(SIGXFSZ, SIG_IGN);
                                     // The hard limit is lowered as well, and a process without
                                     // privileges cannot raise it again.
                                     const rlimit limit{16 * 1024, 16 * 1024};
                                     ::setrlimit(RLIMIT_FSIZE, &limit);
                                 },
                                 true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
