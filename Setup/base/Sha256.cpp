#include "Sha256.h"

namespace {

const unsigned int kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

inline unsigned int Rotate(unsigned int x, int n)
{
    return (x >> n) | (x << (32 - n));
}

}  // namespace

Sha256::Sha256()
    : state_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab,
             0x5be0cd19},
      length_(0),
      block_{},
      used_(0)
{
}

void Sha256::Update(const void* data, size_t size)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    length_ += size;
    while (size > 0) {
        // Whole blocks of the caller's are compressed where they lie: a file is hashed without
        // a copy of every byte.
        if (used_ == 0 && size >= sizeof(block_)) {
            Compress(bytes);
            bytes += sizeof(block_);
            size -= sizeof(block_);
            continue;
        }
        size_t take = sizeof(block_) - used_;
        take = take < size ? take : size;
        for (size_t i = 0; i < take; ++i) {
            block_[used_ + i] = bytes[i];
        }
        used_ += take;
        bytes += take;
        size -= take;
        if (used_ == sizeof(block_)) {
            Compress(block_);
            used_ = 0;
        }
    }
}

void Sha256::Finish(unsigned char* digest)
{
    const unsigned long long bits = length_ * 8;
    // A one bit, zeros up to 56 bytes of the last block, then the length in bits, big-endian.
    static const unsigned char kOne = 0x80;
    static const unsigned char kZero = 0;
    Update(&kOne, 1);
    while (used_ != 56) {
        Update(&kZero, 1);
    }
    unsigned char length[8];
    for (int i = 0; i < 8; ++i) {
        length[i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
    }
    Update(length, 8);
    for (int i = 0; i < 32; ++i) {
        digest[i] = static_cast<unsigned char>(state_[i / 4] >> (24 - 8 * (i % 4)));
    }
}

void Sha256::Compress(const unsigned char* block)
{
    unsigned int w[64];
    for (int i = 0; i < 16; ++i) {
        w[i] = static_cast<unsigned int>(block[4 * i]) << 24 | block[4 * i + 1] << 16 |
               block[4 * i + 2] << 8 | block[4 * i + 3];
    }
    for (int i = 16; i < 64; ++i) {
        const unsigned int s0 = Rotate(w[i - 15], 7) ^ Rotate(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const unsigned int s1 = Rotate(w[i - 2], 17) ^ Rotate(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    // The working variables by name rather than in an array, so that they stay in registers.
    unsigned int a = state_[0], b = state_[1], c = state_[2], d = state_[3];
    unsigned int e = state_[4], f = state_[5], g = state_[6], h = state_[7];
    for (int i = 0; i < 64; ++i) {
        const unsigned int t1 = h + (Rotate(e, 6) ^ Rotate(e, 11) ^ Rotate(e, 25)) +
                                ((e & f) ^ (~e & g)) + kRound[i] + w[i];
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
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
    state_[4] += e;
    state_[5] += f;
    state_[6] += g;
    state_[7] += h;
}

void Sha256Text(const unsigned char* digest, wchar_t* text)
{
    static const wchar_t kDigits[] = L"0123456789abcdef";
    for (size_t i = 0; i < kSha256DigestBytes; ++i) {
        text[2 * i] = kDigits[digest[i] >> 4];
        text[2 * i + 1] = kDigits[digest[i] & 0x0F];
    }
    text[2 * kSha256DigestBytes] = L'\0';
}

namespace {

int HexDigitValue(wchar_t c)
{
    if (c >= L'0' && c <= L'9') {
        return c - L'0';
    }
    c |= 0x20;
    return c >= L'a' && c <= L'f' ? c - L'a' + 10 : -1;
}

}  // namespace

bool ReadSha256Text(const wchar_t* text, unsigned char* digest)
{
    for (size_t i = 0; i < 2 * kSha256DigestBytes; ++i) {
        // A zero ends the text before its 64th digit and is no digit itself.
        const int value = HexDigitValue(text[i]);
        if (value < 0) {
            return false;
        }
        digest[i / 2] = static_cast<unsigned char>((i % 2 == 0) ? value << 4 : digest[i / 2] | value);
    }
    return text[2 * kSha256DigestBytes] == L'\0';
}
