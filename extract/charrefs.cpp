#include "extract/charrefs.h"

#include <libxml/HTMLparser.h>

namespace corvana {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// HTML reads &#128; to &#159; as the Windows-1252 characters that old pages meant by them.
char32_t FromWindows1252(char32_t c)
{
    static constexpr char16_t kHigh[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    return (c >= 0x80 && c <= 0x9F) ? kHigh[c - 0x80] : c;
}

bool IsHexDigit(QChar c)
{
    return c.isDigit() || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Reads a numeric reference after "&#"; returns the characters consumed after the "&#", or 0.
qsizetype ReadNumeric(QStringView s, char32_t& out)
{
    qsizetype i = 0;
    const bool hex = i < s.size() && (s[i] == u'x' || s[i] == u'X');
    if (hex)
        ++i;
    const qsizetype digits = i;
    char32_t value = 0;
    bool tooBig = false;
    while (i < s.size() && (hex ? IsHexDigit(s[i]) : s[i].isDigit())) {
        const int d = s[i].isDigit() ? s[i].unicode() - u'0' : (s[i].unicode() | 0x20) - u'a' + 10;
        value = value * (hex ? 16 : 10) + static_cast<char32_t>(d);
        tooBig = tooBig || value > 0x10FFFF;
        if (tooBig)
            value = 0x110000; // keep it from wrapping around
        ++i;
    }
    if (i == digits)
        return 0;
    if (i < s.size() && s[i] == u';')
        ++i;
    if (tooBig || value == 0 || (value >= 0xD800 && value <= 0xDFFF))
        out = kReplacement;
    else
        out = FromWindows1252(value);
    return i;
}

// Reads a named reference after "&"; returns the characters consumed after the "&", or 0.
qsizetype ReadNamed(QStringView s, char32_t& out)
{
    constexpr qsizetype kLongestName = 32;
    qsizetype i = 0;
    while (i < s.size() && i < kLongestName && s[i].isLetterOrNumber() && s[i].unicode() < 0x80)
        ++i;
    if (i == 0 || i >= s.size() || s[i] != u';')
        return 0;
    const QByteArray name = s.first(i).toLatin1();
    const htmlEntityDesc* entity =
        htmlEntityLookup(reinterpret_cast<const xmlChar*>(name.constData()));
    if (!entity)
        return 0;
    out = entity->value;
    return i + 1;
}

} // namespace

QString DecodeCharacterReferences(QStringView text)
{
    qsizetype amp = text.indexOf(u'&');
    if (amp < 0)
        return text.toString();
    QString out;
    out.reserve(text.size());
    qsizetype done = 0;
    while (amp >= 0) {
        out.append(text.sliced(done, amp - done));
        const QStringView rest = text.sliced(amp + 1);
        char32_t c = 0;
        qsizetype used = 0;
        if (rest.startsWith(u'#')) {
            used = ReadNumeric(rest.sliced(1), c);
            if (used)
                ++used;
        } else {
            used = ReadNamed(rest, c);
        }
        if (used) {
            out.append(QString::fromUcs4(&c, 1));
            done = amp + 1 + used;
        } else {
            out.append(u'&');
            done = amp + 1;
        }
        amp = text.indexOf(u'&', done);
    }
    out.append(text.sliced(done));
    return out;
}

} // namespace corvana
