#include "output/bookmarkexport.h"

#include "extract/charrefs.h"
#include "output/recordfile.h"

namespace corvana {
namespace {

void AppendUtf8(QByteArray& out, std::string_view bytes, TextEncoding encoding)
{
    if (encoding == TextEncoding::Utf8)
        out.append(bytes.data(), static_cast<qsizetype>(bytes.size()));
    else
        out += DecodeText(bytes, encoding).toUtf8();
}

void AppendEscapedUrl(QByteArray& out, std::string_view bytes, TextEncoding encoding)
{
    const qsizetype from = out.size();
    AppendUtf8(out, bytes, encoding);
    if (out.indexOf('"', from) < 0)
        return;
    QByteArray url = out.mid(from);
    out.truncate(from);
    out += url.replace('"', "&quot;");
}

qsizetype ScanIndex(const ExportEntries& entries, qsizetype i)
{
    return i < static_cast<qsizetype>(entries.scanIndexes.size())
               ? entries.scanIndexes[static_cast<std::size_t>(i)]
               : -1;
}

// Writes folder headings and list ends so that each entry lands in its own folder.
class FolderWriter
{
public:
    explicit FolderWriter(const BookmarkStructure& structure)
        : m_structure(structure), m_isOpen(structure.folders().size(), false)
    {
    }

    void moveTo(int folder, QByteArray& out)
    {
        if (folder == (m_open.empty() ? -1 : m_open.back()))
            return;
        // The new folder's unwritten ancestors, up to the deepest one that is open.
        std::vector<int> missing;
        int common = folder;
        while (common >= 0 && !m_isOpen[static_cast<std::size_t>(common)]) {
            missing.push_back(common);
            common = m_structure.folders()[static_cast<std::size_t>(common)].parent;
        }
        while (!m_open.empty() && m_open.back() != common)
            close(out);
        for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
            const BookmarkFolder& node = m_structure.folders()[static_cast<std::size_t>(*it)];
            out += "<DT><H3";
            AppendUtf8(out, m_structure.bytes(node.attributes), m_structure.encoding());
            out += '>';
            AppendUtf8(out, m_structure.bytes(node.name), m_structure.encoding());
            out += "</H3>\n<DL><p>\n";
            m_open.push_back(*it);
            m_isOpen[static_cast<std::size_t>(*it)] = true;
        }
    }

    void closeAll(QByteArray& out)
    {
        while (!m_open.empty())
            close(out);
    }

private:
    void close(QByteArray& out)
    {
        m_isOpen[static_cast<std::size_t>(m_open.back())] = false;
        m_open.pop_back();
        out += "</DL><p>\n";
    }

    const BookmarkStructure& m_structure;
    std::vector<bool> m_isOpen;
    std::vector<int> m_open; // the folders written and not yet closed, top first
};

} // namespace

qsizetype ScanIndexOfRow(const TextList& urls, const BookmarkStructure& structure, qsizetype row)
{
    const qsizetype offset = urls.storeOffsetAt(row);
    return offset < 0 ? -1 : structure.scanIndexOfUrl(offset);
}

ExportEntries TableEntries(const TextList& urls, const TextList& titles,
                           const BookmarkStructure& structure)
{
    ExportEntries entries{urls, titles, structure, {}};
    entries.scanIndexes.reserve(static_cast<std::size_t>(urls.size()));
    for (qsizetype row = 0; row < urls.size(); ++row)
        entries.scanIndexes.push_back(ScanIndexOfRow(urls, structure, row));
    return entries;
}

Outcome SaveBookmarkFile(const QString& path, const ExportEntries& entries,
                         ProgressDisplay& progress)
{
    const QByteArray head = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
                            "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; "
                            "charset=UTF-8\">\n"
                            "<TITLE>Bookmarks</TITLE>\n"
                            "<H1>Bookmarks</H1>\n"
                            "<DL><p>\n";
    const BookmarkStructure& structure = entries.structure;
    FolderWriter folders(structure);
    auto record = [&](QByteArray& out, qsizetype i) {
        const qsizetype scanIndex = ScanIndex(entries, i);
        folders.moveTo(structure.folderOf(scanIndex), out);
        out += "<DT><A HREF=\"";
        AppendEscapedUrl(out, entries.urls.bytesAt(i), entries.urls.encoding());
        out += '"';
        if (const qsizetype urlOffset = entries.urls.storeOffsetAt(i); urlOffset >= 0) {
            const auto urlLength = static_cast<qsizetype>(entries.urls.bytesAt(i).size());
            AppendUtf8(out, structure.bytes(structure.attributesAfterUrl(urlOffset, urlLength)),
                       structure.encoding());
        }
        out += '>';
        AppendUtf8(out, entries.titles.bytesAt(i), entries.titles.encoding());
        out += "</A>\n";
    };
    auto tail = [&](QByteArray& out) {
        folders.closeAll(out);
        out += "</DL><p>\n";
    };
    return SaveRecords(path, entries.titles.size(), progress, head, record, tail);
}

Outcome SaveUrlList(const QString& path, const ExportEntries& entries, ProgressDisplay& progress)
{
    return SaveRecords(path, entries.urls.size(), progress, {}, [&](QByteArray& out, qsizetype i) {
        AppendUtf8(out, entries.urls.bytesAt(i), entries.urls.encoding());
        out += '\n';
    });
}

void AppendCsvField(QByteArray& out, const QByteArray& utf8)
{
    const bool quote =
        utf8.contains(',') || utf8.contains('"') || utf8.contains('\r') || utf8.contains('\n');
    if (!quote) {
        out += utf8;
        return;
    }
    out += '"';
    for (const char c : utf8) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

Outcome SaveCsv(const QString& path, const ExportEntries& entries, ProgressDisplay& progress)
{
    int lastFolder = -1;
    QByteArray folderPath;
    auto record = [&](QByteArray& out, qsizetype i) {
        QByteArray url;
        AppendUtf8(url, entries.urls.bytesAt(i), entries.urls.encoding());
        AppendCsvField(out, url);
        out += ',';
        AppendCsvField(out, DecodeCharacterReferences(entries.titles.at(i)).toUtf8());
        out += ',';
        const int folder = entries.structure.folderOf(ScanIndex(entries, i));
        if (folder != lastFolder) {
            folderPath = entries.structure.folderPath(folder).toUtf8();
            lastFolder = folder;
        }
        AppendCsvField(out, folderPath);
        out += "\r\n";
    };
    return SaveRecords(path, entries.titles.size(), progress, "url,title,folder\r\n", record);
}

} // namespace corvana
