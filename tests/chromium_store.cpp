// Reads a Chromium Bookmarks file for the real-browser test:
//   chromium_store read FILE      id<TAB>folder path<TAB>title<TAB>url, a bookmark a line
//   chromium_store checksum FILE  our checksum<TAB>the one stored in the file
#include "browser/chromiumbookmarks.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

namespace {

using namespace corvana::browser;

// Both streams get UTF-8, whatever the locale is.
void Print(std::FILE* to, const QString& text)
{
    std::fputs(text.toUtf8().constData(), to);
}

// Goes through the tree depth first, handing each folder's path down to its children, so a folder
// "Sub" in a root "Bar" prints as "Bar/Sub" with no slash in front. Only bookmarks make a line; a
// folder without any leaves no trace, and nodes of other kinds are skipped.
void PrintNodes(const std::vector<BrowserNode>& nodes, const QString& folder)
{
    for (const BrowserNode& node : nodes) {
        if (node.kind == NodeKind::Folder)
            PrintNodes(node.children, folder.isEmpty() ? node.title : folder + u'/' + node.title);
        else if (node.kind == NodeKind::Bookmark)
            Print(stdout,
                  QStringLiteral("%1\t%2\t%3\t%4\n").arg(node.id, folder, node.title, node.url));
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    // value() gives an empty string for an argument that is not there, so a call without arguments
    // ends at the usage text.
    const QString command = args.value(1);
    const QString path = args.value(2);
    if (command == QLatin1String("read") && args.size() == 3) {
        const ReadResult read = ReadChromiumBookmarks(path);
        if (!read.ok()) {
            Print(stderr, read.error + u'\n');
            return 1;
        }
        PrintNodes(read.set.roots, {});
        return 0;
    }
    if (command == QLatin1String("checksum") && args.size() == 3) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return 1;
        // Text that is not JSON gives an empty object here, and the stored column is then empty.
        const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
        Print(stdout, ChromiumChecksum(object) + u'\t' +
                          object.value(QLatin1String("checksum")).toString() + u'\n');
        return 0;
    }
    Print(stderr, QStringLiteral("usage: chromium_store read|checksum FILE\n"));
    // 2 means a wrong call, 1 a file that could not be read.
    return 2;
}
