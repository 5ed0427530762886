#include "output/recordfile.h"

#include <QSaveFile>

namespace corvana {
namespace {

Outcome WriteRecords(QSaveFile& file, qsizetype count, ProgressDisplay& progress,
                     const QByteArray& head,
                     const std::function<void(QByteArray&, qsizetype)>& record,
                     const std::function<void(QByteArray&)>& tail)
{
    // Written a megabyte at a time: few system calls, little memory.
    constexpr qsizetype kChunk = 1 << 20;
    PercentProgress percent(progress, QStringLiteral("Saving: "));
    QByteArray pending;
    pending.reserve(kChunk + 4096);
    pending += head;
    auto flush = [&] {
        const bool ok = file.write(pending) == pending.size();
        pending.clear();
        return ok;
    };
    for (qsizetype i = 0; i < count; ++i) {
        percent.show(static_cast<double>(i) / static_cast<double>(count) * 100.0);
        record(pending, i);
        if (pending.size() >= kChunk && !flush())
            return Outcome::Failure(file.errorString());
    }
    if (tail)
        tail(pending);
    if (!flush() || !file.commit())
        return Outcome::Failure(file.errorString());
    return {};
}

} // namespace

Outcome SaveRecords(const QString& path, qsizetype count, ProgressDisplay& progress,
                    const QByteArray& head,
                    const std::function<void(QByteArray& out, qsizetype i)>& record,
                    const std::function<void(QByteArray& out)>& tail)
{
    progress.begin();
    QSaveFile file(path);
    Outcome outcome = file.open(QIODevice::WriteOnly)
                          ? WriteRecords(file, count, progress, head, record, tail)
                          : Outcome::Failure(file.errorString());
    progress.end();
    return outcome;
}

} // namespace corvana
