#include "base/Sha256.h"

#include <windows.h>
#include <wincrypt.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <cwctype>
#include <string>
#include <vector>

namespace {

// Every hash made while it lives uses the given compression; afterwards the program's own
// choice again.
class CompressionInUse {
public:
    explicit CompressionInUse(Sha256Compression compression)
        : available_(UseSha256Compression(compression))
    {
    }
    ~CompressionInUse()
    {
        UseSha256Compression(HasSha256Extensions() ? Sha256Compression::ShaExtensions
                                                   : Sha256Compression::Portable);
    }
    bool Available() const { return available_; }

private:
    bool available_;
};

const struct {
    Sha256Compression compression;
    const char* name;
} kCompressions[] = {
    {Sha256Compression::Portable, "portable"},
    {Sha256Compression::ShaExtensions, "SHA extensions"},
};

// CALG_SHA_256: the headers name it only for Windows XP SP3 and later.
constexpr ALG_ID kSha256Algorithm = ALG_CLASS_HASH | ALG_TYPE_ANY | 12;

std::string Digest(const std::string& data, size_t chunk)
{
    Sha256 hash;
    for (size_t at = 0; at < data.size(); at += chunk) {
        hash.Update(data.data() + at, data.size() - at < chunk ? data.size() - at : chunk);
    }
    unsigned char digest[kSha256DigestBytes];
    hash.Finish(digest);
    wchar_t text[kSha256TextCapacity];
    Sha256Text(digest, text);
    return std::string(text, text + 64);
}

// The standard's examples, and lengths around a block's end, in chunks of every size that
// splits them differently.
TEST(Sha256, TheStandardsTestVectors)
{
    const struct {
        std::string data;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmno"
         "pqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    int compressionsRun = 0;
    for (const auto& compression : kCompressions) {
        CompressionInUse inUse(compression.compression);
        if (!inUse.Available()) {
            continue;
        }
        ++compressionsRun;
        for (const auto& c : cases) {
            for (size_t chunk :
                 {size_t(1), size_t(3), size_t(63), size_t(64), size_t(65), size_t(65536)}) {
                if (c.data.size() > 100000 && chunk < 63) {
                    continue;
                }
                EXPECT_EQ(c.digest, Digest(c.data, chunk))
                    << compression.name << ", " << c.data.size() << " bytes, chunks of " << chunk;
            }
        }
    }
    EXPECT_EQ(HasSha256Extensions() ? 2 : 1, compressionsRun);
}

// Against the system's provider where it has SHA-256 (Wine's does), on every length up to
// three blocks and beyond.
TEST(Sha256, AsTheSystemsProviderHashes)
{
    HCRYPTPROV provider = 0;
    ASSERT_TRUE(CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT));
    std::string data;
    unsigned int seed = 12345;
    for (size_t length = 0; length <= 300; ++length) {
        HCRYPTHASH hash = 0;
        ASSERT_TRUE(CryptCreateHash(provider, kSha256Algorithm, 0, 0, &hash));
        ASSERT_TRUE(CryptHashData(hash, reinterpret_cast<const BYTE*>(data.data()),
                                  static_cast<DWORD>(data.size()), 0));
        BYTE digest[32];
        DWORD size = sizeof(digest);
        ASSERT_TRUE(CryptGetHashParam(hash, HP_HASHVAL, digest, &size, 0));
        CryptDestroyHash(hash);
        wchar_t text[kSha256TextCapacity];
        Sha256Text(digest, text);
        for (const auto& compression : kCompressions) {
            CompressionInUse inUse(compression.compression);
            if (inUse.Available()) {
                EXPECT_EQ(std::string(text, text + 64), Digest(data, 7))
                    << compression.name << ", " << length << " bytes";
            }
        }
        seed = seed * 1103515245 + 12345;
        data += static_cast<char>(seed >> 16);
    }
    CryptReleaseContext(provider, 0);
}

// The two compressions against each other on every length up to a few blocks, handed over
// whole and split at every point (a split leaves a part block in the object's own buffer, the
// rest compressed where it lies or after it).
TEST(Sha256, BothCompressionsAgreeOnEveryLengthAndSplit)
{
    if (!HasSha256Extensions()) {
        GTEST_SKIP() << "this processor has no SHA extensions: only the portable code runs";
    }
    std::string data;
    unsigned int seed = 4711;
    for (size_t length = 0; length <= 300; ++length) {
        std::string digests[2];
        for (int form = 0; form < 2; ++form) {
            CompressionInUse inUse(kCompressions[form].compression);
            ASSERT_TRUE(inUse.Available());
            digests[form] = Digest(data, data.size() + 1);
            for (size_t split = 0; split <= length; ++split) {
                Sha256 hash;
                hash.Update(data.data(), split);
                hash.Update(data.data() + split, length - split);
                unsigned char digest[kSha256DigestBytes];
                hash.Finish(digest);
                wchar_t text[kSha256TextCapacity];
                Sha256Text(digest, text);
                ASSERT_EQ(digests[form], std::string(text, text + 64))
                    << kCompressions[form].name << ", " << length << " bytes split at " << split;
            }
        }
        EXPECT_EQ(digests[0], digests[1]) << length << " bytes";
        seed = seed * 1103515245 + 12345;
        data += static_cast<char>(seed >> 16);
    }
    // Many blocks in one call, as a file is read: the state carried from block to block.
    std::string large(1 << 20, '\0');
    for (char& c : large) {
        seed = seed * 1103515245 + 12345;
        c = static_cast<char>(seed >> 16);
    }
    std::string digests[2];
    for (int form = 0; form < 2; ++form) {
        CompressionInUse inUse(kCompressions[form].compression);
        digests[form] = Digest(large, 256 * 1024);
    }
    EXPECT_EQ(digests[0], digests[1]);
}

// Under Wine the test reads the host's own account of the processor, and the program's answer
// must be the same: the instructions where the processor has them all, never elsewhere. On
// Windows there is no such file and only the answer itself is shown.
TEST(Sha256, KnowsWhetherTheProcessorHasTheShaExtensions)
{
    FILE* file = _wfopen(L"Z:\\proc\\cpuinfo", L"rb");
    if (file == nullptr) {
        GTEST_SKIP() << "no host processor list; SHA extensions used: " << HasSha256Extensions();
    }
    std::string flags;
    char line[4096];
    while (fgets(line, sizeof(line), file) != nullptr) {
        if (std::strncmp(line, "flags", 5) == 0) {
            flags = std::string(line) + " ";
            break;
        }
    }
    fclose(file);
    ASSERT_FALSE(flags.empty());
    for (char& c : flags) {
        if (c == '\t' || c == '\n' || c == ':') {
            c = ' ';
        }
    }
    const bool listed = flags.find(" sha_ni ") != std::string::npos &&
                        flags.find(" ssse3 ") != std::string::npos &&
                        flags.find(" sse4_1 ") != std::string::npos;
    EXPECT_EQ(listed, HasSha256Extensions()) << flags;
}

}  // namespace

// A pin is read back into the digest it was written from, in either case; any other text is
// no pin, whatever its length.
TEST(Sha256, ReadsAPinOf64HexadecimalDigitsOnly)
{
    const std::wstring pin = L"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    std::wstring upper = pin;
    for (wchar_t& c : upper) {
        c = static_cast<wchar_t>(towupper(c));
    }
    for (const std::wstring& text : {pin, upper}) {
        unsigned char digest[kSha256DigestBytes] = {};
        ASSERT_TRUE(ReadSha256Text(text.c_str(), digest)) << std::string(text.begin(), text.end());
        wchar_t back[kSha256TextCapacity];
        Sha256Text(digest, back);
        EXPECT_EQ(pin, back);
    }
    const std::wstring refused[] = {
        L"",
        pin.substr(0, 63),
        pin + L"0",
        L" " + pin.substr(0, 63),
        pin.substr(0, 63) + L" ",
        pin.substr(0, 10) + L"g" + pin.substr(11),
        L"0x" + pin.substr(0, 62),
        pin.substr(0, 31) + L"\x0661" + pin.substr(32),  // an Arabic-Indic digit one
        pin.substr(0, 40) + L"\xFF21" + pin.substr(41),  // a fullwidth A
    };
    for (const std::wstring& text : refused) {
        unsigned char digest[kSha256DigestBytes];
        EXPECT_FALSE(ReadSha256Text(text.c_str(), digest)) << std::string(text.begin(), text.end());
    }
}
