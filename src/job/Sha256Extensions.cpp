/*
 * Runs SHA-256's block function on the x86-64 SHA instructions, taking the 64 rounds as 16 groups
 * of four. cpuHasShaExtensions() has to return true before compressWithShaExtensions() is called,
 * because a processor without these instructions cannot execute it. On other targets the check is
 * false and the block function does nothing.
 */
#include "job/Sha256Extensions.h"

#include "job/Sha256Constants.h"

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace kelvane {

#if defined(__x86_64__)

bool cpuHasShaExtensions() {
    unsigned int eax = 0;
    unsigned int ebx = 0;
    unsigned int ecx = 0;
    unsigned int edx = 0;
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) {
        return false;
    }
    constexpr unsigned int shaBit = 1U << 29; // leaf 7, EBX
    // Kept now, as the next query overwrites ebx.
    const bool hasSha = (ebx & shaBit) != 0;
    // The byte shuffle and alignr below need SSSE3 and the blends SSE4.1, which a different leaf
    // reports.
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) {
        return false;
    }
    constexpr unsigned int ssse3Bit = 1U << 9; // leaf 1, ECX
    constexpr unsigned int sse41Bit = 1U << 19;
    return hasSha && (ecx & ssse3Bit) != 0 && (ecx & sse41Bit) != 0;
}

// The instructions keep the working words as ABEF and CDGH, two rounds at a time; the message
// schedule is made four words at a time from the four groups before.
__attribute__((target("sha,sse4.1,ssse3"))) void
compressWithShaExtensions(std::uint32_t* state, const std::uint8_t* blocks,
                          std::size_t blockCount) {
    // Reverses the bytes in each 32-bit lane: the message words are big-endian, the loads
    // little-endian.
    const __m128i bigEndianWords = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
    __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
    __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
    // Names list the lanes from the highest down. Swapping neighbours turns dcba into cdab,
    // reversing turns hgfe into efgh; alignr then joins ab with ef, and the blend joins cd with
    // gh.
    const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
    const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
    __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);

    for (std::size_t block = 0; block < blockCount; ++block) {
        const std::uint8_t* bytes = blocks + 64 * block;
        const __m128i abefBefore = abef;
        const __m128i cdghBefore = cdgh;
        // A ring of the last four groups: for group 5, slot 1 is four back (words 4 to 7) and slot
        // 0 is one back (words 16 to 19).
        __m128i groups[4];
        for (int group = 0; group < 16; ++group) {
            __m128i words;
            if (group < 4) {
                words = _mm_shuffle_epi8(
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * group)),
                    bigEndianWords);
            } else {
                // W[t] = s1(W[t-2]) + W[t-7] + s0(W[t-15]) + W[t-16], for four t at once.
                const __m128i& fourBack = groups[group % 4];
                const __m128i& threeBack = groups[(group + 1) % 4];
                const __m128i& twoBack = groups[(group + 2) % 4];
                const __m128i& oneBack = groups[(group + 3) % 4];
                // msg1 gives W[t-16] + s0(W[t-15]). The alignr picks W[t-7], for t = 16 the words
                // 9 to 12. msg2 adds s1, using the two words it has just made for the upper two.
                words = _mm_sha256msg1_epu32(fourBack, threeBack);
                words = _mm_add_epi32(words, _mm_alignr_epi8(oneBack, twoBack, 4));
                words = _mm_sha256msg2_epu32(words, oneBack);
            }
            groups[group % 4] = words;
            const __m128i withConstants =
                _mm_add_epi32(words, _mm_loadu_si128(reinterpret_cast<const __m128i*>(
                                         sha256RoundConstants.data() + 4 * group)));
            // Two rounds leave the old ABEF as the new CDGH: after both pairs the names hold.
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, withConstants);
            // The instruction reads only the two low lanes, so the shuffle brings the upper two
            // words down.
            abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(withConstants, 0x0E));
        }
        abef = _mm_add_epi32(abef, abefBefore);
        cdgh = _mm_add_epi32(cdgh, cdghBefore);
    }

    // Undoes the regrouping: the halves become feba and dchg, which are joined into dcba and hgfe,
    // the order state is stored in.
    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    dcba = _mm_blend_epi16(feba, dchg, 0xF0);
    hgfe = _mm_alignr_epi8(dchg, feba, 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), dcba);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), hgfe);
}

#else

bool cpuHasShaExtensions() {
    return false;
}

// Gives Sha256 something to link against; with the check false it takes the portable path.
void compressWithShaExtensions(std::uint32_t*, const std::uint8_t*, std::size_t) {
}

#endif

} // namespace kelvane
