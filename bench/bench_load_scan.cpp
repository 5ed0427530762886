// Load + scan of a 100,000-bookmark export, without the window: time, throughput, peak
// memory, and the ratios to grep and cat on the same file in the same run.
#include "bookmarkgen.h"
#include "extract/anchorscan.h"
#include "extract/loader.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>

using namespace corvana;
using namespace corvana::bench;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString file = BenchmarkFile(args);
    const double mb = static_cast<double>(QFileInfo(file).size()) / 1e6;
    const long baseKiB = PeakRssKiB();

    qsizetype anchors = 0;
    NoProgress display;
    const double seconds = BestSeconds(5, [&] {
        DocumentFile doc = ReadDocumentFile(file);
        TextBuffer buffer;
        LoadDocument(std::move(*doc.bytes), buffer);
        anchors = ScanAnchors(buffer, display).urls.size();
    });
    const long peakKiB = PeakRssKiB();

    const QString quoted = u'\'' + file + u'\'';
    const double grep = TimeCommand("grep -oiE '<a href=\"[^\"]*\"' " + quoted + " | wc -l", 3);
    const double cat = TimeCommand("cat " + quoted + " > /dev/null", 5);

    std::printf("file             %s\n", qPrintable(file));
    std::printf("size             %.1f MB, %lld anchors\n", mb, static_cast<long long>(anchors));
    std::printf("load+scan        %.4f s  (%.0f MB/s)\n", seconds, mb / seconds);
    std::printf("peak memory      %.1f MB  (%.2f x file; %.1f MB before loading)\n",
                peakKiB / 1024.0, peakKiB * 1024.0 / (mb * 1e6), baseKiB / 1024.0);
    std::printf("grep -oiE | wc   %.4f s  (load+scan is %.1f x as fast; target >= 10)\n", grep,
                grep / seconds);
    std::printf("cat > /dev/null  %.4f s  (load+scan takes %.1f x as long; target <= 10)\n", cat,
                seconds / cat);
    return 0;
}
