#include "output/linklist.h"

#include "output/recordfile.h"

namespace corvana {

void AppendLinkRecord(QByteArray& out, std::string_view url, std::string_view title)
{
    out.append("<A HREF=\"");
    out.append(url.data(), static_cast<qsizetype>(url.size()));
    out.append("\" > ");
    out.append(title.data(), static_cast<qsizetype>(title.size()));
    out.append("</A><BR>\r\n\r\n");
}

Outcome SaveLinkList(const QString& path, const TextList& urls, const TextList& titles,
                     ProgressDisplay& progress)
{
    return SaveRecords(path, titles.size(), progress, {}, [&](QByteArray& out, qsizetype i) {
        AppendLinkRecord(out, urls.bytesAt(i), titles.bytesAt(i));
    });
}

} // namespace corvana
