#include "output/linklist.h"

#include <QFileInfo>

namespace corvana {

void AppendLinkRecord(QByteArray& out, std::string_view url, std::string_view title)
{
    out.append("<A HREF=\"");
    // A quote would close the attribute early; it is the one character escaped.
    for (std::size_t from = 0;;) {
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
    constexpr qsizetype kChunk = 1 << 20;
    progress.begin();
    // A name the user chose that is a link means the file it points to.
    const QFileInfo chosen(path);
    const QString target =
        chosen.isSymLink() && chosen.exists() ? chosen.canonicalFilePath() : path;
    const Outcome outcome = ReplaceFile(target, [&](int fd) {
        const qsizetype count = titles.size();
        PercentProgress percent(progress, QStringLiteral("Saving: "));
        QByteArray pending;
        pending.reserve(kChunk + 4096);
        for (qsizetype i = 0; i < count; ++i) {
            percent.show(static_cast<double>(i) / static_cast<double>(count) * 100.0);
            AppendLinkRecord(pending, urls.bytesAt(i), titles.bytesAt(i));
            if (pending.size() >= kChunk || i + 1 == count) {
                if (!WriteAll(fd, pending))
                    return false;
                pending.clear();
            }
        }
        return true;
    });
    progress.end();
    return outcome;
}

} // namespace corvana
