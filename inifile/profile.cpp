#include "inifile/profile.h"

#include "platform/textcodec.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace corvana {
namespace {

bool IsBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

QStringView TrimBlanks(QStringView s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return s.sliced(b, e - b);
}

bool IsQuote(QChar c)
{
    return c == u'"' || c == u'\'';
}

QString UnquoteValue(QStringView raw)
{
    QStringView v = TrimBlanks(raw);
    if (v.size() >= 2 && IsQuote(v.front()) && v.back() == v.front())
        v = v.sliced(1, v.size() - 2);
    return v.toString();
}

QString QuoteValueIfNeeded(const QString& value)
{
    const bool padded = !value.isEmpty() && (IsBlank(value.front()) || IsBlank(value.back()));
    const bool quoted =
        value.size() >= 2 && IsQuote(value.front()) && value.back() == value.front();
    return (padded || quoted) ? u'"' + value + u'"' : value;
}

// The section name of a "[name]" line, or nothing for any other line.
std::optional<QStringView> SectionName(QStringView line)
{
    const QStringView t = TrimBlanks(line);
    if (!t.startsWith(u'['))
        return std::nullopt;
    const qsizetype close = t.indexOf(u']');
    if (close < 0)
        return std::nullopt;
    return TrimBlanks(t.sliced(1, close - 1));
}

struct Entry
{
    QStringView key;
    QStringView rawValue;
};

std::optional<Entry> KeyLine(QStringView line)
{
    const QStringView t = TrimBlanks(line);
    if (t.isEmpty() || t.front() == u';')
        return std::nullopt;
    const qsizetype eq = t.indexOf(u'=');
    if (eq < 0)
        return std::nullopt;
    return Entry{TrimBlanks(t.first(eq)), t.sliced(eq + 1)};
}

bool SameName(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The file's lines, each with its own bytes and line end, so that whatever the writer does
// not touch is written back byte for byte, whatever its encoding.
struct IniLine
{
    QString text;   // decoded, for matching
    QByteArray raw; // as read; empty for a line the writer made
    QByteArray eol; // CR LF, LF, CR, or empty for a last line without one
    bool made = false;
};

struct IniText
{
    std::vector<IniLine> lines;
    QByteArray eol = QByteArrayLiteral("\r\n"); // for the lines we add
};

QString DecodeLine(const QByteArray& raw, const TextEncoding* encoding)
{
    const std::string_view view(raw.constData(), static_cast<std::size_t>(raw.size()));
    return DecodeText(view, encoding ? *encoding : DetectEncoding(view));
}

// Closes a descriptor when it goes out of scope.
struct FdCloser
{
    int fd;
    ~FdCloser()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

enum class Opened { Ok, Missing, Failed, NotRegular, TooLarge };

// Opens without blocking (a pipe would wait for a writer forever) and looks at what was
// opened, not at the name, which could be swapped meanwhile.
Opened OpenProfile(const QString& file, FdCloser& fd, qint64 maxSize = kMaxProfileSize)
{
    fd.fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd.fd < 0)
        return errno == ENOENT ? Opened::Missing : Opened::Failed;
    struct stat st
    {
    };
    if (::fstat(fd.fd, &st) != 0)
        return Opened::Failed;
    if (!S_ISREG(st.st_mode))
        return Opened::NotRegular;
    if (st.st_size > maxSize)
        return Opened::TooLarge;
    return Opened::Ok;
}

std::optional<IniText> ReadIniText(const QString& file, const TextEncoding* encoding = nullptr,
                                   qint64 maxSize = kMaxProfileSize)
{
    IniText ini;
    FdCloser fd{-1};
    switch (OpenProfile(file, fd, maxSize)) {
    case Opened::Missing:
        return ini;
    case Opened::Ok:
        break;
    default:
        return std::nullopt;
    }
    // Never more than the limit, should the file grow while it is read.
    QByteArray bytes;
    char chunk[1 << 14];
    for (;;) {
        const ssize_t n = ::read(fd.fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        bytes.append(chunk, n);
        if (bytes.size() > maxSize)
            return std::nullopt;
    }
    qsizetype start = 0;
    // Each line ends at CR LF, LF or a lone CR.
    while (start < bytes.size()) {
        qsizetype end = start;
        while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n')
            ++end;
        qsizetype next = end;
        if (next < bytes.size())
            next +=
                (bytes[next] == '\r' && next + 1 < bytes.size() && bytes[next + 1] == '\n') ? 2 : 1;
        IniLine line;
        line.raw = bytes.sliced(start, end - start);
        line.eol = bytes.sliced(end, next - end);
        line.text = DecodeLine(line.raw, encoding);
        ini.lines.push_back(std::move(line));
        start = next;
    }
    if (!ini.lines.empty() && !ini.lines.front().eol.isEmpty())
        ini.eol = ini.lines.front().eol;
    return ini;
}

IniLine MadeLine(const QString& text, const QByteArray& eol)
{
    return {text, {}, eol, true};
}

bool HasLineBreak(const QString& s)
{
    return s.contains(u'\r') || s.contains(u'\n');
}

std::optional<QString> FindValue(const std::optional<IniText>& ini, const QString& section,
                                 const QString& key)
{
    if (!ini)
        return std::nullopt;
    bool inSection = false;
    for (const IniLine& l : ini->lines) {
        const QString& line = l.text;
        if (const auto name = SectionName(line)) {
            inSection = SameName(*name, section);
            continue;
        }
        if (!inSection)
            continue;
        if (const auto entry = KeyLine(line); entry && SameName(entry->key, key))
            return UnquoteValue(entry->rawValue);
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> ProfileFileProblem(const QString& file)
{
    FdCloser fd{-1};
    switch (OpenProfile(file, fd)) {
    case Opened::NotRegular:
        return QStringLiteral("It is not a regular file.");
    case Opened::TooLarge:
        return QStringLiteral("It is larger than 1 MB.");
    default:
        return std::nullopt;
    }
}

std::optional<QString> GetProfileString(const QString& section, const QString& key,
                                        const QString& file)
{
    return FindValue(ReadIniText(file), section, key);
}

std::optional<QString> GetProfileString(const QString& section, const QString& key,
                                        const QString& file,
                                        const std::optional<TextEncoding>& encoding, qint64 maxSize)
{
    return FindValue(ReadIniText(file, encoding ? &*encoding : nullptr, maxSize), section, key);
}

bool WriteProfileString(const QString& section, const QString& key, const QString& value,
                        const QString& file)
{
    if (key.trimmed().isEmpty() || HasLineBreak(section) || HasLineBreak(key) ||
        HasLineBreak(value))
        return false;
    auto ini = ReadIniText(file);
    if (!ini)
        return false; // never replace a file we could not read
    std::vector<IniLine>& lines = ini->lines;
    const IniLine entryLine = MadeLine(key + u'=' + QuoteValueIfNeeded(value), ini->eol);

    qsizetype sectionLine = -1;
    qsizetype insertAt = -1; // after the section's last entry
    qsizetype keyLine = -1;
    for (qsizetype i = 0; i < static_cast<qsizetype>(lines.size()); ++i) {
        const QString& line = lines[static_cast<std::size_t>(i)].text;
        if (const auto name = SectionName(line)) {
            if (sectionLine >= 0)
                break; // only the first section of that name counts
            if (SameName(*name, section)) {
                sectionLine = i;
                insertAt = i + 1;
            }
            continue;
        }
        if (sectionLine < 0)
            continue;
        if (!TrimBlanks(line).isEmpty())
            insertAt = i + 1;
        if (const auto entry = KeyLine(line); entry && SameName(entry->key, key)) {
            keyLine = i;
            break;
        }
    }
    // A last line without a line end gets one.
    auto endLineBefore = [&](qsizetype at) {
        if (at == 0)
            return;
        IniLine& before = lines[static_cast<std::size_t>(at - 1)];
        if (before.eol.isEmpty())
            before.eol = ini->eol;
    };
    if (keyLine >= 0) {
        IniLine& line = lines[static_cast<std::size_t>(keyLine)];
        // Stored so already: replacing the file would only cost a wait for the disk.
        if (line.raw == entryLine.text.toUtf8())
            return true;
        line.text = entryLine.text;
        line.made = true;
    } else if (sectionLine >= 0) {
        endLineBefore(insertAt);
        lines.insert(lines.begin() + insertAt, entryLine);
    } else {
        endLineBefore(static_cast<qsizetype>(lines.size()));
        lines.push_back(MadeLine(u'[' + section + u']', ini->eol));
        lines.push_back(entryLine);
    }

    // Only the lines made here are UTF-8; every other line keeps its own bytes.
    QByteArray text;
    for (const IniLine& line : lines)
        text += (line.made ? line.text.toUtf8() : line.raw) + line.eol;
    const bool created = !QFileInfo::exists(file);
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    // A new settings file names the user's documents: for the user alone. One that exists
    // keeps its own mode.
    if (created && ::fchmod(out.handle(), 0600) != 0)
        return false;
    if (out.write(text) != text.size())
        return false;
    return out.commit();
}

} // namespace corvana
