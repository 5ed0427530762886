#include "output/linklist.h"

#include <QSaveFile>

namespace corvana {

void AppendLinkRecord(QByteArray& out, std::string_view url, std::string_view title)
{
    out.append("<A HREF=\"");
    out.append(url.data(), static_cast<qsizetype>(url.size()));
    out.append("\" > ");
    out.append(title.data(), static_cast<qsizetype>(title.size()));
    out.append("</A><BR>\r\n\r\n");
}

namespace {

Outcome WriteRecords(QSaveFile& file, const TextList& urls, const TextList& titles,
                     ProgressDisplay& progress)
{
    constexpr qsizetype kChunk = 1 << 20;
    const qsizetype count = titles.size();
    PercentProgress percent(progress, QStringLiteral("Saving: "));
    QByteArray pending;
    pending.reserve(kChunk + 4096);
    for (qsizetype i = 0; i < count; ++i) {
        percent.show(static_cast<double>(i) / static_cast<double>(count) * 100.0);
        AppendLinkRecord(pending, urls.bytesAt(i), titles.bytesAt(i));
        if (pending.size() >= kChunk || i + 1 == count) {
            if (file.write(pending) != pending.size())
                return Outcome::Failure(file.errorString());
            pending.clear();
        }
    }
    if (!file.commit())
        return Outcome::Failure(file.errorString());
    return {};
}

} // namespace

Outcome SaveLinkList(const QString& path, const TextList& urls, const TextList& titles,
                     ProgressDisplay& progress)
{
    progress.begin();
    QSaveFile file(path);
    Outcome outcome = file.open(QIODevice::WriteOnly) ? WriteRecords(file, urls, titles, progress)
                                                      : Outcome::Failure(file.errorString());
    progress.end();
    return outcome;
}

} // namespace corvana
