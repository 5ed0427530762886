// Writing back a Chromium profile of 100,000 bookmarks (about 25 MB) with every third one
// removed: the time, and the peak memory of the write-back against the file's size.
//   bench_chromium_writeback [BOOKMARKS]
#include "bookmarkgen.h"
#include "browser/browsertree.h"
#include "browser/chromiumbookmarks.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>

using namespace corvana;
using namespace corvana::browser;

namespace {

// Bookmarks as Chromium writes them, 250 bytes or so each, 500 to a folder.
QByteArray ChromiumFile(int bookmarks)
{
    QByteArray json = R"({"checksum": "", "roots": {"bookmark_bar": {"children": [)";
    // The three roots take ids 1 to 3; folders and bookmarks share this counter, so no id occurs
    // twice.
    int id = 10;
    for (int i = 0; i < bookmarks; ++i) {
        // Every 500th bookmark opens a folder first. At i = 500 this closes Folder 0 and opens
        // Folder 1; at i = 0 there is nothing to close. The first bookmark in a folder takes no
        // comma before it.
        if (i % 500 == 0)
            json += QByteArray(i ? "]}, " : "") + R"({"type": "folder", "name": "Folder )" +
                    QByteArray::number(i / 500) + R"(", "id": ")" + QByteArray::number(id++) +
                    R"(", "date_added": "13244473600000000", "children": [)";
        else
            json += ", ";
        json += R"({"date_added": "13244473600000000", "date_last_used": "0", "guid": ")" +
                QByteArray::number(1000000000 + i) + R"(-8dd8-4c15-9061-2513330045b0", "id": ")" +
                QByteArray::number(id++) + R"(", "name": "A page about things number )" +
                QByteArray::number(i) + R"(", "type": "url", "url": "https://site)" +
                QByteArray::number(i % 997) + ".example/articles/" + QByteArray::number(i) +
                R"(/a-title-of-some-length"})";
    }
    // The first ]} ends the last folder and the next ] the bar's own list, so at least one
    // bookmark must have been written.
    json += R"(]}], "date_added": "13244473600000000", "id": "1", "name": "Bookmarks bar", )"
            R"("type": "folder"}, "other": {"children": [], "id": "2", "name": "Other", )"
            R"("type": "folder"}, "synced": {"children": [], "id": "3", "name": "Mobile", )"
            R"("type": "folder"}}, "version": 1})";
    return json;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int bookmarks = argc > 1 ? std::atoi(argv[1]) : 100000;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Default/Bookmarks"));
    // QFile does not create missing folders, so Default has to exist first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(ChromiumFile(bookmarks)) < 0)
            return 1;
    }
    // Taken once the block above has closed the file; before that, buffered bytes could be missing
    // from the size.
    const double size = static_cast<double>(QFileInfo(path).size());
    const ReadResult read = ReadChromiumBookmarks(path);
    if (!read.ok()) {
        std::fprintf(stderr, "%s\n", read.error.toUtf8().constData());
        return 1;
    }
    // The predicate counts its own calls and picks 0, 3, 6 and so on; 100,000 calls pick 33,334.
    int n = 0;
    const RemovedPlaces removed =
        test::BookmarkPlaces(read.set, [&n](const BrowserNode&) { return n++ % 3 == 0; });

    // The peak from here on: what the write-back adds to the set the session holds.
    const long before = test::StatusKiB("VmRSS:");
    // Writing 5 to clear_refs makes Linux reset VmHWM to the present resident size. Otherwise the
    // peak of building and parsing the file would be counted too.
    QFile reset(QStringLiteral("/proc/self/clear_refs"));
    if (reset.open(QIODevice::WriteOnly))
        reset.write("5");
    // QFile buffers the write, so closing makes sure the reset has reached the kernel before the
    // timed call starts.
    reset.close();
    const auto t0 = std::chrono::steady_clock::now();
    const WriteBackResult result =
        WriteBackChromium(path, read.set, removed, QStringLiteral("Chromium"));
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    const long peak = test::StatusKiB("VmHWM:");
    if (!result.outcome.ok) {
        std::fprintf(stderr, "%s\n", result.outcome.error.toUtf8().constData());
        return 1;
    }
    std::printf("file                      %.1f MB, %d bookmarks, %zu removed\n", size / 1e6,
                bookmarks, removed.size());
    std::printf("write-back                %.0f ms\n", ms);
    // Both readings are in KiB: a rise of 50,000 is 51.2 MB, which for a 25.6 MB file prints as
    // 2.0 x.
    std::printf("peak memory added         %.1f MB (%.1f x the file)\n",
                (peak - before) * 1024.0 / 1e6, (peak - before) * 1024.0 / size);
    std::printf("kept                      %lld bookmarks\n",
                static_cast<long long>(result.bookmarks));
    return 0;
}
