/*
 * Formats links as HTML anchor records and saves a whole list of them, handing SaveRecords a
 * callback that appends one record at a time.
 */
#include "output/linklist.h"

#include "output/recordfile.h"

namespace corvana {

void AppendLinkRecord(QByteArray& out, std::string_view url, std::string_view title)
{
    out.append("<A HREF=\"");
    // A quote would close the attribute early; it is the one character escaped.
    for (std::size_t from = 0;;) {
        // With no quote left, the length npos - from is cut to what remains, so the last part is
        // the rest of the URL. A URL ending in a quote leaves from at its size, which substr
        // accepts as empty.
        const std::size_t quote = url.find('"', from);
        const std::string_view part = url.substr(from, quote - from);
        out.append(part.data(), static_cast<qsizetype>(part.size()));
        if (quote == std::string_view::npos)
            break;
        out.append("&quot;");
        from = quote + 1;
    }
    out.append("\" > ");
    out.append(title.data(), static_cast<qsizetype>(title.size()));
    out.append("</A><BR>\r\n\r\n");
}

Outcome SaveLinkList(const QString& path, const TextList& urls, const TextList& titles,
                     ProgressDisplay& progress)
{
    // The count comes from titles, so urls must hold at least as many entries.
    return SaveRecords(path, titles.size(), progress, {}, [&](QByteArray& out, qsizetype i) {
        AppendLinkRecord(out, urls.bytesAt(i), titles.bytesAt(i));
    });
}

} // namespace corvana
