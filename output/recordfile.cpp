#include "output/recordfile.h"

#include <QFileInfo>

namespace corvana {

Outcome SaveRecords(const QString& path, qsizetype count, ProgressDisplay& progress,
                    const QByteArray& head,
                    const std::function<void(QByteArray& out, qsizetype i)>& record,
                    const std::function<void(QByteArray& out)>& tail)
{
    // Written a megabyte at a time: few system calls, little memory.
    constexpr qsizetype kChunk = 1 << 20;
    progress.begin();
    // A name the user chose that is a link means the file it points to.
    const QFileInfo chosen(path);
    const QString target =
        chosen.isSymLink() && chosen.exists() ? chosen.canonicalFilePath() : path;
    const Outcome outcome = ReplaceFile(target, [&](int fd) {
        PercentProgress percent(progress, QStringLiteral("Saving: "));
        QByteArray pending;
        pending.reserve(kChunk + 4096);
        pending += head;
        ShowSteps steps(count);
        for (qsizetype i = 0; i < count; ++i) {
            if (steps.due(i)) {
                percent.show(static_cast<double>(i) / static_cast<double>(count) * 100.0);
                progress.refresh();
            }
            record(pending, i);
            if (pending.size() >= kChunk) {
                if (!WriteAll(fd, pending))
                    return false;
                pending.clear();
            }
        }
        if (tail)
            tail(pending);
        return WriteAll(fd, pending);
    });
    progress.end();
    return outcome;
}

} // namespace corvana
