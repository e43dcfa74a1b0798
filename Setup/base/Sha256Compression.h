// The block compression of SHA-256 in two forms: the processor's SHA instructions where the
// processor has them and the system keeps their registers, and portable code everywhere else
// (Windows 98 and NT 4, and processors without them). A pin check reads the whole package
// through it, so it is the cost of the check: a gigabyte in under a second with the
// instructions, five to seven seconds without (measured under Wine; docs/measured.md).
#pragma once

#include <cstddef>

enum class Sha256Compression {
    Portable,
    ShaExtensions,
};

// Compresses count blocks of 64 bytes into the eight state words.
using Sha256CompressBlocks = void (*)(unsigned int* state, const unsigned char* blocks,
                                      size_t count);

// Whether this processor has the SHA extensions with SSSE3 and SSE4.1, and the system saves
// their registers across thread switches. Asked once; the answer is kept.
bool HasSha256Extensions();

// The compression every hash made from now on uses: the SHA extensions where
// HasSha256Extensions, else the portable code.
Sha256CompressBlocks ChosenSha256Compression();

// For the tests, which hold both forms against the standard and against each other: every
// hash made from now on uses the given form. False, and nothing changed, when the processor
// lacks it. The program itself never calls this.
bool UseSha256Compression(Sha256Compression compression);

// The table of the 64 round constants, which both forms share.
extern const unsigned int kSha256RoundConstants[64];
