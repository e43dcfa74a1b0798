// The little things the checker's reviews and plan share: names compared as the platform's
// reader compares them, the entries of the settings file as it holds them, and a text quoted
// in a message.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// The most a profile function hands back in one read.
constexpr DWORD kRawCapacity = 32767;

// Without regard to case, as the reader matches section and key names.
bool SameText(const std::wstring& a, const std::wstring& b);

// The value as the file holds it, whole, with the same profile function the readers use.
std::wstring RawValue(const wchar_t* section, const wchar_t* key);

// The open settings file's section names, and the key names of one of its sections, in the
// file's order.
std::vector<std::wstring> SectionNames();
std::vector<std::wstring> KeyNames(const std::wstring& section);

// Whether a list of section names holds a name, by the reader's comparison.
bool IsListed(const std::vector<std::wstring>& listed, const std::wstring& name);

std::wstring Quoted(const std::wstring& text);
