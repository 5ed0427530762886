// Each bad document opened through the window, in a process of its own so that each
// peak memory is its own: time and peak memory per document, and the worst of them.
#include "bookmarkgen.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdio>

using namespace corvana::test;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // bench_window must be in the same folder as this program, since it is started from there.
    const QString windowBench =
        QFileInfo(app.applicationFilePath()).absolutePath() + QStringLiteral("/bench_window");
    QTemporaryDir dir;
    std::printf("%-30s %9s %12s %12s\n", "document", "MB", "open s", "peak MB");
    QString worstTime, worstMemory;
    double maxSeconds = 0, maxPeak = 0;
    for (const QString& name : BadDocumentNames()) {
        const QString path = dir.path() + u'/' + name + QStringLiteral(".htm");
        {
            // The inner block closes the file, and so flushes it, before the other process reads
            // it.
            QFile f(path);
            const QByteArray bytes = BadDocument(name);
            if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
                return 1;
        }
        QProcess p;
        p.start(windowBench, {path});
        // -1 waits without limit; the default would give up after 30 seconds, and a slow document
        // is just what is being measured.
        p.waitForFinished(-1);
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        // The figures come from the text bench_window prints, so its wording and these patterns
        // must change together. Without a match captured(1) is empty and the value becomes 0.
        const auto seconds = QRegularExpression(QStringLiteral("open via window +([0-9.]+)"))
                                 .match(out)
                                 .captured(1)
                                 .toDouble();
        const auto peak = QRegularExpression(QStringLiteral("peak memory +([0-9.]+)"))
                              .match(out)
                              .captured(1)
                              .toDouble();
        std::printf("%-30s %9.1f %12.4f %12.1f\n", qPrintable(name), QFileInfo(path).size() / 1e6,
                    seconds, peak);
        // With >= the first document sets a name even at 0 seconds, and of equal times the later
        // document is named.
        if (seconds >= maxSeconds) {
            maxSeconds = seconds;
            worstTime = name;
        }
        if (peak >= maxPeak) {
            maxPeak = peak;
            worstMemory = name;
        }
        // Keeps no more than one document on disk at a time.
        QFile::remove(path);
    }
    std::printf("slowest: %s, %.4f s; most memory: %s, %.1f MB\n", qPrintable(worstTime),
                maxSeconds, qPrintable(worstMemory), maxPeak);
    return 0;
}
