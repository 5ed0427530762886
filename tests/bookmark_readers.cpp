// Prints what a bookmark importer finds in a file, "url<TAB>title<TAB>folder" a line:
//   bookmark_readers chrome|libxml2 FILE
#include "bookmarkreaders.h"

#include <QFile>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    using namespace corvana::test;
    // The reader's name is checked here, before the file is opened, so the choice made later needs
    // a single comparison: a name that is not "chrome" there can be nothing but "libxml2".
    if (argc != 3 ||
        (std::strcmp(argv[1], "chrome") != 0 && std::strcmp(argv[1], "libxml2") != 0)) {
        std::fprintf(stderr, "usage: bookmark_readers chrome|libxml2 FILE\n");
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[2]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[2]);
        return 1;
    }
    const QByteArray bytes = file.readAll();
    const QByteArray lines = ToLines(std::strcmp(argv[1], "chrome") == 0 ? ReadLikeChrome(bytes)
                                                                         : ReadWithLibxml2(bytes));
    // Written by length and not as a C string, so a NUL byte inside a title does not cut the
    // output short.
    std::fwrite(lines.constData(), 1, static_cast<std::size_t>(lines.size()), stdout);
    return 0;
}
