#include "PathText.h"

#include "Text.h"

#include <windows.h>

namespace {

bool IsUncPath(const wchar_t* path)
{
    return path[0] == L'\\' && path[1] == L'\\';
}

// "\\server\share" or "\\server\": a UNC name with one backslash after its leading two.
bool IsUncServerShare(const wchar_t* path)
{
    if (!IsUncPath(path)) {
        return false;
    }
    bool seenSeparator = false;
    for (const wchar_t* p = path + 2; *p != L'\0'; ++p) {
        if (*p == L'\\') {
            if (seenSeparator) {
                return false;
            }
            seenSeparator = true;
        }
    }
    return seenSeparator;
}

// One ".." met in the source: steps the output back over the part before it. The output ends
// in a backslash here. A drive root stays ("C:\.." is "C:\"); so does "\\server" of a UNC
// name. A step back that finds no backslash starts over from a lone backslash, and the
// platform then also passes over the character after the "..": kept so, since the join must
// name the same file the platform names. Returns how many source characters it used.
size_t StepBackOverParent(wchar_t* start, wchar_t*& out)
{
    *out = L'\0';
    if (out > start + 1 && (out[-2] != L'\\' || out > start + 2)) {
        if (out[-2] == L':' && (out > start + 3 || (out > start + 2 && out[-3] == L':'))) {
            out -= 2;
            while (out > start && *out != L'\\') {
                --out;
            }
            if (*out == L'\\') {
                ++out;
            } else {
                out = start;
            }
        } else if (out[-2] != L':' && !IsUncServerShare(start)) {
            out -= 2;
        }
    }
    while (out > start && *out != L'\\') {
        --out;
    }
    if (out == start) {
        *out++ = L'\\';
        return 3;
    }
    return 2;
}

// Resolves "." and ".." parts of a path into an output of the same or greater capacity; the
// output is never longer than the source, but for the backslash an empty path or a bare
// drive ("C:") becomes.
void ResolveDots(wchar_t* output, const wchar_t* source)
{
    if (*source == L'\0') {
        output[0] = L'\\';
        output[1] = L'\0';
        return;
    }
    const wchar_t* in = source;
    wchar_t* out = output;
    if (*in == L'\\') {
        *out++ = *in++;
    } else if (in[1] == L':') {
        *out++ = *in++;
        *out++ = *in++;
        if (*in == L'\\') {
            *out++ = *in++;
        }
    }
    while (*in != L'\0') {
        if (*in == L'.' && in[1] == L'\\' &&
            (in == source || in[-1] == L'\\' || in[-1] == L':')) {
            in += 2;
        } else if (*in == L'.' && in[1] == L'.' && out != output && out[-1] == L'\\') {
            // The step may ask to pass over more than is left: the end stops it.
            for (size_t used = StepBackOverParent(output, out); used > 0 && *in != L'\0'; --used) {
                ++in;
            }
        } else {
            *out++ = *in++;
        }
    }
    if (out - output == 2 && out[-1] == L':') {
        *out++ = L'\\';
    }
    *out = L'\0';
}

}  // namespace

bool JoinPath(wchar_t* path, const wchar_t* more)
{
    if (path == nullptr || more == nullptr) {
        return false;
    }
    if (!IsUncPath(more)) {
        while (*more == L'\\') {
            ++more;
        }
    }
    // A path taken alone is cut to MAX_PATH, as the platform cuts it. A joined path must fit
    // whole, before its dots are resolved: a join that would shrink back into MAX_PATH is
    // refused all the same, and the path is left empty.
    wchar_t joined[MAX_PATH];
    bool fits = true;
    if (*more == L'\0') {
        CopyText(joined, MAX_PATH, path);
    } else if (*path == L'\0' || !IsRelativePath(more)) {
        CopyText(joined, MAX_PATH, more);
    } else {
        const size_t length = TextLength(path);
        const wchar_t* separator = path[length - 1] == L'\\' ? L"" : L"\\";
        fits = FormatText(joined, MAX_PATH, L"%s%s%s", path, separator, more);
    }
    if (!fits) {
        path[0] = L'\0';
        return false;
    }
    ResolveDots(path, joined);
    return true;
}

bool RemoveLastPathPart(wchar_t* path)
{
    if (path == nullptr) {
        return false;
    }
    wchar_t* p = path;
    wchar_t* cut = path;
    // Up to two leading backslashes are a root ("\" or the "\\" of a UNC name).
    for (int i = 0; i < 2 && *p == L'\\'; ++i) {
        cut = ++p;
    }
    while (*p != L'\0') {
        if (*p == L'\\') {
            cut = p++;
        } else if (*p == L':') {
            cut = ++p;
            if (*p == L'\\') {
                cut = ++p;
            } else if (*p != L'\0') {
                // The platform passes over the character after a colon unseen ("a::b" is cut
                // to "a:").
                ++p;
            }
        } else {
            ++p;
        }
    }
    if (*cut == L'\0') {
        return false;
    }
    *cut = L'\0';
    return true;
}

void KeepLastPathPart(wchar_t* path)
{
    if (path == nullptr) {
        return;
    }
    // A separator at the end, or one before another, starts no part.
    const wchar_t* last = path;
    for (const wchar_t* p = path; *p != L'\0'; ++p) {
        if ((*p == L'\\' || *p == L'/' || *p == L':') && p[1] != L'\0' && p[1] != L'\\' &&
            p[1] != L'/') {
            last = p + 1;
        }
    }
    if (last == path) {
        return;
    }
    wchar_t* to = path;
    while ((*to++ = *last++) != L'\0') {
    }
}

const wchar_t* FindPathExtension(const wchar_t* path)
{
    if (path == nullptr) {
        return nullptr;
    }
    const wchar_t* point = nullptr;
    const wchar_t* p = path;
    for (; *p != L'\0'; ++p) {
        if (*p == L'\\' || *p == L' ') {
            point = nullptr;
        } else if (*p == L'.') {
            point = p;
        }
    }
    return point != nullptr ? point : p;
}

bool ReplacePathExtension(wchar_t* path, const wchar_t* extension)
{
    if (path == nullptr || extension == nullptr) {
        return false;
    }
    const size_t offset = static_cast<size_t>(FindPathExtension(path) - path);
    if (offset + TextLength(extension) >= MAX_PATH) {
        return false;
    }
    return CopyText(path + offset, MAX_PATH - offset, extension);
}

bool IsRelativePath(const wchar_t* path)
{
    if (path == nullptr || *path == L'\0') {
        return true;
    }
    return *path != L'\\' && path[1] != L':';
}

bool PathExists(const wchar_t* path)
{
    if (path == nullptr) {
        return false;
    }
    const UINT previousMode = SetErrorMode(SEM_FAILCRITICALERRORS);
    const DWORD attributes = GetFileAttributesW(path);
    SetErrorMode(previousMode);
    return attributes != INVALID_FILE_ATTRIBUTES;
}
