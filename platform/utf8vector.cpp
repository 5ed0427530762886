#include "platform/textcodec.h"

#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define CORVANA_UTF8_AVX2 1
#include <immintrin.h>
#endif

namespace corvana::detail {

#if defined(CORVANA_UTF8_AVX2)
namespace {

// The check of Keiser and Lemire ("Validating UTF-8 in less than one instruction per byte"):
// each byte is judged with the three before it, by looking up the high and low halves of the
// byte before and the high half of the byte itself. An export holds a short run of accented
// letters every few hundred bytes, where a byte-by-byte check mispredicts its way through each.

// One bit for each way a pair of bytes can be wrong.
enum : unsigned char {
    kTooShort = 1 << 0,     // a lead byte not followed by enough continuation bytes
    kTooLong = 1 << 1,      // a continuation byte after ASCII
    kOverlong3 = 1 << 2,    // E0 80-9F
    kTooLarge = 1 << 3,     // above U+10FFFF
    kSurrogate = 1 << 4,    // ED A0-BF
    kOverlong2 = 1 << 5,    // C0, C1
    kTooLarge1000 = 1 << 6, // F5 and above, then 80-8F
    kOverlong4 = 1 << 6,    // F0 80-8F
    kTwoConts = 1 << 7,     // a continuation byte after one: right only in a 3- or 4-byte form
};
constexpr unsigned char kCarry = kTooShort | kTooLong | kTwoConts;

__attribute__((target("avx2,popcnt"))) __m256i Table(const unsigned char (&t)[16])
{
    const __m128i half = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t));
    return _mm256_broadcastsi128_si256(half);
}

struct Checker
{
    __m256i firstHigh, firstLow, secondHigh, nibble, incompleteAbove;
    __m256i error = _mm256_setzero_si256();
    __m256i previous = _mm256_setzero_si256();
    __m256i incomplete = _mm256_setzero_si256();
    std::size_t continuation = 0;

    __attribute__((target("avx2,popcnt"))) Checker()
    {
        static constexpr unsigned char kFirstHigh[16] = {
            // 0xxx: ASCII
            kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong,
            // 10xx: a continuation byte
            kTwoConts, kTwoConts, kTwoConts, kTwoConts,
            // 1100, 1101: two-byte leads
            kTooShort | kOverlong2, kTooShort,
            // 1110: three-byte leads
            kTooShort | kOverlong3 | kSurrogate,
            // 1111: four-byte leads
            kTooShort | kTooLarge | kTooLarge1000 | kOverlong4};
        static constexpr unsigned char kFirstLow[16] = {
            kCarry | kOverlong3 | kOverlong2 | kOverlong4,
            kCarry | kOverlong2,
            kCarry,
            kCarry,
            kCarry | kTooLarge,
            kCarry | kTooLarge | kTooLarge1000,
            kCarry | kTooLarge | kTooLarge1000,
            kCarry | kTooLarge | kTooLarge1000,
            kCarry | kTooLarge | kTooLarge1000,
            kCarry | kTooLarge | kTooLarge1000,
            kCarry | kTooLarge | kTooLarge1000,
            kCarry | kTooLarge | kTooLarge1000,
            kCarry | kTooLarge | kTooLarge1000,
            kCarry | kTooLarge | kTooLarge1000 | kSurrogate,
            kCarry | kTooLarge | kTooLarge1000,
            kCarry | kTooLarge | kTooLarge1000};
        static constexpr unsigned char kSecondHigh[16] = {
            // ASCII after a byte
            kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
            // 1000
            kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge1000 | kOverlong4,
            // 1001
            kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge,
            // 101x
            kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge,
            kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge,
            // 11xx: a lead byte after a byte
            kTooShort, kTooShort, kTooShort, kTooShort};
        firstHigh = Table(kFirstHigh);
        firstLow = Table(kFirstLow);
        secondHigh = Table(kSecondHigh);
        nibble = _mm256_set1_epi8(0x0F);
        // A block whose last three bytes start a character longer than what is left of it.
        incompleteAbove = _mm256_setr_epi8(
            -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
            -1, -1, -1, -1, -1, -1, -1, static_cast<char>(0xF0 - 1), static_cast<char>(0xE0 - 1),
            static_cast<char>(0xC0 - 1));
    }

    __attribute__((target("avx2,popcnt"))) __m256i high(__m256i v) const
    {
        return _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble);
    }

    __attribute__((target("avx2,popcnt"))) void check(__m256i input)
    {
        // The bytes one, two and three places back, reaching into the block before.
        const __m256i joined = _mm256_permute2x128_si256(previous, input, 0x21);
        const __m256i prev1 = _mm256_alignr_epi8(input, joined, 15);
        const __m256i prev2 = _mm256_alignr_epi8(input, joined, 14);
        const __m256i prev3 = _mm256_alignr_epi8(input, joined, 13);
        const __m256i special = _mm256_and_si256(
            _mm256_and_si256(_mm256_shuffle_epi8(firstHigh, high(prev1)),
                             _mm256_shuffle_epi8(firstLow, _mm256_and_si256(prev1, nibble))),
            _mm256_shuffle_epi8(secondHigh, high(input)));
        // Two continuation bytes in a row are right where a 3- or 4-byte lead came before.
        const __m256i third = _mm256_subs_epu8(prev2, _mm256_set1_epi8(0xE0 - 0x80));
        const __m256i fourth = _mm256_subs_epu8(prev3, _mm256_set1_epi8(0xF0 - 0x80));
        const __m256i must = _mm256_and_si256(_mm256_or_si256(third, fourth),
                                              _mm256_set1_epi8(static_cast<char>(0x80)));
        error = _mm256_or_si256(error, _mm256_xor_si256(must, special));
        // 0x80-0xBF, as signed bytes, are the ones below -64.
        const auto marks = static_cast<unsigned>(
            _mm256_movemask_epi8(_mm256_cmpgt_epi8(_mm256_set1_epi8(-64), input)));
        continuation += static_cast<std::size_t>(__builtin_popcount(marks));
        previous = input;
    }

    __attribute__((target("avx2,popcnt"))) void block(const unsigned char* p)
    {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
        if (!_mm256_movemask_epi8(_mm256_or_si256(a, b))) {
            // ASCII throughout: right unless the block before ended inside a character.
            error = _mm256_or_si256(error, incomplete);
            incomplete = _mm256_setzero_si256();
            previous = b;
            return;
        }
        check(a);
        check(b);
        incomplete = _mm256_subs_epu8(b, incompleteAbove);
    }
};

__attribute__((target("avx2,popcnt"))) qsizetype CountAvx2(std::string_view bytes)
{
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    Checker checker;
    std::size_t i = 0;
    for (; i + 64 <= n; i += 64)
        checker.block(s + i);
    // The rest, padded with NULs: the last byte is always one, and being ASCII, shows a
    // character cut short at the end.
    unsigned char last[64] = {};
    if (i < n)
        std::memcpy(last, s + i, n - i);
    checker.block(last);
    if (!_mm256_testz_si256(checker.error, checker.error))
        return -1;
    return static_cast<qsizetype>(n - checker.continuation);
}

} // namespace
#endif

std::optional<qsizetype> Utf8CharacterCountVector(std::string_view bytes)
{
#if defined(CORVANA_UTF8_AVX2)
    static const bool supported =
        __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    if (supported)
        return CountAvx2(bytes);
#endif
    (void)bytes;
    return std::nullopt;
}

} // namespace corvana::detail
