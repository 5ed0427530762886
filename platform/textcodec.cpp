#include "platform/textcodec.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <cstdint>
#include <cstring>

namespace corvana {

bool IsValidUtf8(std::string_view bytes)
{
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        // Bookmark exports are mostly ASCII: test eight bytes at a time.
        while (i + 8 <= n) {
            std::uint64_t word;
            std::memcpy(&word, s + i, 8);
            if (word & 0x8080808080808080ULL)
                break;
            i += 8;
        }
        if (i >= n)
            break;
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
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
            return false;
        }
        if (i + len > n)
            return false;
        if (s[i + 1] < lo || s[i + 1] > hi)
            return false;
        for (std::size_t k = 2; k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                return false;
        }
        i += len;
    }
    return true;
}

TextEncoding DetectEncoding(std::string_view bytes)
{
    return IsValidUtf8(bytes) ? TextEncoding::Utf8 : TextEncoding::Latin1;
}

struct TextEncoding::Converter
{
    QByteArray name;
    bool singleByte = false;
    // Stateless: each piece of text is decoded on its own.
    mutable QStringDecoder decoder;
    mutable QStringEncoder encoder;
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

// Labels that HTML reads as a larger encoding than the one they name.
std::string_view HtmlMeaning(std::string_view label)
{
    struct Meaning
    {
        std::string_view label, name;
    };
    static constexpr Meaning kMeanings[] = {
        {"ascii", "windows-1252"},
        {"us-ascii", "windows-1252"},
        {"ansi_x3.4-1968", "windows-1252"},
        {"latin1", "windows-1252"},
        {"l1", "windows-1252"},
        {"iso-8859-1", "windows-1252"},
        {"iso8859-1", "windows-1252"},
        {"iso88591", "windows-1252"},
        {"iso_8859-1", "windows-1252"},
        {"iso_8859-1:1987", "windows-1252"},
        {"cp819", "windows-1252"},
        {"ibm819", "windows-1252"},
        {"iso-ir-100", "windows-1252"},
        {"csisolatin1", "windows-1252"},
        {"x-cp1252", "windows-1252"},
        {"iso-8859-9", "windows-1254"},
        {"iso8859-9", "windows-1254"},
        {"iso88599", "windows-1254"},
        {"iso_8859-9", "windows-1254"},
        {"latin5", "windows-1254"},
        {"l5", "windows-1254"},
        {"tis-620", "windows-874"},
        {"iso-8859-11", "windows-874"},
        {"iso8859-11", "windows-874"},
        {"dos-874", "windows-874"},
        {"gb2312", "gbk"},
        {"gb_2312", "gbk"},
        {"gb_2312-80", "gbk"},
        {"chinese", "gbk"},
        {"csgb2312", "gbk"},
        {"x-gbk", "gbk"},
        {"euc-kr", "windows-949"},
        {"ks_c_5601-1987", "windows-949"},
        {"korean", "windows-949"},
        {"cseuckr", "windows-949"},
        {"shift_jis", "windows-31j"},
        {"sjis", "windows-31j"},
        {"ms_kanji", "windows-31j"},
        {"x-sjis", "windows-31j"},
        {"csshiftjis", "windows-31j"},
        {"big5", "big5-hkscs"},
        {"x-x-big5", "big5-hkscs"},
        {"cn-big5", "big5-hkscs"},
        {"csbig5", "big5-hkscs"},
    };
    for (const Meaning& m : kMeanings) {
        if (m.label == label)
            return m.name;
    }
    return label;
}

// Encodings whose pieces cannot be shown one by one, or which HTML does not read from a
// declaration.
bool Refused(std::string_view name)
{
    for (std::string_view prefix :
         {"utf-16", "utf16", "utf-32", "utf32", "ucs-", "utf-7", "utf7", "iso-2022", "csiso2022",
          "hz-gb", "x-user-defined", "replacement", "scsu", "bocu"}) {
        if (name.starts_with(prefix))
            return true;
    }
    return false;
}

} // namespace

TextEncoding TextEncoding::Windows1252()
{
    return *FromLabel("windows-1252");
}

std::optional<TextEncoding> TextEncoding::FromLabel(std::string_view label)
{
    const std::string lower = AsciiLowerTrimmed(label);
    const std::string name(HtmlMeaning(lower));
    if (name.empty() || Refused(name))
        return std::nullopt;
    if (name == "utf-8" || name == "utf8" || name == "unicode-1-1-utf-8")
        return Utf8;
    auto converter = std::make_shared<Converter>();
    converter->decoder = QStringDecoder(name.c_str(), QStringDecoder::Flag::Stateless);
    converter->encoder = QStringEncoder(name.c_str(), QStringEncoder::Flag::Stateless);
    if (!converter->decoder.isValid() || !converter->encoder.isValid())
        return std::nullopt;
    // The scan finds tags by their ASCII bytes, so ASCII must mean ASCII.
    QByteArray ascii;
    for (char c = 0x20; c < 0x7F; ++c)
        ascii.append(c);
    ascii.append("\t\n\r");
    if (QString(converter->decoder.decode(ascii)) != QString::fromLatin1(ascii))
        return std::nullopt;
    converter->singleByte = true;
    for (int b = 0x80; b <= 0xFF; ++b) {
        const char byte = static_cast<char>(b);
        if (QString(converter->decoder.decode(QByteArrayView(&byte, 1))).size() != 1) {
            converter->singleByte = false;
            break;
        }
    }
    converter->name = converter->decoder.name() ? QByteArray(converter->decoder.name())
                                                : QByteArray::fromStdString(name);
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
    return m_kind == Kind::Latin1 || (m_kind == Kind::Converter && m_converter->singleByte);
}

QString TextEncoding::decode(std::string_view bytes) const
{
    const auto size = static_cast<qsizetype>(bytes.size());
    switch (m_kind) {
    case Kind::Utf8:
        return QString::fromUtf8(bytes.data(), size);
    case Kind::Latin1:
        return QString::fromLatin1(bytes.data(), size);
    case Kind::Converter:
        break;
    }
    return m_converter->decoder.decode(QByteArrayView(bytes.data(), size));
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
