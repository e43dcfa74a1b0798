// SHA-256 (FIPS 180-4) of the program's own: the system's providers have it only from
// Windows XP SP3 on, and the program runs on Windows 98 and NT 4 as well. The data is handed
// over in blocks of any size; the compression is the processor's where it has the SHA
// instructions (Sha256Compression).
#pragma once

#include "Sha256Compression.h"

#include <cstddef>

constexpr size_t kSha256DigestBytes = 32;
// 64 hexadecimal digits and the terminating zero.
constexpr size_t kSha256TextCapacity = 65;

class Sha256 {
public:
    Sha256();
    void Update(const void* data, size_t size);
    // The digest of everything handed over; the object is spent afterwards.
    void Finish(unsigned char* digest /* kSha256DigestBytes */);

private:
    Sha256CompressBlocks compress_;
    unsigned int state_[8];
    unsigned long long length_;  // bytes handed over
    unsigned char block_[64];
    size_t used_;
};

// The digest as 64 lowercase hexadecimal digits.
void Sha256Text(const unsigned char* digest, wchar_t* text /* kSha256TextCapacity */);

// The digest that 64 hexadecimal digits of either case give; false for any other text (one
// digit more or less, a blank, a prefix), which leaves digest undefined.
bool ReadSha256Text(const wchar_t* text, unsigned char* digest /* kSha256DigestBytes */);
