// Peak memory of listing a document, over what the program held just before, as a multiple
// of the file's size: at start-up (the remembered document) and through File, Open (into an
// empty window, and over a window that already lists a document of the same size). Each runs
// in a fresh process. Target: Open into an empty window needs no more than start-up.
#include "bookmarkgen.h"
#include "fakeservices.h"
#include "inifile/profile.h"
#include "settings/settings.h"
#include "ui/vexilfrm.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

using namespace corvana;
using namespace corvana::test;

namespace {

enum class Way { StartUp, OpenEmpty, OpenOver };

int Measure(int argc, char** argv, const QString& file, Way way)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    InitSettingsPath(dir.path());
    if (way != Way::OpenEmpty)
        WriteProfileString(SettingsKey, SettingsKey, file, SettingsPath);
    FakeServices quiet;
    quiet.messages.echo = true;
    VEXILfrm window(quiet.all());
    if (way != Way::StartUp) {
        window.Show();
        QCoreApplication::processEvents();
    }
    ResetPeakRss();
    const long before = StatusKiB("VmRSS:");
    if (way == Way::StartUp) {
        window.Show();
    } else {
        quiet.dialog.always = file;
        window.mnu_open_Click();
    }
    const long peak = StatusKiB("VmHWM:");
    const double size = static_cast<double>(QFileInfo(file).size()) / 1024.0;
    const char* names[] = {"start-up", "open, empty window", "open over a listed one"};
    std::printf("%-26s %7.1f MB over %6.1f MB held = %.2f x the file (%lld entries)\n",
                names[static_cast<int>(way)], (peak - before) / 1024.0, before / 1024.0,
                (peak - before) / size, static_cast<long long>(window.List1(1).ListCount()));
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QString file;
    {
        QCoreApplication app(argc, argv);
        file = BenchmarkFile(app.arguments());
    }
    std::printf("document                   %.1f MB\n",
                static_cast<double>(QFileInfo(file).size()) / 1e6);
    std::fflush(stdout);
    for (const Way way : {Way::StartUp, Way::OpenEmpty, Way::OpenOver}) {
        const pid_t pid = fork();
        if (pid == 0)
            _exit(Measure(argc, argv, file, way));
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return 1;
    }
    return 0;
}
