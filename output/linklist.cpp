#include "output/linklist.h"

#include <QSaveFile>

namespace corvana {

QByteArray LinkRecord(QStringView url, QStringView title, TextEncoding encoding)
{
    return QByteArrayLiteral("<A HREF=\"") + EncodeText(url, encoding) +
           QByteArrayLiteral("\" > ") + EncodeText(title, encoding) +
           QByteArrayLiteral("</A><BR>\r\n\r\n");
}

namespace {

Outcome WriteRecords(QSaveFile& file, const QStringList& urls, const QStringList& titles,
                     TextEncoding encoding, ProgressDisplay& progress)
{
    constexpr qsizetype kChunk = 1 << 20;
    const qsizetype count = titles.size();
    PercentProgress percent(progress, QStringLiteral("Saving: "));
    QByteArray pending;
    pending.reserve(kChunk + 4096);
    for (qsizetype i = 0; i < count; ++i) {
        percent.show(static_cast<double>(i) / static_cast<double>(count) * 100.0);
        pending += LinkRecord(urls.value(i), titles[i], encoding);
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

Outcome SaveLinkList(const QString& path, const QStringList& urls, const QStringList& titles,
                     TextEncoding encoding, ProgressDisplay& progress)
{
    progress.begin();
    QSaveFile file(path);
    Outcome outcome = file.open(QIODevice::WriteOnly)
                          ? WriteRecords(file, urls, titles, encoding, progress)
                          : Outcome::Failure(file.errorString());
    progress.end();
    return outcome;
}

} // namespace corvana
