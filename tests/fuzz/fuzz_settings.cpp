// Any bytes as a settings file, then a value written: the value reads back unchanged and
// every other line of the file survives byte for byte, in order.
#include "inifile/profile.h"

#include <QFile>
#include <QList>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>

using namespace corvana;

namespace {

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

// The file's lines as bytes, each ended by CR LF, LF or a lone CR.
QList<QByteArray> Lines(const QByteArray& bytes)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = start;
        while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n')
            ++end;
        lines.append(bytes.sliced(start, end - start));
        if (end < bytes.size() && bytes[end] == '\r' && end + 1 < bytes.size() &&
            bytes[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The first line of the input is the value; the rest is the file.
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype cut = input.indexOf('\n');
    const QByteArray valueBytes = cut < 0 ? input : input.left(cut);
    const QByteArray before = cut < 0 ? QByteArray() : input.mid(cut + 1);
    const QString value = QString::fromUtf8(valueBytes).remove(u'\r');

    static const QString file = QStringLiteral("/tmp/corvana-fuzz-%1.ini").arg(getpid());
    {
        QFile f(file);
        Check(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        Check(f.write(before) == before.size());
    }
    const QString section = QStringLiteral("LastFile");
    Check(WriteProfileString(section, section, value, file));
    Check(GetProfileString(section, section, file) == value);

    QFile f(file);
    Check(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> old = Lines(before);
    const QList<QByteArray> now = Lines(f.readAll());
    // The writer replaces the key's line, inserts it into its section, or appends the
    // section; every other line stays where it was.
    if (now.size() == old.size()) {
        qsizetype differing = 0;
        for (qsizetype i = 0; i < old.size(); ++i)
            differing += old[i] != now[i];
        Check(differing <= 1);
    } else if (now.size() == old.size() + 1) {
        qsizetype i = 0;
        while (i < old.size() && old[i] == now[i])
            ++i;
        for (; i < old.size(); ++i)
            Check(old[i] == now[i + 1]);
    } else {
        Check(now.size() == old.size() + 2);
        for (qsizetype i = 0; i < old.size(); ++i)
            Check(old[i] == now[i]);
    }
    return 0;
}
