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

} // namespace corvana
