#include "FileVersion.h"

#include "../base/Holders.h"
#include "../base/SystemLibrary.h"
#include "../base/Text.h"

namespace {

using GetFileVersionInfoSizeFunction = DWORD(WINAPI*)(LPCWSTR, LPDWORD);
using GetFileVersionInfoFunction = BOOL(WINAPI*)(LPCWSTR, DWORD, DWORD, LPVOID);
using VerQueryValueFunction = BOOL(WINAPI*)(LPCVOID, LPCWSTR, LPVOID*, PUINT);

constexpr DWORD kFixedFileInfoSignature = 0xFEEF04BD;

// A block of GlobalAlloc, released with GlobalFree.
class GlobalMemoryHolder {
public:
    explicit GlobalMemoryHolder(HGLOBAL memory) : memory_(memory) {}
    ~GlobalMemoryHolder()
    {
        if (memory_ != nullptr) {
            GlobalFree(memory_);
        }
    }
    GlobalMemoryHolder(const GlobalMemoryHolder&) = delete;
    GlobalMemoryHolder& operator=(const GlobalMemoryHolder&) = delete;
    void* Get() const { return memory_; }

private:
    HGLOBAL memory_;
};

// Reads one decimal number as the C library's wcstol does (white space, a sign, digits;
// no digit gives 0 and leaves the position), but judges the range on this number alone.
bool ReadNumber(const wchar_t*& position, long long& value)
{
    const wchar_t* p = position;
    while (*p == L' ' || (*p >= L'\t' && *p <= L'\r')) {
        ++p;
    }
    bool negative = false;
    if (*p == L'+' || *p == L'-') {
        negative = *p == L'-';
        ++p;
    }
    if (*p < L'0' || *p > L'9') {
        value = 0;
        return true;
    }
    long long magnitude = 0;
    bool outOfRange = false;
    for (; *p >= L'0' && *p <= L'9'; ++p) {
        if (!outOfRange) {
            magnitude = magnitude * 10 + (*p - L'0');
            outOfRange = magnitude > 2147483648LL;
        }
    }
    value = negative ? -magnitude : magnitude;
    if (outOfRange || value > 2147483647LL) {
        return false;
    }
    position = p;
    return true;
}

}  // namespace

bool LoadFileVersionLibrary()
{
    return KeepSystemLibrary(L"version.dll") != nullptr;
}

DWORD ReadFileVersion(const wchar_t* fileName, DWORD& high, DWORD& low)
{
    const HMODULE version = KeepSystemLibrary(L"version.dll");
    auto getSize = FindFunction<GetFileVersionInfoSizeFunction>(version, "GetFileVersionInfoSizeW");
    auto getInfo = FindFunction<GetFileVersionInfoFunction>(version, "GetFileVersionInfoW");
    auto query = FindFunction<VerQueryValueFunction>(version, "VerQueryValueW");
    if (getSize == nullptr || getInfo == nullptr || query == nullptr) {
        return ERROR_PROC_NOT_FOUND;
    }
    DWORD unused = 0;
    const DWORD size = getSize(fileName, &unused);
    if (size == 0) {
        return GetLastError();
    }
    GlobalMemoryHolder block(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, size));
    if (block.Get() == nullptr) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    if (!getInfo(fileName, 0, size, block.Get())) {
        return GetLastError();
    }
    void* root = nullptr;
    UINT length = 0;
    if (query(block.Get(), L"\\", &root, &length) && IsFixedFileInfo(root, length)) {
        const VS_FIXEDFILEINFO* fixed = static_cast<const VS_FIXEDFILEINFO*>(root);
        high = fixed->dwFileVersionMS;
        low = fixed->dwFileVersionLS;
    }
    return ERROR_SUCCESS;
}

bool IsFixedFileInfo(const void* root, UINT length)
{
    // The file's own bytes say how long the block is: a shorter one would have the version
    // read from whatever follows it.
    if (root == nullptr || length < sizeof(VS_FIXEDFILEINFO)) {
        return false;
    }
    return static_cast<const VS_FIXEDFILEINFO*>(root)->dwSignature == kFixedFileInfoSignature;
}

bool ParseVersion(const wchar_t* text, DWORD& high, DWORD& low)
{
    wchar_t working[kVersionTextCapacity];
    CopyText(working, kVersionTextCapacity, text);
    high = 0xFFFFFFFFu;
    low = 0xFFFFFFFFu;
    if (working[0] == L'\0') {
        return false;
    }
    const wchar_t* position = working;
    for (int i = 0; i < 4; ++i) {
        long long number = 0;
        if (!ReadNumber(position, number)) {
            return false;
        }
        const DWORD word = static_cast<DWORD>(number);
        switch (i) {
        case 0: high = word << 16; break;
        case 1: high += word; break;
        case 2: low = word << 16; break;
        default: low += word; break;
        }
        // One character on, whatever it is; never past the terminating zero, so the numbers
        // a short text does not reach are 0.
        if (i < 3 && *position != L'\0') {
            ++position;
        }
    }
    return true;
}
