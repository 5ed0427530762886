// Opening the 100,000-bookmark export through the main window (dialog answered, list
// filled, progress shown) and saving its links, against load + scan alone.
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include "bookmarkgen.h"
#include "extract/anchorscan.h"
#include "extract/loader.h"
#include "quietwindow.h"
#include "settings/settings.h"
#include "ui/vexilfrm.h"

#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

using namespace corvana;
using namespace corvana::bench;

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString file = BenchmarkFile(app.arguments());
    const double mb = static_cast<double>(QFileInfo(file).size()) / 1e6;

    QTemporaryDir dir;
    InitSettingsPath(dir.path());
    QuietServices quiet;
    VEXILfrm window(quiet.all());
    window.Show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;

    NoProgress none;
    const double alone = BestSeconds(5, [&] {
        DocumentFile doc = ReadDocumentFile(file);
        TextBuffer buffer;
        LoadDocument(std::move(*doc.bytes), buffer);
        ScanAnchors(buffer, none);
    });
    quiet.dialog.answer = file;
    const double open = BestSeconds(5, [&] {
        window.mnu_open_Click();
        QCoreApplication::processEvents(); // the list lays out and paints
    });
    const qsizetype entries = window.List1(1).ListCount();
    quiet.dialog.answer = dir.path() + QStringLiteral("/saved.txt");
    const double save = BestSeconds(5, [&] { window.mnuSaveSelectedLinks_Click(); });
    const double savedMb = static_cast<double>(QFileInfo(quiet.dialog.answer).size()) / 1e6;

    std::printf("platform            %s\n", qPrintable(QGuiApplication::platformName()));
    std::printf("document            %.1f MB, %lld entries listed\n", mb,
                static_cast<long long>(entries));
    std::printf("load+scan alone     %.4f s\n", alone);
    std::printf("open via window     %.4f s  (%.2f x load+scan; target <= 2)\n", open,
                open / alone);
    std::printf("save links          %.4f s  (%.1f MB; %.2f x load+scan; target <= 1)\n", save,
                savedMb, save / alone);
    std::printf("peak memory         %.1f MB\n", PeakRssKiB() / 1024.0);
    return 0;
}
