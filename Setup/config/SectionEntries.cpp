#include "SectionEntries.h"

#include "../base/Text.h"
#include "SetupIni.h"

namespace {

bool g_reading = true;

// Wider than the reader's blanks on purpose: a name with any of them around it is only ever
// asked of the reader.
bool IsBlank(wchar_t c)
{
    return c <= L' ' || c == 0x1A;
}

wchar_t AsciiUpper(wchar_t c)
{
    return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c;
}

// The end of an entry's name: its "=", or the end of an entry that has none.
const wchar_t* NameEnd(const wchar_t* entry)
{
    while (*entry != L'\0' && *entry != L'=') {
        ++entry;
    }
    return entry;
}

// Whether the entry's name, blanks around it aside, is the key in any letter case.
bool CanBeKey(const wchar_t* entry, const wchar_t* key)
{
    const wchar_t* end = NameEnd(entry);
    while (entry < end && IsBlank(*entry)) {
        ++entry;
    }
    while (end > entry && IsBlank(end[-1])) {
        --end;
    }
    for (; entry < end; ++entry, ++key) {
        if (*key == L'\0' || AsciiUpper(*entry) != AsciiUpper(*key)) {
            return false;
        }
    }
    return *key == L'\0';
}

bool HasOtherThanAsciiName(const wchar_t* entry)
{
    for (const wchar_t* end = NameEnd(entry); entry < end; ++entry) {
        if (*entry > 0x7F) {
            return true;
        }
    }
    return false;
}

bool IsPlainEdge(wchar_t c)
{
    return !IsBlank(c) && c != L'"' && c != L'\'' && c != 0x7F;
}

// The value of an entry written exactly KEY=VALUE with a value that needs no reading rule; null
// for any other entry.
const wchar_t* PlainValue(const wchar_t* entry, const wchar_t* key, size_t capacity)
{
    while (*key != L'\0' && *entry == *key) {
        ++entry;
        ++key;
    }
    if (*key != L'\0' || *entry != L'=') {
        return nullptr;
    }
    const wchar_t* value = entry + 1;
    const size_t length = TextLength(value);
    if (length == 0 || length >= capacity || !IsPlainEdge(value[0]) ||
        !IsPlainEdge(value[length - 1])) {
        return nullptr;
    }
    for (size_t i = 0; i < length; ++i) {
        if (value[i] < L' ') {
            return nullptr;
        }
    }
    return value;
}

}  // namespace

void SetSectionEntriesReading(bool on)
{
    g_reading = on;
}

SectionEntries::SectionEntries() : complete_(false)
{
    entries_[0] = L'\0';
    entries_[1] = L'\0';
}

void SectionEntries::ReadSectionEntries(const wchar_t* section)
{
    complete_ = false;
    entries_[0] = L'\0';
    entries_[1] = L'\0';
    // The reader finds a section by its name without blanks around it, the list of entries by
    // the name as given; a file with a zero character may list a line otherwise than the reader
    // reads it.
    if (!g_reading || section == nullptr || section[0] == L'\0' || IsBlank(section[0]) ||
        IsBlank(section[TextLength(section) - 1]) || GetSetupIni().HoldsZeroCharacter()) {
        return;
    }
    const unsigned long length =
        GetSetupIni().ReadSettingSection(section, entries_, kSectionEntriesCapacity);
    // A list that filled the buffer was cut; a name beyond ASCII is left to the reader's own
    // idea of letter case.
    if (length >= kSectionEntriesCapacity - 2) {
        return;
    }
    for (const wchar_t* entry = entries_; *entry != L'\0'; entry += TextLength(entry) + 1) {
        if (HasOtherThanAsciiName(entry)) {
            return;
        }
    }
    complete_ = true;
}

// The one entry that can be the key, or null; candidates counts every entry that can be.
const wchar_t* SectionEntries::FindEntry(const wchar_t* key, int* candidates) const
{
    const wchar_t* found = nullptr;
    *candidates = 0;
    for (const wchar_t* entry = entries_; *entry != L'\0'; entry += TextLength(entry) + 1) {
        if (CanBeKey(entry, key)) {
            found = entry;
            ++*candidates;
        }
    }
    return *candidates == 1 ? found : nullptr;
}

EntryLookup SectionEntries::Lookup(const wchar_t* key, wchar_t* value, size_t capacity) const
{
    if (!complete_) {
        return EntryLookup::AskReader;
    }
    int candidates = 0;
    const wchar_t* found = FindEntry(key, &candidates);
    if (candidates == 0) {
        return EntryLookup::Absent;
    }
    const wchar_t* plain = found != nullptr ? PlainValue(found, key, capacity) : nullptr;
    if (plain == nullptr) {
        return EntryLookup::AskReader;
    }
    CopyText(value, capacity, plain);
    return EntryLookup::Taken;
}

bool SectionEntries::MayHold(const wchar_t* key) const
{
    int candidates = 0;
    FindEntry(key, &candidates);
    return !complete_ || candidates > 0;
}
