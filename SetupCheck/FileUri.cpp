#include "FileUri.h"

#include "CheckerBasics.h"

#include <windows.h>

#include <cwchar>
#include <vector>

namespace {

bool IsUnreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c == '-' || c == '.' || c == '_' || c == '~';
}

// Each path part percent-encoded as UTF-8, the parts joined by slashes. keepColon keeps the
// colon of a drive; in a relative URI a colon would read as a scheme.
std::wstring EncodedPath(const std::wstring& path, bool keepColon)
{
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, path.c_str(), static_cast<int>(path.size()),
                                          nullptr, 0, nullptr, nullptr);
    std::vector<char> utf8(static_cast<size_t>(bytes) + 1);
    WideCharToMultiByte(CP_UTF8, 0, path.c_str(), static_cast<int>(path.size()), utf8.data(),
                        bytes, nullptr, nullptr);
    std::wstring out;
    for (int i = 0; i < bytes; ++i) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c == '\\' || c == '/') {
            out += L'/';
        } else if (IsUnreserved(c) || (keepColon && c == ':')) {
            out += static_cast<wchar_t>(c);
        } else {
            wchar_t escaped[4];
            std::swprintf(escaped, 4, L"%%%02X", static_cast<unsigned>(c));
            out += escaped;
        }
    }
    return out;
}

std::wstring WithTrailingSlash(std::wstring uri)
{
    return !uri.empty() && uri.back() == L'/' ? uri : uri + L'/';
}

// The path without the prefix that lets it pass the length limit: \\?\Z:\x is Z:\x, and
// \\?\UNC\server\share\x is \\server\share\x. The prefix is no part of the file's name.
std::wstring WithoutLongPathPrefix(const std::wstring& path)
{
    if (path.compare(0, 4, L"\\\\?\\") != 0) {
        return path;
    }
    if (path.size() > 8 && SameText(path.substr(4, 4), L"UNC\\")) {
        return L"\\\\" + path.substr(8);
    }
    return path.substr(4);
}

}  // namespace

std::wstring FileUri(const std::wstring& whole, bool folder)
{
    const std::wstring path = WithoutLongPathPrefix(whole);
    const bool unc = path.size() > 2 && path[0] == L'\\' && path[1] == L'\\';
    const std::wstring uri = unc ? L"file://" + EncodedPath(path.substr(2), false)
                                 : L"file:///" + EncodedPath(path, true);
    return folder ? WithTrailingSlash(uri) : uri;
}

std::wstring RelativeUri(const std::wstring& whole, const std::wstring& folder)
{
    const std::wstring path = WithoutLongPathPrefix(whole);
    std::wstring base = WithoutLongPathPrefix(folder);
    while (!base.empty() && (base.back() == L'\\' || base.back() == L'/')) {
        base.pop_back();
    }
    if (base.empty() || path.size() <= base.size() + 1 ||
        (path[base.size()] != L'\\' && path[base.size()] != L'/') ||
        !SameText(path.substr(0, base.size()), base)) {
        return std::wstring();
    }
    return EncodedPath(path.substr(base.size() + 1), false);
}
