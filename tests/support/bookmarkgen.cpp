#include "bookmarkgen.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <cstdint>
#include <cstdlib>

namespace corvana::test {
namespace {

class Random
{
public:
    std::uint64_t next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 7;
        m_state ^= m_state << 17;
        return m_state;
    }
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }

private:
    std::uint64_t m_state = 0x9E3779B97F4A7C15ULL;
};

const char* const kWords[] = {
    "Home",    "News",          "Linux",    "Kernel",    "Recipes",
    "Travel",  "Guide",         "Zürich",   "Café",      "東京",
    "Москва",  "naïve",         "Ελληνικά", "São Paulo", "Tom &amp; Jerry",
    "Q&amp;A", "&#8211;",       "Release",  "Notes",     "Review",
    "Forum",   "Documentation", "Tutorial", "“Quoted”",  "Wiki",
    "Blog",    "Shop",          "Maps",     "Weather",   "Jobs",
    "Music",   "Video",         "Photos",   "Science",   "Überblick"};
const char* const kHosts[] = {"www.example.org",   "news.example.com",   "docs.example.net",
                              "de.wikipedia.org",  "shop.example.co.uk", "blog.example.io",
                              "forum.example.org", "maps.example.com"};
const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void Indent(QByteArray& out, int depth)
{
    out.append(QByteArray(4 * depth, ' '));
}

void CollectPlaces(const std::vector<browser::BrowserNode>& nodes,
                   const std::function<bool(const browser::BrowserNode&)>& pick,
                   browser::NodePlace& place, browser::RemovedPlaces& out)
{
    place.push_back(0);
    for (const browser::BrowserNode& node : nodes) {
        if (node.kind == browser::NodeKind::Bookmark && pick(node))
            out.push_back(place);
        CollectPlaces(node.children, pick, place, out);
        ++place.back();
    }
    place.pop_back();
}

} // namespace

browser::RemovedPlaces BookmarkPlaces(const browser::BrowserBookmarks& set,
                                      const std::function<bool(const browser::BrowserNode&)>& pick)
{
    browser::RemovedPlaces places;
    browser::NodePlace place;
    CollectPlaces(set.roots, pick, place, places);
    return places;
}

QByteArray GenerateBookmarkExport(int bookmarks)
{
    Random rng;
    QByteArray out;
    out.reserve(static_cast<qsizetype>(bookmarks) * 260);
    out += "<!DOCTYPE NETSCAPE-Bookmark-file-1>\r\n"
           "<!-- This is an automatically generated file.\r\n"
           "     It will be read and overwritten.\r\n"
           "     DO NOT EDIT! -->\r\n"
           "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\r\n"
           "<TITLE>Bookmarks</TITLE>\r\n<H1>Bookmarks</H1>\r\n<DL><p>\r\n";
    int depth = 1;
    int folder = 0;
    for (int i = 0; i < bookmarks; ++i) {
        if (i % 25 == 0) {
            // Close some folders, open a new one: depth wanders between 1 and 5.
            const int close = depth > 1 ? rng.below(depth) : 0;
            for (int c = 0; c < close; ++c) {
                --depth;
                Indent(out, depth);
                out += "</DL><p>\r\n";
            }
            if (depth < 5) {
                Indent(out, depth);
                out += "<DT><H3 ADD_DATE=\"" + QByteArray::number(1600000000 + i) +
                       "\" LAST_MODIFIED=\"" + QByteArray::number(1650000000 + i) + "\">" +
                       "Folder " + QByteArray::number(++folder) + ' ' + kWords[rng.below(35)] +
                       "</H3>\r\n";
                Indent(out, depth);
                out += "<DL><p>\r\n";
                ++depth;
            }
        }
        Indent(out, depth);
        out += "<DT><A HREF=\"https://";
        out += kHosts[rng.below(8)];
        out += "/";
        out += kWords[rng.below(7)];
        out += "/page-" + QByteArray::number(i) + "?ref=" + QByteArray::number(rng.below(100000)) +
               "\" ADD_DATE=\"" + QByteArray::number(1600000000 + rng.below(100000000)) + '"';
        if (i % 3 == 0) {
            out += " ICON=\"data:image/png;base64,";
            for (int k = 0; k < 300; ++k)
                out += kBase64[rng.below(64)];
            out += '"';
        }
        out += '>';
        const int words = 2 + rng.below(5);
        for (int w = 0; w < words; ++w) {
            if (w)
                out += ' ';
            out += kWords[rng.below(35)];
        }
        out += "</A>\r\n";
    }
    while (depth > 1) {
        --depth;
        Indent(out, depth);
        out += "</DL><p>\r\n";
    }
    out += "</DL><p>\r\n";
    return out;
}

namespace {

QByteArray Repeat(const QByteArray& piece, int times)
{
    QByteArray out;
    out.reserve(piece.size() * times);
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

QByteArray RandomBytes(int size)
{
    QByteArray out(size, Qt::Uninitialized);
    Random rng;
    for (char& c : out)
        c = static_cast<char>(rng.next());
    return out;
}

QByteArray LongLine()
{
    QByteArray out;
    const QByteArray megabyte(1 << 20, 'x');
    for (int i = 0; i < 50; ++i)
        out += megabyte + "<a href=\"u" + QByteArray::number(i) + "\">t</a>";
    return out;
}

struct Maker
{
    const char* name;
    QByteArray (*make)();
};

const Maker kBad[] = {
    {"binary", [] { return RandomBytes(4 << 20); }},
    {"nul_bytes", [] { return Repeat(QByteArray("\0<a href=\"a\0\">t\0</a>\0", 22), 1000); }},
    {"invalid_utf8", [] { return Repeat("<a href=\"caf\xE9\">Z\xFCrich \xC3</a>\n", 1000); }},
    {"single_line_of_50_mb", &LongLine},
    {"anchor_start_a_million_times", [] { return Repeat("<a href=", 1000000); }},
    {"unquoted_without_gt", [] { return Repeat("<a href=x ", 100000); }},
    {"quoted_without_gt", [] { return Repeat("<a href=\"x\" ", 100000); }},
    {"unclosed_single_quotes", [] { return Repeat("<a href='x", 100000); }},
    {"title_without_lt", [] { return "<a href=\"u\">" + QByteArray(10 << 20, 'y'); }},
    {"cr_only_line_ends", [] { return Repeat("  <a href=\"u\">t</a>\r", 1000); }},
    {"empty", [] { return QByteArray(); }},
};

} // namespace

QStringList BadDocumentNames()
{
    QStringList names;
    for (const Maker& m : kBad)
        names.append(QLatin1String(m.name));
    return names;
}

QByteArray BadDocument(const QString& name)
{
    for (const Maker& m : kBad) {
        if (name == QLatin1String(m.name))
            return m.make();
    }
    qFatal("no bad document called %s", qPrintable(name));
}

QString EnsureBookmarkFile(const QString& path, int bookmarks)
{
    const QByteArray bytes = GenerateBookmarkExport(bookmarks);
    if (QFileInfo(path).size() != bytes.size()) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
    }
    return path;
}

QString BenchmarkFile(const QStringList& args)
{
    if (args.size() > 1)
        return args[1];
    const QString file = QDir::tempPath() + QStringLiteral("/corvana-bench-100k.html");
    const QString generator =
        QFileInfo(args.value(0)).absolutePath() + QStringLiteral("/bench_generate");
    if (QProcess::execute(generator, {file}) != 0)
        qFatal("could not generate %s", qPrintable(file));
    return file;
}

long StatusKiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const auto length = static_cast<qsizetype>(qstrlen(field));
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(length).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

long PeakRssKiB()
{
    // VmHWM belongs to this program image alone; getrusage's maximum would carry over the
    // peak of a parent that started us.
    return StatusKiB("VmHWM:");
}

void ResetPeakRss()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

double TimeCommand(const QString& command, int runs)
{
    return BestSeconds(runs, [&] {
        QProcess p;
        p.start(QStringLiteral("bash"), {QStringLiteral("-c"), command});
        p.waitForFinished(-1);
    });
}

double TimeProgram(const QString& program, const QStringList& arguments, int runs)
{
    return BestSeconds(runs, [&] {
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start(program, arguments);
        p.waitForFinished(-1);
    });
}

} // namespace corvana::test
