#include "text/textbuffer.h"

#include "platform/bytesearch.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace corvana {
namespace {

char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsAsciiLetter(char c)
{
    return AsciiLower(c) >= 'a' && AsciiLower(c) <= 'z';
}

} // namespace

void TextBuffer::setText(QByteArray bytes, TextEncoding encoding,
                         std::shared_ptr<const std::vector<qsizetype>> joins, qsizetype characters)
{
    m_bytes = std::move(bytes);
    m_characters = characters <= m_bytes.size() ? characters : -1;
    m_joins = std::move(joins);
    m_encoding = std::move(encoding);
    m_selStart = 0;
    m_selLength = 0;
    m_memos = {};
    m_byteMemos = {};
}

std::string_view TextBuffer::bytes() const
{
    return {m_bytes.constData(), static_cast<std::size_t>(m_bytes.size())};
}

qsizetype TextBuffer::firstOf(std::string_view set, qsizetype from)
{
    const std::string_view text = bytes();
    if (set.size() == 1) {
        const char c = set.front();
        ByteMemo& memo = m_byteMemos[static_cast<unsigned char>(c) % m_byteMemos.size()];
        if (memo.c != c || from < memo.from || from > memo.found)
            memo = {c, from,
                    FindByte(text.data() + from, text.data() + text.size(), c) - text.data()};
        return memo.found;
    }
    Memo* slot = nullptr;
    for (Memo& memo : m_memos) {
        if (memo.found < 0 || std::string_view(memo.set) != set)
            continue;
        if (memo.from <= from && from <= memo.found)
            return memo.found;
        slot = &memo; // one memo per set, so a busy set cannot push out a quiet one
        break;
    }
    auto at = static_cast<std::size_t>(from);
    while (at < text.size() && set.find(text[at]) == std::string_view::npos)
        ++at;
    if (!slot) {
        slot = &m_memos[m_nextMemo++ % m_memos.size()];
        slot->set.assign(set);
    }
    slot->from = from;
    slot->found = static_cast<qsizetype>(at);
    return slot->found;
}

qsizetype TextBuffer::find(std::string_view needle, qsizetype start)
{
    const std::string_view text = bytes();
    if (start < 0 || needle.empty() || needle.size() > text.size() ||
        static_cast<std::size_t>(start) >= text.size())
        return -1;
    if (needle.size() == 1 && !IsAsciiLetter(needle.front())) {
        const qsizetype at = firstOf(needle, start);
        if (at >= size())
            return -1;
        select(at, 1);
        return at;
    }
    const char first = needle.front();
    const std::size_t last = text.size() - needle.size();
    auto matchesAt = [&](std::size_t at) {
        for (std::size_t k = 1; k < needle.size(); ++k) {
            if (AsciiLower(text[at + k]) != AsciiLower(needle[k]))
                return false;
        }
        return true;
    };
    if (!IsAsciiLetter(first)) {
        // The common case ("<a href="): only where the first two bytes match is the rest
        // compared. The pair's second byte is at most the text's last.
        const char second = needle[1];
        const bool fold = IsAsciiLetter(second);
        const char* const data = text.data();
        const char* const end = data + last + 1;
        for (const char* at = data + start;; ++at) {
            at = FindBytePair(at, end, first, fold ? AsciiLower(second) : second, fold);
            if (at == end)
                return -1;
            if (matchesAt(static_cast<std::size_t>(at - data))) {
                select(at - data, static_cast<qsizetype>(needle.size()));
                return at - data;
            }
        }
    }
    for (std::size_t at = static_cast<std::size_t>(start); at <= last; ++at) {
        if (AsciiLower(text[at]) == AsciiLower(first) && matchesAt(at)) {
            select(static_cast<qsizetype>(at), static_cast<qsizetype>(needle.size()));
            return static_cast<qsizetype>(at);
        }
    }
    return -1;
}

void TextBuffer::select(qsizetype start, qsizetype length)
{
    m_selStart = std::clamp<qsizetype>(start, 0, size());
    m_selLength = std::clamp<qsizetype>(length, 0, size() - m_selStart);
}

void TextBuffer::span(std::string_view stopSet)
{
    m_selLength = firstOf(stopSet, m_selStart) - m_selStart;
}

QString TextBuffer::selText() const
{
    return m_encoding.decode(bytes().substr(static_cast<std::size_t>(m_selStart),
                                            static_cast<std::size_t>(m_selLength)));
}

qsizetype TextBuffer::charactersBetween(qsizetype from, qsizetype to) const
{
    from = std::clamp<qsizetype>(from, 0, size());
    to = std::clamp<qsizetype>(to, from, size());
    if (m_encoding.isSingleByte())
        return to - from;
    if (!m_encoding.isUtf8()) {
        // Several bytes to a character: count what the bytes decode to, a pair of UTF-16
        // surrogates as one character. In pieces, so a big document is never held twice;
        // each piece ends at a byte below 0x40, which no multi-byte character contains.
        constexpr qsizetype kPiece = 1 << 16;
        qsizetype count = 0;
        while (from < to) {
            qsizetype end = std::min(to, from + kPiece);
            while (end < to && static_cast<unsigned char>(m_bytes[end - 1]) >= 0x40)
                ++end;
            const QString text = m_encoding.decode(bytes().substr(
                static_cast<std::size_t>(from), static_cast<std::size_t>(end - from)));
            for (QChar c : text)
                count += !c.isLowSurrogate();
            from = end;
        }
        return count;
    }
    // UTF-8: every byte but a continuation byte (10xxxxxx) starts a character.
    // Eight bytes at a time: bit 7 set and bit 6 clear.
    qsizetype continuation = 0;
    const char* s = m_bytes.constData();
    qsizetype i = from;
#if defined(__SSE2__)
    // Sixteen bytes at a time: as signed bytes, 0x80-0xBF are the ones below -64. Each lane
    // counts up to 255 rounds before the lanes are summed.
    const __m128i below = _mm_set1_epi8(static_cast<char>(0xC0));
    const auto marksAt = [&](const char* p) {
        return _mm_cmplt_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), below);
    };
    while (i + 16 <= to) {
        const qsizetype rounds = std::min<qsizetype>((to - i) / 16, 252);
        const char* p = s + i;
        const char* const end = p + rounds * 16;
        i += rounds * 16;
        __m128i lanes = _mm_setzero_si128();
        for (; end - p >= 64; p += 64) {
            const __m128i pair = _mm_add_epi8(marksAt(p), marksAt(p + 16));
            lanes = _mm_sub_epi8(
                lanes, _mm_add_epi8(pair, _mm_add_epi8(marksAt(p + 32), marksAt(p + 48))));
        }
        for (; p != end; p += 16)
            lanes = _mm_sub_epi8(lanes, marksAt(p));
        const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
        continuation += _mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4);
    }
    // The last few bytes in one step where the text goes on for sixteen more: the scan asks
    // for short stretches, where a byte-by-byte tail costs as much as the rest.
    if (i < to && i + 16 <= size()) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const auto marks = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(v, below))) &
                           ((1u << (to - i)) - 1u);
        continuation += __builtin_popcount(marks);
        i = to;
    }
#endif
    for (; i + 8 <= to; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, s + i, 8);
        // One bit per continuation byte, moved to the low bit of its byte and summed.
        const std::uint64_t marks = (w & ~(w << 1) & 0x8080808080808080ULL) >> 7;
        continuation += static_cast<qsizetype>((marks * 0x0101010101010101ULL) >> 56);
    }
    for (; i < to; ++i)
        continuation += (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80;
    return to - from - continuation;
}

} // namespace corvana
