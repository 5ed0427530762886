#include "platform/textcodec.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <iterator>

namespace corvana {

namespace {

// The first byte at or after i that is not ASCII, or n. Bookmark exports are mostly ASCII:
// test 64 bytes and then sixteen at a time (when wide is set: a whole document; an entry's
// few dozen bytes are checked sooner without), then eight, and step straight to the byte that
// stopped the test rather than going back to byte-by-byte.
template <bool Wide> std::size_t SkipAscii(const unsigned char* s, std::size_t i, std::size_t n)
{
#if defined(__SSE2__)
    if constexpr (Wide) {
        // Non-ASCII bytes come a few hundred bytes apart in an export: a block of 64 at a
        // time, its high bits joined, and the block that holds one looked at 16 at a time.
        const auto at = [&](std::size_t k) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + k));
        };
        for (; i + 64 <= n; i += 64) {
            const __m128i any =
                _mm_or_si128(_mm_or_si128(at(i), at(i + 16)), _mm_or_si128(at(i + 32), at(i + 48)));
            if (_mm_movemask_epi8(any))
                break;
        }
        for (; i + 16 <= n; i += 16) {
            if (const int high = _mm_movemask_epi8(at(i)))
                return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(high)));
        }
    }
#endif
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, s + i, 8);
        if (const std::uint64_t high = word & 0x8080808080808080ULL) {
            if constexpr (std::endian::native == std::endian::little)
                return i + static_cast<std::size_t>(__builtin_ctzll(high)) / 8;
            break;
        }
    }
    while (i < n && s[i] < 0x80)
        ++i;
    return i;
}

// The UTF-8 check, which also counts the characters when asked to: the short texts decoded
// one entry at a time only need the check.
template <bool Count> qsizetype CheckUtf8(std::string_view bytes)
{
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    std::size_t continuation = 0; // bytes after the first of a character
    while (i < n) {
        // Characters outside ASCII come in short runs: the skip is for what follows a run.
        if (s[i] < 0x80) {
            i = SkipAscii<Count>(s, i, n);
            if (i >= n)
                break;
        }
        const unsigned char c = s[i];
        std::size_t len;
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0)
                lo = 0xA0; // no overlong forms
            else if (c == 0xED)
                hi = 0x9F; // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0)
                lo = 0x90;
            else if (c == 0xF4)
                hi = 0x8F; // nothing above U+10FFFF
        } else {
            return -1;
        }
        if (i + len > n)
            return -1;
        if (s[i + 1] < lo || s[i + 1] > hi)
            return -1;
        for (std::size_t k = 2; k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                return -1;
        }
        if constexpr (Count)
            continuation += len - 1;
        i += len;
    }
    return static_cast<qsizetype>(n - continuation);
}

} // namespace

bool IsValidUtf8(std::string_view bytes)
{
    return CheckUtf8<false>(bytes) >= 0;
}

qsizetype detail::Utf8CharacterCountScalar(std::string_view bytes)
{
    return CheckUtf8<true>(bytes);
}

qsizetype Utf8CharacterCount(std::string_view bytes)
{
    // The vector check pays for itself from a block of 64 bytes on.
    if (bytes.size() >= 64) {
        if (const std::optional<qsizetype> count = detail::Utf8CharacterCountVector(bytes))
            return *count;
    }
    return CheckUtf8<true>(bytes);
}

namespace {

// UTF-8 that is not valid, as browsers show it: one U+FFFD for each bad sequence (its
// longest start that could have begun a character), not one for each byte.
QString DecodeBadUtf8(std::string_view bytes)
{
    QString out;
    out.reserve(static_cast<qsizetype>(bytes.size()));
    char32_t point = 0;
    int needed = 0;
    int seen = 0;
    unsigned char lower = 0x80;
    unsigned char upper = 0xBF;
    auto put = [&out](char32_t c) {
        if (c >= 0x10000)
            out += QChar(QChar::highSurrogate(c)), out += QChar(QChar::lowSurrogate(c));
        else
            out += QChar(char16_t(c));
    };
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (needed == 0) {
            if (b < 0x80) {
                put(b);
            } else if (b >= 0xC2 && b <= 0xDF) {
                needed = 1, point = b & 0x1F;
            } else if (b >= 0xE0 && b <= 0xEF) {
                lower = b == 0xE0 ? 0xA0 : 0x80;
                upper = b == 0xED ? 0x9F : 0xBF;
                needed = 2, point = b & 0x0F;
            } else if (b >= 0xF0 && b <= 0xF4) {
                lower = b == 0xF0 ? 0x90 : 0x80;
                upper = b == 0xF4 ? 0x8F : 0xBF;
                needed = 3, point = b & 0x07;
            } else {
                put(0xFFFD);
            }
            continue;
        }
        if (b < lower || b > upper) {
            needed = seen = 0, point = 0;
            lower = 0x80, upper = 0xBF;
            put(0xFFFD);
            --i; // the byte may begin the next character
            continue;
        }
        lower = 0x80, upper = 0xBF;
        point = point << 6 | (b & 0x3F);
        if (++seen == needed) {
            put(point);
            needed = seen = 0, point = 0;
        }
    }
    if (needed)
        put(0xFFFD);
    return out;
}

} // namespace

TextEncoding DetectEncoding(std::string_view bytes)
{
    return IsValidUtf8(bytes) ? TextEncoding::Utf8 : TextEncoding::Latin1;
}

struct TextEncoding::Converter
{
    QByteArray name; // the Encoding Standard's name
    // A single-byte encoding: what 0x80 to 0xFF stand for (U+FFFD where nothing).
    const char16_t* high = nullptr;
    // Otherwise a converter. Stateless: each piece of text is decoded on its own.
    mutable QStringDecoder decoder;
    mutable QStringEncoder encoder;
    // gb18030 and Big5: the sequences the converter reads otherwise than browsers.
    enum class Family { Other, Gb18030, Big5 } family = Family::Other;
    QString decode(std::string_view bytes) const;
};

TextEncoding::TextEncoding(std::shared_ptr<const Converter> converter)
    : m_kind(Kind::Converter), m_converter(std::move(converter))
{
}

namespace {

std::string AsciiLowerTrimmed(std::string_view label)
{
    auto space = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
    };
    while (!label.empty() && space(label.front()))
        label.remove_prefix(1);
    while (!label.empty() && space(label.back()))
        label.remove_suffix(1);
    std::string out(label);
    for (char& c : out)
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return out;
}

struct Label
{
    std::string_view label;
    std::string_view name;
};

// Every label of the Encoding Standard, sorted, with the encoding it names.
constexpr Label kLabels[] = {
#define ENCODING_LABEL(label, name) {label, name},
#include "platform/encodingtables.inc"
#undef ENCODING_LABEL
};

struct SingleByte
{
    std::string_view name;
    char16_t high[128];
};

// The single-byte encodings' indexes: ICU's tables for several of them differ from what
// browsers decode.
constexpr SingleByte kSingleBytes[] = {
#define SINGLE_BYTE(name, ...) {name, __VA_ARGS__},
#include "platform/encodingtables.inc"
#undef SINGLE_BYTE
};

// The converters that decode the multi-byte encodings as browsers do (GBK is read as
// gb18030, Shift_JIS with Microsoft's additions, EUC-KR as Windows' superset of it, Big5
// with HKSCS).
std::string_view ConverterFor(std::string_view name)
{
    static constexpr Label kConverters[] = {
        {"GBK", "GB18030"},   {"gb18030", "GB18030"},       {"Big5", "Big5-HKSCS"},
        {"EUC-JP", "EUC-JP"}, {"Shift_JIS", "windows-31j"}, {"EUC-KR", "windows-949"},
    };
    for (const Label& c : kConverters) {
        if (c.label == name)
            return c.name;
    }
    return {};
}

struct TwoByteOverride
{
    std::uint16_t bytes;
    char16_t first;
    char16_t second;
};

constexpr TwoByteOverride kGb18030Overrides[] = {
#define TWO_BYTE_OVERRIDE(family, bytes, first, second) TWO_BYTE_##family(bytes, first, second)
#define TWO_BYTE_GB18030(bytes, first, second) {bytes, first, second},
#define TWO_BYTE_Big5(bytes, first, second)
#include "platform/encodingoverrides.inc"
#undef TWO_BYTE_GB18030
#undef TWO_BYTE_Big5
};

constexpr TwoByteOverride kBig5Overrides[] = {
#define TWO_BYTE_GB18030(bytes, first, second)
#define TWO_BYTE_Big5(bytes, first, second) {bytes, first, second},
#include "platform/encodingoverrides.inc"
#undef TWO_BYTE_GB18030
#undef TWO_BYTE_Big5
#undef TWO_BYTE_OVERRIDE
};

} // namespace

QString TextEncoding::Converter::decode(std::string_view bytes) const
{
    if (family == Family::Other)
        return decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    const bool big5 = family == Family::Big5;
    const auto* begin = big5 ? std::begin(kBig5Overrides) : std::begin(kGb18030Overrides);
    const auto* end = big5 ? std::end(kBig5Overrides) : std::end(kGb18030Overrides);
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    QString out;
    std::size_t run = 0; // the bytes from here on go to the converter as they are
    auto flush = [&](std::size_t to) {
        if (to > run)
            out += decoder.decode(
                QByteArrayView(bytes.data() + run, static_cast<qsizetype>(to - run)));
    };
    std::size_t i = 0;
    while (i < n) {
        const unsigned char lead = s[i];
        if (lead < 0x80 || lead == 0xFF || (big5 && lead == 0x80)) {
            ++i;
            continue;
        }
        if (lead == 0x80) { // gb18030's one-byte euro sign
            flush(i);
            out += QChar(0x20AC);
            run = ++i;
            continue;
        }
        if (i + 1 >= n)
            break;
        const unsigned char trail = s[i + 1];
        if (!big5 && trail >= 0x30 && trail <= 0x39) {
            i = std::min(n, i + 4);
            continue;
        }
        const std::uint16_t pair = static_cast<std::uint16_t>(lead << 8 | trail);
        const auto* hit =
            std::lower_bound(begin, end, pair,
                             [](const TwoByteOverride& o, std::uint16_t b) { return o.bytes < b; });
        if (hit != end && hit->bytes == pair) {
            flush(i);
            out += QChar(hit->first);
            if (hit->second)
                out += QChar(hit->second);
            run = i += 2;
            continue;
        }
        const bool validTrail =
            big5 ? ((trail >= 0x40 && trail <= 0x7E) || (trail >= 0xA1 && trail <= 0xFE))
                 : ((trail >= 0x40 && trail <= 0x7E) || (trail >= 0x80 && trail <= 0xFE));
        i += validTrail ? 2 : 1;
    }
    flush(n);
    return out;
}

TextEncoding TextEncoding::Windows1252()
{
    return *FromLabel("windows-1252");
}

std::optional<TextEncoding> TextEncoding::FromLabel(std::string_view label)
{
    const std::string lower = AsciiLowerTrimmed(label);
    const Label* end = std::end(kLabels);
    const Label* found =
        std::lower_bound(std::begin(kLabels), end, lower,
                         [](const Label& l, const std::string& s) { return l.label < s; });
    if (found == end || found->label != lower)
        return std::nullopt;
    std::string_view name = found->name;
    // A document whose bytes are UTF-16 has a byte-order mark or no ASCII tags to declare it
    // with: HTML reads the declaration as UTF-8, and x-user-defined as windows-1252.
    if (name == "UTF-8" || name == "UTF-16LE" || name == "UTF-16BE")
        return Utf8;
    if (name == "x-user-defined")
        name = "windows-1252";
    auto converter = std::make_shared<Converter>();
    converter->name = QByteArray(name.data(), static_cast<qsizetype>(name.size()));
    for (const SingleByte& s : kSingleBytes) {
        if (s.name == name) {
            converter->high = s.high;
            return TextEncoding(std::shared_ptr<const Converter>(std::move(converter)));
        }
    }
    // replacement and ISO-2022-JP are left: the first would show a document as one U+FFFD,
    // the second's bytes cannot be cut into items and shown one by one.
    const std::string icu(ConverterFor(name));
    if (icu.empty())
        return std::nullopt;
    converter->decoder = QStringDecoder(icu.c_str(), QStringDecoder::Flag::Stateless);
    if (name == "GBK" || name == "gb18030")
        converter->family = Converter::Family::Gb18030;
    else if (name == "Big5")
        converter->family = Converter::Family::Big5;
    converter->encoder = QStringEncoder(icu.c_str(), QStringEncoder::Flag::Stateless);
    if (!converter->decoder.isValid() || !converter->encoder.isValid())
        return std::nullopt;
    return TextEncoding(std::shared_ptr<const Converter>(std::move(converter)));
}

QByteArray TextEncoding::name() const
{
    switch (m_kind) {
    case Kind::Utf8:
        return QByteArrayLiteral("UTF-8");
    case Kind::Latin1:
        return QByteArrayLiteral("ISO-8859-1");
    case Kind::Converter:
        break;
    }
    return m_converter->name;
}

bool TextEncoding::isSingleByte() const
{
    return m_kind == Kind::Latin1 || (m_kind == Kind::Converter && m_converter->high);
}

QString TextEncoding::decode(std::string_view bytes) const
{
    const auto size = static_cast<qsizetype>(bytes.size());
    switch (m_kind) {
    case Kind::Utf8:
        return IsValidUtf8(bytes) ? QString::fromUtf8(bytes.data(), size) : DecodeBadUtf8(bytes);
    case Kind::Latin1:
        return QString::fromLatin1(bytes.data(), size);
    case Kind::Converter:
        break;
    }
    if (const char16_t* high = m_converter->high) {
        QString out(size, Qt::Uninitialized);
        QChar* o = out.data();
        for (const char b : bytes) {
            const auto u = static_cast<unsigned char>(b);
            *o++ = QChar(u < 0x80 ? char16_t(u) : high[u - 0x80]);
        }
        return out;
    }
    return m_converter->decode(bytes);
}

QByteArray TextEncoding::encode(QStringView text) const
{
    switch (m_kind) {
    case Kind::Utf8:
        return text.toUtf8();
    case Kind::Latin1:
        return text.toLatin1();
    case Kind::Converter:
        break;
    }
    if (const char16_t* high = m_converter->high) {
        QByteArray out;
        out.reserve(text.size());
        for (const QChar c : text) {
            if (c.unicode() < 0x80) {
                out.append(static_cast<char>(c.unicode()));
                continue;
            }
            const char16_t* at = std::find(high, high + 128, c.unicode());
            out.append(at != high + 128 && c.unicode() != 0xFFFD
                           ? static_cast<char>(0x80 + (at - high))
                           : '?');
        }
        return out;
    }
    return m_converter->encoder.encode(text);
}

QString DecodeText(std::string_view bytes, const TextEncoding& encoding)
{
    return encoding.decode(bytes);
}

QByteArray EncodeText(QStringView text, const TextEncoding& encoding)
{
    return encoding.encode(text);
}

} // namespace corvana
