// Writes the benchmark's bookmark export: bench_generate FILE [BOOKMARKS]
#include "bookmarkgen.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

// Takes a path and an optional count, 100,000 when left out, and hands both to EnsureBookmarkFile;
// without a path it prints the usage and returns 2.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: bench_generate FILE [BOOKMARKS]\n");
        return 2;
    }
    const int count = args.size() > 2 ? args[2].toInt() : 100000;
    corvana::test::EnsureBookmarkFile(args[1], count);
    return 0;
}
