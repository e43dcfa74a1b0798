/*
 * Reads the packed languages from the module's resource and looks texts up in the one that is
 * decoded. PackedLanguages::Open checks the list, At or Find picks a language, and
 * LanguageTextSet::Decode inflates it into heap memory and checks its records. The later walks
 * over those records have no bounds checks of their own; they rely on Decode having kept only
 * texts that passed.
 */
#include "LanguageTexts.h"

#include "Inflate.h"
#include "SystemHeap.h"

namespace {

// Put together from single bytes, so the address need not be even.
unsigned Read16(const uint8_t* at)
{
    return static_cast<unsigned>(at[0]) | (static_cast<unsigned>(at[1]) << 8);
}

// Walks the list: the header of the index-th language, and where its compressed texts start.
bool ReadHeader(const uint8_t* data, size_t size, int count, int index, PackedLanguage* language)
{
    // The walk goes through all headers even once the language is found, since the compressed
    // texts start behind the last one. With two languages tagged "de" and "fr" and a first packed
    // size of 100, the headers end at 2 + 9 + 9 = 20 and the second language's texts start at 120.
    // The index must be below count, or the language is left unfilled.
    size_t at = 2;
    size_t payload = 0;
    for (int i = 0; i < count; ++i) {
        if (at + 7 > size) {
            return false;
        }
        const size_t tagLength = data[at + 6];
        if (tagLength == 0 || tagLength >= kLanguageTagCapacity || at + 7 + tagLength > size) {
            return false;
        }
        if (i == index) {
            language->id = static_cast<LANGID>(Read16(data + at));
            language->packedSize = Read16(data + at + 2);
            language->textBytes = Read16(data + at + 4);
            for (size_t c = 0; c < tagLength; ++c) {
                language->tag[c] = static_cast<wchar_t>(data[at + 7 + c]);
            }
            language->tag[tagLength] = L'\0';
        }
        if (i < index) {
            payload += Read16(data + at + 2);
        }
        at += 7 + tagLength;
    }
    const size_t start = at + payload;
    // start is compared first, so that the subtraction cannot wrap.
    if (start > size || language->packedSize > size - start) {
        return false;
    }
    language->packed = data + start;
    return true;
}

}  // namespace

bool PackedLanguages::Open(HINSTANCE module)
{
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(kLanguageTextsResourceId),
                                MAKEINTRESOURCEW(10));  // RT_RCDATA
    HGLOBAL loaded = found != nullptr ? LoadResource(module, found) : nullptr;
    const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
    const DWORD size = found != nullptr ? SizeofResource(module, found) : 0;
    if (data == nullptr || size < 2) {
        return false;
    }
    // The resource is used in place, and PackedLanguage::packed points into it too: the module
    // must stay loaded meanwhile.
    data_ = static_cast<const uint8_t*>(data);
    size_ = size;
    count_ = static_cast<int>(Read16(data_));
    PackedLanguage last;
    // Checking the last language covers the whole list: its walk passes every header, and its
    // texts lie behind those of all the others.
    if (count_ > 0 && !ReadHeader(data_, size_, count_, count_ - 1, &last)) {
        count_ = 0;
        return false;
    }
    return count_ > 0;
}

bool PackedLanguages::At(int index, PackedLanguage* language) const
{
    return index >= 0 && index < count_ && ReadHeader(data_, size_, count_, index, language);
}

int PackedLanguages::Find(LANGID id) const
{
    for (int i = 0; i < count_; ++i) {
        PackedLanguage language;
        if (At(i, &language) && language.id == id) {
            return i;
        }
    }
    return -1;
}

LanguageTextSet::~LanguageTextSet()
{
    HeapRelease(bytes_);
}

bool LanguageTextSet::Decode(const PackedLanguage& language)
{
    // The old texts go first, so pointers from an earlier Find end here even when decoding fails.
    // Clearing the field keeps the destructor from releasing them again.
    HeapRelease(bytes_);
    bytes_ = nullptr;
    size_ = 0;
    uint8_t* bytes = HeapNewArray<uint8_t>(language.textBytes);
    size_t written = 0;
    if (bytes == nullptr ||
        !Inflate(language.packed, language.packedSize, bytes, language.textBytes, &written) ||
        written != language.textBytes) {
        HeapRelease(bytes);
        return false;
    }
    // Every record must lie within the texts, so that a lookup never reads past them.
    size_t at = 0;
    while (at < written) {
        // The 4 header bytes are checked before the count is read. With 10 bytes left, a count of
        // 3 fits exactly (6 bytes) and 4 is refused.
        if (written - at < 4 || Read16(bytes + at + 2) * 2u > written - at - 4) {
            HeapRelease(bytes);
            return false;
        }
        at += 4 + Read16(bytes + at + 2) * 2u;
    }
    bytes_ = bytes;
    size_ = written;
    return true;
}

// The text points into the set's own memory and lasts until the next Decode or the set's end. When
// nothing is found, text and length stay untouched.
bool LanguageTextSet::Find(int id, const wchar_t** text, size_t* length) const
{
    for (size_t at = 0; at < size_; at += 4 + Read16(bytes_ + at + 2) * 2u) {
        if (static_cast<int>(Read16(bytes_ + at)) == id) {
            *text = reinterpret_cast<const wchar_t*>(bytes_ + at + 4);
            *length = Read16(bytes_ + at + 2);
            return true;
        }
    }
    return false;
}

int LanguageTextSet::Count() const
{
    int count = 0;
    for (size_t at = 0; at < size_; at += 4 + Read16(bytes_ + at + 2) * 2u) {
        ++count;
    }
    return count;
}

// Gives 0 for an index outside the list, so callers keep it below Count.
int LanguageTextSet::IdAt(int index) const
{
    int i = 0;
    for (size_t at = 0; at < size_; at += 4 + Read16(bytes_ + at + 2) * 2u, ++i) {
        if (i == index) {
            return static_cast<int>(Read16(bytes_ + at));
        }
    }
    return 0;
}

bool CopyLanguageText(const LanguageTextSet& texts, int id, wchar_t* destination, size_t capacity)
{
    const wchar_t* text;
    size_t length;
    if (capacity == 0) {
        return false;
    }
    // Emptied before the lookup, so that both failures below leave an empty field. A length equal
    // to the capacity is refused because the terminating zero needs a place.
    destination[0] = L'\0';
    if (!texts.Find(id, &text, &length) || length >= capacity) {
        return false;
    }
    for (size_t i = 0; i < length; ++i) {
        destination[i] = text[i];
    }
    destination[length] = L'\0';
    return true;
}
