#include "Sha256Compression.h"

#include <windows.h>

#include <immintrin.h>
#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
// Visual C++ offers the instructions' intrinsics to every function.
#define SHA_EXTENSIONS_FUNCTION
#else
#include <cpuid.h>
// Only this function may use the instructions: the rest of the program runs on processors
// without them, so the compiler must not use them anywhere else.
#define SHA_EXTENSIONS_FUNCTION __attribute__((target("sha,sse4.1,ssse3")))
#endif

#include "SystemLibrary.h"

const unsigned int kSha256RoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

namespace {

inline unsigned int Rotate(unsigned int x, int n)
{
    return (x >> n) | (x << (32 - n));
}

void CompressPortable(unsigned int* state, const unsigned char* blocks, size_t count)
{
    for (; count > 0; --count, blocks += 64) {
        unsigned int w[64];
        for (int i = 0; i < 16; ++i) {
            w[i] = static_cast<unsigned int>(blocks[4 * i]) << 24 | blocks[4 * i + 1] << 16 |
                   blocks[4 * i + 2] << 8 | blocks[4 * i + 3];
        }
        for (int i = 16; i < 64; ++i) {
            const unsigned int s0 =
                Rotate(w[i - 15], 7) ^ Rotate(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const unsigned int s1 =
                Rotate(w[i - 2], 17) ^ Rotate(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        // The working variables by name rather than in an array, so that they stay in registers.
        unsigned int a = state[0], b = state[1], c = state[2], d = state[3];
        unsigned int e = state[4], f = state[5], g = state[6], h = state[7];
        for (int i = 0; i < 64; ++i) {
            const unsigned int t1 = h + (Rotate(e, 6) ^ Rotate(e, 11) ^ Rotate(e, 25)) +
                                    ((e & f) ^ (~e & g)) + kSha256RoundConstants[i] + w[i];
            const unsigned int t2 = (Rotate(a, 2) ^ Rotate(a, 13) ^ Rotate(a, 22)) +
                                    ((a & b) ^ (a & c) ^ (b & c));
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        state[5] += f;
        state[6] += g;
        state[7] += h;
    }
}

// The instructions keep the state as two halves, ABEF and CDGH, and do two rounds at a time
// on the message words plus their round constants.
SHA_EXTENSIONS_FUNCTION
void CompressWithShaExtensions(unsigned int* state, const unsigned char* blocks, size_t count)
{
    // The message is big-endian; the instructions take little-endian words.
    const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
    const __m128i* constants = reinterpret_cast<const __m128i*>(kSha256RoundConstants);

    __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
    __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
    const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
    const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
    __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);

    // Four rounds on four message words. (Macros rather than lambdas: a lambda is a function
    // of its own, and would not be compiled for the instructions.)
#define SHA_EXTENSIONS_ROUNDS(words, group)                                                  \
    do {                                                                                     \
        __m128i message = _mm_add_epi32(words, _mm_loadu_si128(constants + (group)));        \
        cdgh = _mm_sha256rnds2_epu32(cdgh, abef, message);                                   \
        message = _mm_shuffle_epi32(message, 0x0E);                                          \
        abef = _mm_sha256rnds2_epu32(abef, cdgh, message);                                   \
    } while (false)
    // The next four words of the schedule, into w0, from the sixteen before them.
#define SHA_EXTENSIONS_NEXT(w0, w1, w2, w3)                                                  \
    w0 = _mm_sha256msg2_epu32(                                                               \
        _mm_add_epi32(_mm_sha256msg1_epu32(w0, w1), _mm_alignr_epi8(w3, w2, 4)), w3)

    for (; count > 0; --count, blocks += 64) {
        const __m128i abefBefore = abef;
        const __m128i cdghBefore = cdgh;
        const __m128i* words = reinterpret_cast<const __m128i*>(blocks);
        __m128i w0 = _mm_shuffle_epi8(_mm_loadu_si128(words), byteSwap);
        __m128i w1 = _mm_shuffle_epi8(_mm_loadu_si128(words + 1), byteSwap);
        __m128i w2 = _mm_shuffle_epi8(_mm_loadu_si128(words + 2), byteSwap);
        __m128i w3 = _mm_shuffle_epi8(_mm_loadu_si128(words + 3), byteSwap);
        SHA_EXTENSIONS_ROUNDS(w0, 0);
        SHA_EXTENSIONS_ROUNDS(w1, 1);
        SHA_EXTENSIONS_ROUNDS(w2, 2);
        SHA_EXTENSIONS_ROUNDS(w3, 3);
        for (int group = 4; group < 16; group += 4) {
            SHA_EXTENSIONS_NEXT(w0, w1, w2, w3);
            SHA_EXTENSIONS_ROUNDS(w0, group);
            SHA_EXTENSIONS_NEXT(w1, w2, w3, w0);
            SHA_EXTENSIONS_ROUNDS(w1, group + 1);
            SHA_EXTENSIONS_NEXT(w2, w3, w0, w1);
            SHA_EXTENSIONS_ROUNDS(w2, group + 2);
            SHA_EXTENSIONS_NEXT(w3, w0, w1, w2);
            SHA_EXTENSIONS_ROUNDS(w3, group + 3);
        }
#undef SHA_EXTENSIONS_ROUNDS
#undef SHA_EXTENSIONS_NEXT
        abef = _mm_add_epi32(abef, abefBefore);
        cdgh = _mm_add_epi32(cdgh, cdghBefore);
    }

    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    dcba = _mm_blend_epi16(feba, dchg, 0xF0);
    hgfe = _mm_alignr_epi8(dchg, feba, 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), dcba);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), hgfe);
}

constexpr unsigned int kSsse3Bit = 1u << 9;     // leaf 1, ECX
constexpr unsigned int kSse41Bit = 1u << 19;    // leaf 1, ECX
constexpr unsigned int kShaBit = 1u << 29;      // leaf 7, EBX
constexpr DWORD kXmmRegistersFeature = 6;       // PF_XMMI_INSTRUCTIONS_AVAILABLE

bool AskProcessor()
{
    // A system that does not save the XMM registers (NT 4, Windows 95) leaves SSE off, and the
    // instructions would fault whatever the processor says. Windows 98 has no such question
    // and takes the portable code.
    using IsFeaturePresent = BOOL(WINAPI*)(DWORD);
    const IsFeaturePresent isPresent = FindFunction<IsFeaturePresent>(
        GetModuleHandleW(L"kernel32.dll"), "IsProcessorFeaturePresent");
    if (isPresent == nullptr || !isPresent(kXmmRegistersFeature)) {
        return false;
    }
    unsigned int leaf1Ecx = 0;
    unsigned int leaf7Ebx = 0;
#if defined(_MSC_VER) && !defined(__clang__)
    int registers[4];
    __cpuid(registers, 0);
    if (registers[0] < 7) {
        return false;
    }
    __cpuid(registers, 1);
    leaf1Ecx = static_cast<unsigned int>(registers[2]);
    __cpuidex(registers, 7, 0);
    leaf7Ebx = static_cast<unsigned int>(registers[1]);
#else
    unsigned int a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d)) {
        return false;
    }
    leaf1Ecx = c;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) {
        return false;
    }
    leaf7Ebx = b;
#endif
    return (leaf1Ecx & kSsse3Bit) != 0 && (leaf1Ecx & kSse41Bit) != 0 &&
           (leaf7Ebx & kShaBit) != 0;
}

enum class Answer { NotAsked, No, Yes };
Answer g_extensions = Answer::NotAsked;
Sha256CompressBlocks g_chosen = nullptr;

}  // namespace

bool HasSha256Extensions()
{
    if (g_extensions == Answer::NotAsked) {
        g_extensions = AskProcessor() ? Answer::Yes : Answer::No;
    }
    return g_extensions == Answer::Yes;
}

Sha256CompressBlocks ChosenSha256Compression()
{
    if (g_chosen == nullptr) {
        g_chosen = HasSha256Extensions() ? CompressWithShaExtensions : CompressPortable;
    }
    return g_chosen;
}

bool UseSha256Compression(Sha256Compression compression)
{
    if (compression == Sha256Compression::ShaExtensions) {
        if (!HasSha256Extensions()) {
            return false;
        }
        g_chosen = CompressWithShaExtensions;
        return true;
    }
    g_chosen = CompressPortable;
    return true;
}
