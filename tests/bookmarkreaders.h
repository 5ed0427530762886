#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace corvana::test {

// One bookmark as an importer sees it: URL and title decoded, folder names joined by "/".
struct ReadBookmark
{
    QString url;
    QString title;
    QString folder;
    bool operator==(const ReadBookmark&) const = default;
};

// Reads a bookmark file the way Chrome's importer does: line by line, each line trimmed of
// its leading blanks; a line beginning "<DT><H3" names a folder, the next line beginning
// "<DL>" opens it, one beginning "</DL>" closes the innermost list, and only a line
// beginning "<DT><A" is a bookmark.
std::vector<ReadBookmark> ReadLikeChrome(const QByteArray& file);

// Reads it with libxml2's HTML parser: every <a href> element, its folder the <h3> headings
// in front of the <dl> lists that hold it.
std::vector<ReadBookmark> ReadWithLibxml2(const QByteArray& file);

// The names of every element libxml2's HTML parser finds in the file, in lower case, each once.
QStringList ElementNamesWithLibxml2(const QByteArray& file);

// "url<TAB>title<TAB>folder" a line, for messages and the end-to-end test.
QByteArray ToLines(const std::vector<ReadBookmark>& bookmarks);

} // namespace corvana::test
