/*
 * Picks the language the program speaks from those it has texts for. ChooseLanguage takes a
 * setting first, as a number or a tag, and otherwise the user's language. ChooseById and
 * ChooseByTag look for an exact match, then for a relative of the same primary language, and
 * Chosen falls back to English when neither is found. ModuleLanguages supplies the list: English
 * at index 0, then the languages packed in the module.
 */
#include "LanguageChoice.h"

#include "../base/Text.h"

namespace {

constexpr wchar_t kEnglishTag[] = L"en-US";

// Chinese: Taiwan, Hong Kong, Macao and the neutral Traditional are written in Traditional
// characters; China, Singapore and the neutral Simplified in Simplified ones.
bool IsTraditionalChinese(LANGID id)
{
    const WORD sub = SUBLANGID(id);
    return sub == SUBLANG_CHINESE_TRADITIONAL || sub == SUBLANG_CHINESE_HONGKONG ||
           sub == SUBLANG_CHINESE_MACAU || sub == 0x1F;
}

// Expects two ids of the same primary language, so only the left one is tested for Chinese. Other
// languages are not divided by script here.
bool SameScript(LANGID left, LANGID right)
{
    return PRIMARYLANGID(left) != LANG_CHINESE || IsTraditionalChinese(left) == IsTraditionalChinese(right);
}

// The language of the list for another of the same primary language: the default region's
// (sublanguage 1) where the list has it, else the first listed.
int FindPrimary(const LanguageList& languages, LANGID id)
{
    int found = -1;
    for (int i = 0; i < languages.Count(); ++i) {
        const LANGID candidate = languages.IdAt(i);
        if (PRIMARYLANGID(candidate) != PRIMARYLANGID(id) || !SameScript(candidate, id)) {
            continue;
        }
        // The first match is kept until one with the default sublanguage replaces it. With 0x0807
        // and 0x0407 listed in that order, a request for 0x0C07 gets 0x0407.
        if (found < 0 || SUBLANGID(candidate) == SUBLANG_DEFAULT) {
            found = i;
        }
    }
    return found;
}

int FindExact(const LanguageList& languages, LANGID id)
{
    for (int i = 0; i < languages.Count(); ++i) {
        if (languages.IdAt(i) == id) {
            return i;
        }
    }
    return -1;
}

wchar_t Lower(wchar_t c)
{
    return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

bool IsLetter(wchar_t c)
{
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
}

// A LANGID written as a number: "0x0407" or "1031".
bool ParseLanguageNumber(const wchar_t* text, LANGID* id)
{
    unsigned long value = 0;
    const bool hex = text[0] == L'0' && (text[1] == L'x' || text[1] == L'X');
    const wchar_t* c = hex ? text + 2 : text;
    // Refuses an empty text and a bare "0x".
    if (*c == L'\0') {
        return false;
    }
    for (; *c != L'\0'; ++c) {
        unsigned digit;
        if (*c >= L'0' && *c <= L'9') {
            digit = static_cast<unsigned>(*c - L'0');
        } else if (hex && Lower(*c) >= L'a' && Lower(*c) <= L'f') {
            digit = static_cast<unsigned>(Lower(*c) - L'a' + 10);
        } else {
            return false;
        }
        value = value * (hex ? 16 : 10) + digit;
        // A LANGID has 16 bits. Testing after each digit also keeps a long text from overflowing
        // the value.
        if (value > 0xFFFF) {
            return false;
        }
    }
    *id = static_cast<LANGID>(value);
    // Zero is refused as a number. Since "0" is no tag either, such a setting ends as Malformed.
    return value != 0;
}

// A tag: letters in subtags of two to eight, joined by hyphens ("de", "de-DE", "zh-Hant").
bool IsLanguageTag(const wchar_t* text)
{
    size_t run = 0;
    for (const wchar_t* c = text;; ++c) {
        if (*c == L'-' || *c == L'\0') {
            // Reached at each hyphen and at the end, so an empty subtag, as in "de-" or "de--DE",
            // is refused too.
            if (run < 2 || run > 8) {
                return false;
            }
            if (*c == L'\0') {
                return true;
            }
            run = 0;
        } else if (IsLetter(*c) || (run > 0 && *c >= L'0' && *c <= L'9')) {
            // A digit counts only after the first character of a subtag, so a tag never begins
            // with one and cannot be mistaken for a decimal number.
            ++run;
        } else {
            return false;
        }
    }
}

// The region or script subtag says which Chinese: the Traditional ones are Taiwan's, Hong
// Kong's, Macao's and "Hant".
LANGID ChineseOfTag(const wchar_t* tag)
{
    // The caller has found the primary subtag to be "zh", so two characters can be skipped. A
    // plain "zh" leaves an empty rest and becomes Simplified.
    const wchar_t* rest = tag + 2;
    if (*rest == L'-') {
        ++rest;
    }
    if (TextEqualsIgnoreCase(rest, L"Hant") || TextEqualsIgnoreCase(rest, L"TW") ||
        TextEqualsIgnoreCase(rest, L"HK") || TextEqualsIgnoreCase(rest, L"MO")) {
        return MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_TRADITIONAL);
    }
    return MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED);
}

bool SamePrimaryTag(const wchar_t* left, const wchar_t* right)
{
    // Only the part before the first hyphen is compared, so "nb-NO" and "no" count as the same
    // language.
    wchar_t a[kLanguageTagCapacity];
    wchar_t b[kLanguageTagCapacity];
    PrimaryLanguageTag(left, a);
    PrimaryLanguageTag(right, b);
    // Norwegian is one language of three tags: "no", "nb" (Bokmål) and "nn" (Nynorsk).
    auto norwegian = [](const wchar_t* p) {
        return TextEqualsIgnoreCase(p, L"no") || TextEqualsIgnoreCase(p, L"nb") ||
               TextEqualsIgnoreCase(p, L"nn");
    };
    return TextEqualsIgnoreCase(a, b) || (norwegian(a) && norwegian(b));
}

LanguageChoice Chosen(LanguageChoice choice, const LanguageList& languages, int index,
                      LanguageMatch match)
{
    // Both searches report a miss as -1. English needs no lookup, as it is always at index 0 of
    // ModuleLanguages.
    if (index < 0) {
        choice.spoken = kEnglishLanguage;
        choice.match = LanguageMatch::NoTexts;
        return choice;
    }
    choice.spoken = languages.IdAt(index);
    choice.match = match;
    return choice;
}

LanguageChoice ChooseByTag(LanguageChoice choice, const LanguageList& languages)
{
    // This copy is whole, because ChooseLanguage refuses a longer setting before it calls here.
    const wchar_t* tag = choice.setting;
    for (int i = 0; i < languages.Count(); ++i) {
        if (TextEqualsIgnoreCase(languages.TagAt(i), tag)) {
            return Chosen(choice, languages, i, LanguageMatch::Exact);
        }
    }
    wchar_t primary[kLanguageTagCapacity];
    PrimaryLanguageTag(tag, primary);
    // Chinese is matched by script through its ids, since the primary tag "zh" alone would mix
    // Traditional and Simplified. "zh-HK" without an exact entry takes the first Traditional
    // language listed.
    if (TextEqualsIgnoreCase(primary, L"zh")) {
        const LANGID chinese = ChineseOfTag(tag);
        int found = -1;
        for (int i = 0; i < languages.Count() && found < 0; ++i) {
            const LANGID candidate = languages.IdAt(i);
            if (PRIMARYLANGID(candidate) == LANG_CHINESE && SameScript(candidate, chinese)) {
                found = i;
            }
        }
        return Chosen(choice, languages, found, LanguageMatch::Primary);
    }
    int found = -1;
    for (int i = 0; i < languages.Count(); ++i) {
        // The same preference as in FindPrimary: the first match, unless a default region's
        // follows.
        if (SamePrimaryTag(languages.TagAt(i), tag) &&
            (found < 0 || SUBLANGID(languages.IdAt(i)) == SUBLANG_DEFAULT)) {
            found = i;
        }
    }
    return Chosen(choice, languages, found, LanguageMatch::Primary);
}

LanguageChoice ChooseById(LanguageChoice choice, const LanguageList& languages, LANGID id)
{
    // Kept even when English is spoken in the end, so the choice still shows which id was wanted.
    choice.asked = id;
    const int exact = FindExact(languages, id);
    if (exact >= 0) {
        return Chosen(choice, languages, exact, LanguageMatch::Exact);
    }
    return Chosen(choice, languages, FindPrimary(languages, id), LanguageMatch::Primary);
}

}  // namespace

ModuleLanguages::ModuleLanguages(HINSTANCE module)
{
    packed_.Open(module);
}

int ModuleLanguages::Count() const
{
    // One more than the packed languages, for the built-in English. IdAt and TagAt therefore
    // subtract 1 from the index.
    return packed_.Count() + 1;
}

LANGID ModuleLanguages::IdAt(int index) const
{
    if (index == 0) {
        return kEnglishLanguage;
    }
    return packed_.At(index - 1, &current_) ? current_.id : 0;
}

const wchar_t* ModuleLanguages::TagAt(int index) const
{
    if (index == 0) {
        return kEnglishTag;
    }
    // IdAt and TagAt both refill current_, so use the returned tag before calling either again.
    return packed_.At(index - 1, &current_) ? current_.tag : L"";
}

LanguageChoice ChooseLanguage(const LanguageList& languages, LANGID user, bool interfaceLanguage,
                              const wchar_t* setting)
{
    LanguageChoice choice = {};
    if (setting != nullptr && setting[0] != L'\0') {
        choice.source = LanguageSource::Setting;
        CopyText(choice.setting, kLanguageSettingCapacity, setting);
        LANGID id;
        // The number form is tried first. "1031" and "0x0407" both give 0x0407 and go on by id.
        if (ParseLanguageNumber(setting, &id)) {
            return ChooseById(choice, languages, id);
        }
        // A setting that is neither number nor tag, or is too long, gives English and not the
        // user's own language, and Malformed tells why.
        if (!IsLanguageTag(setting) || TextLength(setting) >= kLanguageSettingCapacity) {
            choice.spoken = kEnglishLanguage;
            choice.match = LanguageMatch::Malformed;
            return choice;
        }
        return ChooseByTag(choice, languages);
    }
    choice.source = interfaceLanguage ? LanguageSource::UserInterface : LanguageSource::UserDefault;
    return ChooseById(choice, languages, user);
}

const wchar_t* LanguageTag(const LanguageList& languages, LANGID id)
{
    // Exact ids only: a language that is merely related gives null, which the caller must expect.
    const int index = FindExact(languages, id);
    return index < 0 ? nullptr : languages.TagAt(index);
}

void PrimaryLanguageTag(const wchar_t* tag, wchar_t* primary)
{
    size_t i = 0;
    // The buffer must hold kLanguageTagCapacity characters. A longer subtag is cut to leave room
    // for the terminator.
    for (; tag[i] != L'\0' && tag[i] != L'-' && i + 1 < kLanguageTagCapacity; ++i) {
        primary[i] = tag[i];
    }
    primary[i] = L'\0';
}
