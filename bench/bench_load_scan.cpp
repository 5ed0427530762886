// Load + scan of a 100,000-bookmark export, without the window: time, throughput, peak
// memory, and the ratios to grep and cat on the same file in the same run.
#include "bookmarkgen.h"
#include "extract/anchorscan.h"
#include "extract/loader.h"
#include "platform/bytesearch.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace corvana;
using namespace corvana::test;

namespace {

template <typename F> double ThreadSeconds(F&& f)
{
    timespec t0{};
    timespec t1{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t0);
    f();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t1);
    return static_cast<double>(t1.tv_sec - t0.tv_sec) +
           static_cast<double>(t1.tv_nsec - t0.tv_nsec) * 1e-9;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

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

    // The scan alone, with and without learning folders, on one loaded text. The two
    // alternate and count this thread's processor time, so that other programs on a busy
    // machine slow neither; the medians of 31 rounds are compared.
    TextBuffer loaded;
    LoadDocument(*ReadDocumentFile(file).bytes, loaded);
    std::vector<double> linksOnly;
    std::vector<double> withStructure;
    std::size_t folders = 0;
    for (int round = 0; round < 31; ++round) {
        linksOnly.push_back(
            ThreadSeconds([&] { ScanAnchors(loaded, display, ScanDepth::LinksOnly); }));
        withStructure.push_back(ThreadSeconds(
            [&] { folders = ScanAnchors(loaded, display).structure.folders().size(); }));
    }
    const double without = Median(linksOnly);
    const double with = Median(withStructure);

    // What any reader of the document pays before work of its own: the file read into a buffer
    // that it keeps, and one pass that stops at each "<".
    long long tags = 0;
    const double floor = BestSeconds(5, [&] {
        const DocumentFile doc = ReadDocumentFile(file);
        const char* at = doc.bytes->constData();
        const char* const end = at + doc.bytes->size();
        for (tags = 0; (at = FindByte(at, end, '<')) != end; ++at)
            ++tags;
    });

    const QString quoted = u'\'' + file + u'\'';
    const double grep = TimeCommand("grep -oiE '<a href=\"[^\"]*\"' " + quoted + " | wc -l", 3);
    // Started without a shell, so that the figure is the reading of the file alone.
    const double cat = TimeProgram(QStringLiteral("cat"), {file}, 5);

    std::printf("file             %s\n", qPrintable(file));
    std::printf("size             %.1f MB, %lld anchors\n", mb, static_cast<long long>(anchors));
    std::printf("load+scan        %.4f s  (%.0f MB/s)\n", seconds, mb / seconds);
    std::printf("scan, links only %.4f s  (processor time, median)\n", without);
    std::printf("scan + folders   %.4f s  (%+.1f %%; target <= +15 %%; %zu folders)\n", with,
                (with / without - 1) * 100, folders);
    std::printf("peak memory      %.1f MB  (%.2f x file; %.1f MB before loading)\n",
                peakKiB / 1024.0, peakKiB * 1024.0 / (mb * 1e6), baseKiB / 1024.0);
    std::printf("grep -oiE | wc   %.4f s  (load+scan is %.1f x as fast; target >= 10)\n", grep,
                grep / seconds);
    std::printf(
        "cat > /dev/null  %.4f s  (no shell; load+scan takes %.1f x as long; target <= 3)\n", cat,
        seconds / cat);
    std::printf("read, each \"<\"   %.4f s  (%.1f x cat; %lld tags; load+scan is %.1f x this)\n",
                floor, floor / cat, tags, seconds / floor);
    return 0;
}
