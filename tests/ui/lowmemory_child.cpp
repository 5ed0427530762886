// Runs File, Open or the start-up load in a fresh process with little address space left,
// and prints what became of it: "listed", "message", or what went wrong. A fresh process,
// so that no memory freed earlier is reused where the limit cannot see it.
//   lowmemory_child open|startup SHARE PROGRAM_DIR LISTED_DOC BIG_DOC ENTRIES
#include "app/settings.h"
#include "bookmarkgen.h"
#include "platform/profile.h"
#include "quietservices.h"
#include "ui/vexilfrm.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <cstdio>
#include <malloc.h>
#include <sys/resource.h>

using namespace corvana;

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

QString Run(const QStringList& args)
{
    const bool open = args[1] == QStringLiteral("open");
    const double share = args[2].toDouble();
    const QString listed = args[4];
    const QString big = args[5];
    const qsizetype entries = args[6].toLongLong();
    InitSettingsPath(args[3]);
    WriteProfileString(SettingsKey, SettingsKey, open ? listed : big, SettingsPath);
    bench::AnsweringDialog dialog;
    bench::KeptMessages messages;
    bench::NoOle ole;
    bench::NoHelp help;
    IniSettings store;
    VEXILfrm window({dialog, messages, ole, help, store});
    auto titles = [&] { return window.List1(1).Items().toStringList(); };
    auto limit = [&] {
        // Large blocks straight from the system, where the limit sees them.
        ::mallopt(M_MMAP_THRESHOLD, 64 * 1024);
        SetAddressSpace(
            static_cast<rlim_t>(static_cast<double>(bench::StatusKiB("VmSize:")) * 1024.0 +
                                share * static_cast<double>(QFileInfo(big).size())));
    };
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
        dialog.answer = big;
        window.mnu_open_Click();
    }
    SetAddressSpace(RLIM_INFINITY);
    if (messages.texts.isEmpty())
        return titles().size() == entries ? QStringLiteral("listed")
                                          : QStringLiteral("listed only part");
    if (messages.texts.size() != 1 ||
        !messages.texts.front().contains(QStringLiteral("not enough memory")))
        return QStringLiteral("message: ") + messages.texts.join(u'|');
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
    dialog.answer = listed;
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
