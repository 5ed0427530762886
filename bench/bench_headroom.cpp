// The address space the window needs once a document is listed: for each room left over
// the listing (a fresh process each), what the user does next is tried: painting the whole
// window, the next Open's backup thread, Qt's worker threads (smooth image scaling), a file
// dialog and starting the opener. Prints for each room whether all of it worked, or what
// hung or crashed, and the smallest room from which everything worked.
//   bench_headroom FILE [ROOM_MIB...]      (any QPA platform; xvfb-run for a real X server)
#include "bookmarkgen.h"
#include "fakeservices.h"
#include "inifile/profile.h"
#include "platform/headroom.h"
#include "settings/settings.h"
#include "ui/vexilfrm.h"

#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace corvana;
using namespace corvana::test;

namespace {

// Exits 0 when every step worked, 10 + the step that failed, or dies (crash, or the alarm
// when a step hangs).
int Try(int argc, char** argv, const QString& file, long roomMiB)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    InitSettingsPath(dir.path());
    WriteProfileString(SettingsKey, SettingsKey, file, SettingsPath);
    FakeServices quiet;
    quiet.messages.echo = true;
    VEXILfrm window(quiet.all());
    window.resize(1000, 800);
    window.Show();
    QCoreApplication::processEvents();
    if (window.List1(1).ListCount() == 0)
        return 9;
    ::mallopt(M_MMAP_THRESHOLD, 64 * 1024);
    const rlimit limit{static_cast<rlim_t>(StatusKiB("VmSize:")) * 1024 +
                           static_cast<rlim_t>(roomMiB) * 1024 * 1024,
                       RLIM_INFINITY};
    ::setrlimit(RLIMIT_AS, &limit);
    ::alarm(20);
    int step = 0;
    try {
        ++step; // paint
        window.update();
        window.repaint();
        QCoreApplication::processEvents();
        if (window.grab().isNull())
            return 10 + step;
        ++step; // a thread like the backup copy's, which allocates
        auto copy =
            std::async(std::launch::async, [] { return std::vector<char>(1 << 20).size(); });
        if (copy.get() != (1u << 20))
            return 10 + step;
        ++step; // Qt's worker threads
        QImage big(2400, 2400, QImage::Format_ARGB32);
        big.fill(Qt::red);
        if (big.scaled(1200, 1200, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).isNull())
            return 10 + step;
        ++step; // the file dialog
        QFileDialog files(&window);
        files.setOption(QFileDialog::DontUseNativeDialog);
        files.show();
        QCoreApplication::processEvents();
        files.repaint();
        files.close();
        ++step; // the opener
        if (!QProcess::startDetached(QStringLiteral("true"), {}))
            return 10 + step;
        ++step; // paint again, after all that
        window.repaint();
        QCoreApplication::processEvents();
    } catch (const std::exception&) {
        return 10 + step;
    }
    return 0;
}

const char* const kSteps[] = {"",       "paint",      "thread", "Qt worker threads", "file dialog",
                              "opener", "paint again"};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_headroom FILE [ROOM_MIB...]\n");
        return 2;
    }
    const QString file = QString::fromLocal8Bit(argv[1]);
    std::vector<long> rooms;
    for (int i = 2; i < argc; ++i)
        rooms.push_back(std::atol(argv[i]));
    if (rooms.empty())
        rooms = {8, 16, 32, 48, 64, 96, 128, 160, 192, 256, 320, 384, 512};
    long smallest = -1;
    for (const long room : rooms) {
        std::fflush(stdout);
        const pid_t child = ::fork();
        if (child == 0)
            ::_exit(Try(1, argv, file, room));
        int status = 0;
        ::waitpid(child, &status, 0);
        QString what;
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            what = QStringLiteral("all worked");
            if (smallest < 0)
                smallest = room;
        } else {
            smallest = -1;
            if (WIFSIGNALED(status))
                what = WTERMSIG(status) == SIGALRM
                           ? QStringLiteral("hung")
                           : QStringLiteral("crashed (signal %1)").arg(WTERMSIG(status));
            else if (WEXITSTATUS(status) >= 10 && WEXITSTATUS(status) <= 16)
                what = QStringLiteral("failed: ") + QLatin1String(kSteps[WEXITSTATUS(status) - 10]);
            else
                what = QStringLiteral("exit status %1").arg(WEXITSTATUS(status));
        }
        std::printf("room %5ld MiB  %s\n", room, qPrintable(what));
    }
    if (smallest < 0)
        std::printf("no room tried was enough\n");
    else
        std::printf("smallest room from which everything worked: %ld MiB\n", smallest);
    std::printf("the program keeps %zu MiB on %d cores\n", ListingHeadroom() >> 20,
                QThread::idealThreadCount());
    return 0;
}
