// Opening the 100,000-bookmark export through the main window (dialog answered, list
// filled, progress shown) and saving its links, against load + scan alone.
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include "bookmarkgen.h"
#include "extract/anchorscan.h"
#include "extract/loader.h"
#include "fakeservices.h"
#include "paintcounter.h"
#include "settings/settings.h"
#include "ui/folderpane.h"
#include "ui/vexilfrm.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <cstdio>
#include <functional>
#include <sys/resource.h>

using namespace corvana;
using namespace corvana::test;

namespace {

// The processor time of every thread so far, in seconds: steadier than the clock on a busy
// machine.
double CpuSeconds()
{
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(use.ru_utime) + seconds(use.ru_stime);
}

// The best of runs, by the clock and by the processor time; between runs, untimed, what the
// program does after it is ready for the user.
template <typename F>
std::pair<double, double> Best(int runs, F&& f, const std::function<void()>& between = {})
{
    double wall = 1e300;
    double cpu = 1e300;
    for (int i = 0; i < runs; ++i) {
        const double c0 = CpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        f();
        wall = std::min(
            wall, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        cpu = std::min(cpu, CpuSeconds() - c0);
        if (between)
            between();
    }
    return {wall, cpu};
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString file = BenchmarkFile(app.arguments());
    const double mb = static_cast<double>(QFileInfo(file).size()) / 1e6;

    QTemporaryDir dir;
    InitSettingsPath(dir.path());
    FakeServices quiet;
    quiet.messages.echo = true;
    VEXILfrm window(quiet.all());
    window.Show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;

    QCoreApplication::processEvents();
    const double emptyMb = StatusKiB("VmRSS:") / 1024.0;
    NoProgress none;
    const auto [alone, aloneCpu] = Best(5, [&] {
        DocumentFile doc = ReadDocumentFile(file);
        TextBuffer buffer;
        LoadDocument(std::move(*doc.bytes), buffer);
        ScanAnchors(buffer, none);
    });
    quiet.dialog.always = file;
    const long alonePeak = PeakRssKiB();
    ResetPeakRss();
    double emptyOpenPeakMb = 0;
    int runs = 0;
    PaintCounter listPaints; // the new list is on screen once it has painted
    window.List1(1).viewport()->installEventFilter(&listPaints);
    const auto [open, openCpu] = Best(
        5,
        [&] {
            const int before = listPaints.paints;
            window.mnu_open_Click();
            // Until the new list is painted: the list is laid out a turn of the event loop
            // after the open, and painted a turn after that.
            for (int turn = 0; turn < 100 && listPaints.paints == before; ++turn)
                QCoreApplication::processEvents();
            if (listPaints.paints == before)
                std::fprintf(stderr, "the list was not painted after the open\n");
            if (runs++ == 0) // into the empty window; the others over the list it left
                emptyOpenPeakMb = PeakRssKiB() / 1024.0;
        },
        [&] { window.Session().settleBackup(); }); // the copy reaches the disk after the list
    const double reopenPeakMb = PeakRssKiB() / 1024.0;
    const qsizetype entries = window.List1(1).ListCount();
    quiet.dialog.always = dir.path() + QStringLiteral("/saved.txt");
    const double save = BestSeconds(5, [&] { window.mnuSaveSelectedLinks_Click(); });
    const double savedMb = static_cast<double>(QFileInfo(*quiet.dialog.always).size()) / 1e6;

    // Window, Folders on a document of 100,000 entries in 5,000 folders, 20 an each, nested
    // up to three deep: from the click to the tree painted.
    QByteArray nested = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n";
    int depth = 0;
    for (int f = 0; f < 5000; ++f) {
        if (f % 10 == 0) {
            for (; depth > 0; --depth)
                nested += "</DL><p>\n";
        } else if (depth >= 3) {
            nested += "</DL><p>\n";
            --depth;
        }
        nested += "<DT><H3>Folder " + QByteArray::number(f) + "</H3>\n<DL><p>\n";
        ++depth;
        for (int e = 0; e < 20; ++e) {
            const QByteArray n = QByteArray::number(f * 20 + e);
            nested += "<DT><A HREF=\"https://example.org/" + n + "\">Page " + n + "</A>\n";
        }
    }
    for (; depth >= 0; --depth)
        nested += "</DL><p>\n";
    const QString nestedFile = dir.path() + QStringLiteral("/folders.html");
    QFile out(nestedFile);
    if (!out.open(QIODevice::WriteOnly) || out.write(nested) != nested.size())
        return 1;
    out.close();
    quiet.dialog.always = nestedFile;
    window.mnu_open_Click();
    QAction& folders = window.Folders().action();
    double tree = 1e300;
    double firstTree = 0; // the first time also reads each entry's folder
    for (int run = 0; run < 5; ++run) {
        if (folders.isChecked())
            folders.trigger();
        QCoreApplication::processEvents();
        const auto t0 = std::chrono::steady_clock::now();
        folders.trigger();
        QCoreApplication::processEvents(); // the tree lays out and paints
        const double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (run == 0)
            firstTree = took;
        tree = std::min(tree, took);
    }
    folders.setChecked(false); // the per-user setting as it was

    std::printf("platform            %s\n", qPrintable(QGuiApplication::platformName()));
    std::printf("document            %.1f MB, %lld entries listed\n", mb,
                static_cast<long long>(entries));
    std::printf("load+scan alone     %.4f s\n", alone);
    std::printf("open via window     %.4f s  (%.2f x load+scan; target <= 1.3)\n", open,
                open / alone);
    std::printf("processor time      %.4f s load+scan, %.4f s open via window (%.2f x)\n", aloneCpu,
                openCpu, openCpu / aloneCpu);
    std::printf("save links          %.4f s  (%.1f MB; %.2f x load+scan; target <= 1)\n", save,
                savedMb, save / alone);
    std::printf("folder tree on      %.1f ms, the first time %.1f ms  (%lld entries in %lld "
                "folders; target <= 100 ms)\n",
                tree * 1000, firstTree * 1000, static_cast<long long>(window.List1(1).ListCount()),
                static_cast<long long>(window.Folders().folders().folderCount()));
    std::printf("peak memory         %.1f MB\n", std::max(alonePeak, PeakRssKiB()) / 1024.0);
    const double fileMib = mb * 1e6 / 1048576.0;
    std::printf("listing peaks       %.1f MB into the empty window of %.1f MB (+%.2f x the file), "
                "%.1f MB over a listed one (+%.2f x)\n",
                emptyOpenPeakMb, emptyMb, (emptyOpenPeakMb - emptyMb) / fileMib, reopenPeakMb,
                (reopenPeakMb - emptyMb) / fileMib);
    return 0;
}
