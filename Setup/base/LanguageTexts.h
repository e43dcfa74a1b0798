// The texts of the languages beside English, as the program file carries them: one resource
// that lists each language (its LANGID and tag) with its texts compressed, so that two dozen
// languages cost what one string table per language would cost for a few. A run decodes the
// one language it speaks.
//
// The resource, little-endian: the count of languages (16 bits); per language its LANGID, the
// size of its compressed texts and of the texts decoded (16 bits each), then its tag's length
// (8 bits) and the tag in ASCII; then the compressed texts of each language in the same order.
// Decoded, a language's texts are records of a text number and a count of UTF-16 characters
// (16 bits each), then the characters, without a terminating zero.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

constexpr int kLanguageTextsResourceId = 150;
constexpr LANGID kEnglishLanguage = 0x0409;
// "zh-Hant" and the longest of the region tags fit.
constexpr size_t kLanguageTagCapacity = 12;

struct PackedLanguage {
    LANGID id;
    wchar_t tag[kLanguageTagCapacity];
    const uint8_t* packed;
    size_t packedSize;
    size_t textBytes;
};

// The list of the program file's languages.
class PackedLanguages {
public:
    // False when the module carries no languages (or a resource that does not hold together).
    bool Open(HINSTANCE module);
    int Count() const { return count_; }
    // False for an index beyond the list.
    bool At(int index, PackedLanguage* language) const;
    // The index of the language with exactly this LANGID; -1 when there is none.
    int Find(LANGID id) const;

private:
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    int count_ = 0;
};

// The decoded texts of one language, in heap memory of their own.
class LanguageTextSet {
public:
    LanguageTextSet() = default;
    ~LanguageTextSet();
    LanguageTextSet(const LanguageTextSet&) = delete;
    LanguageTextSet& operator=(const LanguageTextSet&) = delete;

    // False when the texts cannot be decoded (or the memory cannot be had): nothing is kept.
    bool Decode(const PackedLanguage& language);
    // The text of the number, not zero-terminated, and its length; false when the language
    // has no text of that number.
    bool Find(int id, const wchar_t** text, size_t* length) const;
    // The numbers in the order the language lists them: for the tests and the checker.
    int Count() const;
    int IdAt(int index) const;

private:
    uint8_t* bytes_ = nullptr;
    size_t size_ = 0;
};

// Copies a text of the set into a zero-terminated field: false (the field empty) when the set
// has no such text, or when it does not fit whole.
bool CopyLanguageText(const LanguageTextSet& texts, int id, wchar_t* destination, size_t capacity);
