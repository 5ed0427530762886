// Runs File, Open or the start-up load in a fresh process with little address space left,
// and prints what became of it: "listed", "message", or what went wrong. A fresh process,
// so that no memory freed earlier is reused where the limit cannot see it.
//   lowmemory_child open|startup SHARE PROGRAM_DIR LISTED_DOC BIG_DOC ENTRIES
// Or lists BIG_DOC and runs a save command into LISTED_DOC, an existing file, with little
// address space left: prints "saved", "message", or what went wrong.
//   lowmemory_child mnuSaveSelectedLinks|mnuSaveBookmarks|mnuExport SHARE PROGRAM_DIR
//                   TARGET BIG_DOC ENTRIES
#include "bookmarkgen.h"
#include "fakeservices.h"
#include "inifile/profile.h"
#include "settings/settings.h"
#include "ui/vexilfrm.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <cstdio>
#include <future>
#include <malloc.h>
#include <sys/resource.h>
#include <vector>

using namespace corvana;
using namespace corvana::test;

namespace {

void SetAddressSpace(rlim_t bytes)
{
    const rlimit limit{bytes, RLIM_INFINITY};
    ::setrlimit(RLIMIT_AS, &limit);
}

QByteArray SettingsBytes()
{
    QFile f(SettingsPath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

void Limit(double share, const QString& big)
{
    // Large blocks straight from the system, where the limit sees them.
    ::mallopt(M_MMAP_THRESHOLD, 64 * 1024);
    SetAddressSpace(static_cast<rlim_t>(static_cast<double>(test::StatusKiB("VmSize:")) * 1024.0 +
                                        share * static_cast<double>(QFileInfo(big).size())));
}

// What the user does next with a listed document: the next Open's backup thread, Qt's worker
// threads and a paint of the window. A hang here ends in the test's time limit.
bool RoomToWork(QWidget& window)
{
    try {
        auto worker = std::async(std::launch::async,
                                 [] { return std::vector<char>(std::size_t{1} << 20).size(); });
        if (worker.get() != std::size_t{1} << 20)
            return false;
        QImage image(1600, 1600, QImage::Format_ARGB32);
        image.fill(Qt::white);
        if (image.scaled(800, 800, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).isNull())
            return false;
        return !window.grab().isNull();
    } catch (const std::exception&) {
        return false;
    }
}

QString RunSave(const QStringList& args)
{
    const QString command = args[1];
    const double share = args[2].toDouble();
    const QString target = args[4];
    const QString big = args[5];
    const qsizetype entries = args[6].toLongLong();
    InitSettingsPath(args[3]);
    WriteProfileString(SettingsKey, SettingsKey, big, SettingsPath);
    test::FakeServices quiet;
    quiet.messages.echo = true;
    VEXILfrm window(quiet.all());
    window.Show();
    const TextList urls = window.List1(0).Items();
    if (urls.size() != entries)
        return QStringLiteral("the document was not listed");
    const QByteArray old = "the old file\n";
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly) || out.write(old) != old.size())
        return QStringLiteral("cannot make the target");
    out.close();
    quiet.dialog.always = target;
    QAction* action = window.findChild<QAction*>(command);
    if (!action)
        return QStringLiteral("no command ") + command;
    Limit(share, big);
    action->trigger();
    SetAddressSpace(RLIM_INFINITY);
    const QFileInfo info(target);
    const QStringList left =
        QDir(info.path())
            .entryList({u'.' + info.fileName() + QStringLiteral(".*")}, QDir::Files | QDir::Hidden);
    if (!left.isEmpty())
        return QStringLiteral("left behind: ") + left.join(u' ');
    if (window.List1(0).Items().size() != entries)
        return QStringLiteral("the list changed");
    if (!window.Label1().text().isEmpty() || window.ProgressBar1().Value() != 0)
        return QStringLiteral("the progress display is not at rest");
    QFile in(target);
    const QByteArray now = in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    if (quiet.messages.texts.empty())
        return now.size() > entries ? QStringLiteral("saved") : QStringLiteral("saved only part");
    if (quiet.messages.texts.size() != 1 ||
        !quiet.messages.texts.front().contains(QStringLiteral("not enough memory")) ||
        !quiet.messages.texts.front().contains(target))
        return QStringLiteral("message: ") +
               QStringList(quiet.messages.texts.begin(), quiet.messages.texts.end()).join(u'|');
    if (now != old)
        return QStringLiteral("the old file changed");
    // Still working: the same command saves once there is memory again.
    action->trigger();
    QFile again(target);
    return again.open(QIODevice::ReadOnly) && again.size() > entries
               ? QStringLiteral("message")
               : QStringLiteral("not working afterwards");
}

QString Run(const QStringList& args)
{
    if (args[1].startsWith(QStringLiteral("mnu")))
        return RunSave(args);
    const bool open = args[1] == QStringLiteral("open");
    const double share = args[2].toDouble();
    const QString listed = args[4];
    const QString big = args[5];
    const qsizetype entries = args[6].toLongLong();
    InitSettingsPath(args[3]);
    WriteProfileString(SettingsKey, SettingsKey, open ? listed : big, SettingsPath);
    test::FakeServices quiet;
    quiet.messages.echo = true;
    VEXILfrm window(quiet.all());
    auto titles = [&] { return window.List1(1).Items().toStringList(); };
    auto limit = [&] { Limit(share, big); };
    // Start-up ends as a first start would; Open leaves the listed document as it was.
    const QByteArray settings = SettingsBytes();
    QFile::remove(big + QStringLiteral(".backup"));
    if (!open)
        limit();
    window.Show();
    const QStringList before = open ? titles() : QStringList();
    const QString caption = open ? window.windowTitle() : QStringLiteral("Corvana-[*]");
    if (open) {
        if (before.isEmpty())
            return QStringLiteral("the listed document was not listed");
        limit();
        quiet.dialog.always = big;
        window.mnu_open_Click();
    }
    const bool room = !quiet.messages.texts.empty() || RoomToWork(window);
    SetAddressSpace(RLIM_INFINITY);
    if (quiet.messages.texts.empty() && !room)
        return QStringLiteral("listed without room to work");
    if (quiet.messages.texts.empty())
        return titles().size() == entries ? QStringLiteral("listed")
                                          : QStringLiteral("listed only part");
    if (quiet.messages.texts.size() != 1 ||
        !quiet.messages.texts.front().contains(QStringLiteral("not enough memory")))
        return QStringLiteral("message: ") +
               QStringList(quiet.messages.texts.begin(), quiet.messages.texts.end()).join(u'|');
    if (titles() != before)
        return QStringLiteral("the list changed");
    if (window.windowTitle() != caption)
        return QStringLiteral("the caption changed to ") + window.windowTitle();
    if (SettingsBytes() != settings)
        return QStringLiteral("the settings changed");
    const QFileInfo bigInfo(big);
    if (QFile::exists(big + QStringLiteral(".backup")) ||
        !QDir(bigInfo.path())
             .entryList({u'.' + bigInfo.fileName() + QStringLiteral(".backup.*")},
                        QDir::Files | QDir::Hidden)
             .isEmpty())
        return QStringLiteral("a backup was made or left half-made");
    if (!window.Label1().text().isEmpty() || window.ProgressBar1().Value() != 0)
        return QStringLiteral("the progress display is not at rest");
    if (!open && !window.CMD1().FileName.isEmpty())
        return QStringLiteral("the dialog offers the document");
    // Still working: the listed document opens again.
    quiet.dialog.always = listed;
    window.mnu_open_Click();
    return titles().isEmpty() ? QStringLiteral("not working afterwards")
                              : QStringLiteral("message");
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (app.arguments().size() != 7)
        return 2;
    std::printf("%s\n", qPrintable(Run(app.arguments())));
    return 0;
}
