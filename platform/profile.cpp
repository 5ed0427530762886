/*
 * Reads and writes single values in INI-style text files. Both entry points load the whole file
 * through ReadIniText, then walk its lines with SectionName and KeyLine, comparing names without
 * regard to case. Writing changes or adds one entry, keeps the other lines in order and saves the
 * whole text again. Nothing is cached between calls.
 */
#include "platform/profile.h"

#include "platform/textcodec.h"

#include <QFile>
#include <QSaveFile>
#include <QStringList>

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
    // Only one pair of matching quotes comes off, and the size test keeps a lone quote from
    // matching itself. Blanks inside the quotes survive because trimming comes first.
    QStringView v = TrimBlanks(raw);
    if (v.size() >= 2 && IsQuote(v.front()) && v.back() == v.front())
        v = v.sliced(1, v.size() - 2);
    return v.toString();
}

QString QuoteValueIfNeeded(const QString& value)
{
    // Covers the two cases in which UnquoteValue would change the value: blanks at an end, and a
    // value already in matching quotes. The latter gets an outer pair, and only that is removed on
    // reading.
    const bool padded = !value.isEmpty() && (IsBlank(value.front()) || IsBlank(value.back()));
    const bool quoted = value.size() >= 2 && IsQuote(value.front()) && value.back() == value.front();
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
    // Text after the bracket is ignored, so "[ Main ] x" gives "Main"; "[]" gives an empty name.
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
    // The first "=" divides: "a=b=c" has the key "a" and the value "b=c". Both views point into
    // the line's text, which must outlive the Entry.
    return Entry{TrimBlanks(t.first(eq)), t.sliced(eq + 1)};
}

bool SameName(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

struct IniText
{
    QStringList lines;
    QString eol = QStringLiteral("\r\n");
    bool exists = false;
};

std::optional<IniText> ReadIniText(const QString& file)
{
    IniText ini;
    QFile f(file);
    // A missing file counts as an empty one, so that a write can create it; nullopt means the file
    // could not be read.
    if (!f.exists())
        return ini;
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return std::nullopt;
    ini.exists = true;
    const std::string_view view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    QString text = DecodeText(view, DetectEncoding(view));
    const qsizetype firstLf = text.indexOf(u'\n');
    // The first line end decides for the whole file; CRLF stays when there is none.
    if (firstLf > 0 && text[firstLf - 1] != u'\r')
        ini.eol = QStringLiteral("\n");
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    ini.lines = text.split(u'\n');
    if (!ini.lines.isEmpty() && ini.lines.back().isEmpty())
        ini.lines.removeLast(); // the final line end
    return ini;
}

bool HasLineBreak(const QString& s)
{
    return s.contains(u'\r') || s.contains(u'\n');
}

} // namespace

std::optional<QString> GetProfileString(const QString& section, const QString& key,
                                        const QString& file)
{
    const auto ini = ReadIniText(file);
    if (!ini)
        return std::nullopt;
    bool inSection = false;
    for (const QString& line : ini->lines) {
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

bool WriteProfileString(const QString& section, const QString& key, const QString& value,
                        const QString& file)
{
    // A line break in any part would split the entry into lines that could be read back as
    // something else.
    if (key.trimmed().isEmpty() || HasLineBreak(section) || HasLineBreak(key) ||
        HasLineBreak(value))
        return false;
    auto ini = ReadIniText(file);
    if (!ini)
        return false; // never replace a file we could not read
    QStringList& lines = ini->lines;
    const QString entryLine = key + u'=' + QuoteValueIfNeeded(value);

    qsizetype sectionLine = -1;
    qsizetype insertAt = -1; // after the section's last entry
    qsizetype keyLine = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (const auto name = SectionName(lines[i])) {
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
        // Blank lines do not move the insertion point: in "[A]", "x=1", "", "[B]" a new key goes
        // to index 2, ahead of the empty line. Comment lines do move it.
        if (!TrimBlanks(lines[i]).isEmpty())
            insertAt = i + 1;
        if (const auto entry = KeyLine(lines[i]); entry && SameName(entry->key, key)) {
            keyLine = i;
            break;
        }
    }
    if (keyLine >= 0) {
        lines[keyLine] = entryLine;
    } else if (sectionLine >= 0) {
        lines.insert(insertAt, entryLine);
    } else {
        lines.append(u'[' + section + u']');
        lines.append(entryLine);
    }

    // QSaveFile replaces the old file only in commit, so the early returns leave it untouched.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    // The text is written as UTF-8, whatever encoding it was read in.
    const QByteArray text = (lines.join(ini->eol) + ini->eol).toUtf8();
    if (out.write(text) != text.size())
        return false;
    return out.commit();
}

} // namespace corvana
