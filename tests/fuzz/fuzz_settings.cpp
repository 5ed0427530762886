// Any bytes as a settings file, then a value written: the value reads back unchanged and
// every other line of the file survives, in order.
#include "platform/profile.h"
#include "platform/textcodec.h"

#include <QFile>
#include <QStringList>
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

QStringList Lines(const QByteArray& bytes)
{
    const std::string_view v(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    QString text = DecodeText(v, DetectEncoding(v));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (text.isEmpty())
        return {};
    QStringList lines = text.split(u'\n');
    // The last line may have had no line end before one was added after it.
    if (lines.size() > 1 && lines.back().isEmpty())
        lines.removeLast();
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
    const QStringList old = Lines(before);
    const QStringList now = Lines(f.readAll());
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
