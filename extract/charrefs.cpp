/*
 * Turns character references into characters in one pass from left to right. Decoded copies the
 * text up to each "&", lets ReadNumeric or ReadNamed try what follows, and goes on after the
 * characters they report as consumed. Both return 0 when there is no reference, and the "&" is
 * then copied as it stands. Decoded output is not read again, so "&amp;lt;" gives "&lt;" and not
 * "<". The context matters only to a name without ";".
 */
#include "extract/charrefs.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <string_view>

namespace corvana {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

enum class ReferenceContext { Text, Attribute };

// HTML reads &#128; to &#159; as the Windows-1252 characters that old pages meant by them.
char32_t FromWindows1252(char32_t c)
{
    // Indexed by c - 0x80: &#150; is 0x96, entry 22, the en dash U+2013. The five codes without a
    // Windows-1252 character map to themselves.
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
    // No digit was read, so "&#;" and "&#x;" stay as text.
    if (i == digits)
        return 0;
    if (i < s.size() && s[i] == u';')
        ++i;
    // These have no character of their own, but the reference is still consumed: "&#0;" becomes
    // one U+FFFD.
    if (tooBig || value == 0 || (value >= 0xD800 && value <= 0xDFFF))
        out = kReplacement;
    else
        out = FromWindows1252(value);
    return i;
}

struct NamedReference
{
    std::string_view name;
    char32_t first;
    char32_t second;
};

// Must stay sorted by name in byte order, since FindName searches it by halves. Names are
// case-sensitive, and a ";" is part of the name.
constexpr NamedReference kNamedReferences[] = {
#include "extract/namedreferences.inc"
};

const NamedReference* FindName(std::string_view name)
{
    const auto* end = std::end(kNamedReferences);
    const auto* it =
        std::lower_bound(std::begin(kNamedReferences), end, name,
                         [](const NamedReference& r, std::string_view n) { return r.name < n; });
    return it != end && it->name == name ? it : nullptr;
}

// Reads a named reference after "&", the longest name that matches; returns the characters
// consumed after the "&", or 0.
qsizetype ReadNamed(QStringView s, ReferenceContext context, QString& out)
{
    constexpr qsizetype kLongestName = 32;
    char name[kLongestName + 1];
    qsizetype run = 0;
    // The test for ASCII comes before the cast, which would otherwise cut U+0141 down to 0x41, an
    // "A".
    while (run < s.size() && run < kLongestName && s[run].unicode() < 0x80 &&
           std::isalnum(static_cast<unsigned char>(s[run].unicode()))) {
        name[run] = static_cast<char>(s[run].unicode());
        ++run;
    }
    if (run == 0)
        return 0;
    const NamedReference* found = nullptr;
    qsizetype used = 0;
    // The whole name with its ";" goes first, so that "&notin;" is not read as the legacy "not"
    // followed by "in;".
    if (run < s.size() && s[run] == u';') {
        name[run] = ';';
        found = FindName(std::string_view(name, static_cast<std::size_t>(run + 1)));
        used = run + 1;
    }
    // Without ";" only the legacy names count, the longest first.
    for (qsizetype k = std::min<qsizetype>(run, 6); !found && k >= 2; --k) {
        found = FindName(std::string_view(name, static_cast<std::size_t>(k)));
        used = k;
    }
    if (!found)
        return 0;
    // In "?a=1&copy=2" the match "copy" has used = 4 and s[4] is "=", so the address keeps its
    // parameter.
    if (context == ReferenceContext::Attribute && s[used - 1] != u';' && used < s.size() &&
        (s[used] == u'=' ||
         (s[used].unicode() < 0x80 && std::isalnum(static_cast<unsigned char>(s[used].unicode())))))
        return 0;
    out.append(QString::fromUcs4(&found->first, 1));
    // Some names stand for two characters; second is 0 for the others.
    if (found->second)
        out.append(QString::fromUcs4(&found->second, 1));
    return used;
}

QString Decoded(QStringView text, ReferenceContext context)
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
        qsizetype used = 0;
        if (rest.startsWith(u'#')) {
            char32_t c = 0;
            used = ReadNumeric(rest.sliced(1), c);
            if (used) {
                // Counts the "#", which ReadNumeric was not given: "&#39;" returns 3 there, 4
                // here, and done moves 5 past the "&".
                ++used;
                out.append(QString::fromUcs4(&c, 1));
            }
        } else {
            used = ReadNamed(rest, context, out);
        }
        if (used) {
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

} // namespace

QString DecodeCharacterReferences(QStringView text)
{
    return Decoded(text, ReferenceContext::Text);
}

QString DecodeAttributeValue(QStringView text)
{
    return Decoded(text, ReferenceContext::Attribute);
}

} // namespace corvana
