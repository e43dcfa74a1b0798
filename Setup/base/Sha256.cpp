#include "Sha256.h"

Sha256::Sha256()
    : compress_(ChosenSha256Compression()),
      state_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab,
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
        // Whole blocks of the caller's are compressed where they lie, all in one call: a file
        // is hashed without a copy of every byte, and the state stays in registers between them.
        if (used_ == 0 && size >= sizeof(block_)) {
            const size_t whole = size / sizeof(block_);
            compress_(state_, bytes, whole);
            bytes += whole * sizeof(block_);
            size -= whole * sizeof(block_);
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
            compress_(state_, block_, 1);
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
