#pragma once

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace corvana {

// The first c in [from, end), or end. Markup puts its delimiters a few bytes apart, where
// a call to memchr costs more than the search itself: sixteen bytes are compared in place,
// and only a longer stretch goes to memchr.
inline const char* FindByte(const char* from, const char* end, char c)
{
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi8(c);
    for (int round = 0; round < 4 && end - from >= 16; ++round, from += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        if (const int hits = _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted)))
            return from + __builtin_ctz(static_cast<unsigned>(hits));
    }
#endif
    if (from >= end)
        return end;
    const void* hit = std::memchr(from, c, static_cast<std::size_t>(end - from));
    return hit ? static_cast<const char*>(hit) : end;
}

// The first place in [from, end) where first stands with second after it; end[0] must be
// readable. With foldSecond, second is a lower-case letter and its capital matches too. Finding
// "<a" this way passes over the many other tags that a search for "<" stops at.
inline const char* FindBytePair(const char* from, const char* end, char first, char second,
                                bool foldSecond)
{
    const char fold = foldSecond ? char(0x20) : char(0);
#if defined(__SSE2__)
    const __m128i wantedFirst = _mm_set1_epi8(first);
    const __m128i wantedSecond = _mm_set1_epi8(second);
    const __m128i folding = _mm_set1_epi8(fold);
    for (; end - from >= 16; from += 16) {
        const __m128i firsts = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        const __m128i seconds = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 1));
        const __m128i both =
            _mm_and_si128(_mm_cmpeq_epi8(firsts, wantedFirst),
                          _mm_cmpeq_epi8(_mm_or_si128(seconds, folding), wantedSecond));
        if (const int hits = _mm_movemask_epi8(both))
            return from + __builtin_ctz(static_cast<unsigned>(hits));
    }
#endif
    for (; from < end; ++from) {
        if (from[0] == first && static_cast<char>(from[1] | fold) == second)
            return from;
    }
    return end;
}

} // namespace corvana
