// Which language a run speaks: the one SETUP_LANGUAGE names, else the user's; the exact
// language when the program has its texts, else its primary language (Chinese keeps Simplified
// and Traditional apart by region), else English.
#pragma once

#include <windows.h>

#include <cstddef>

#include "../base/LanguageTexts.h"

enum class LanguageSource { UserInterface, UserDefault, Setting };
enum class LanguageMatch { Exact, Primary, NoTexts, Malformed };

constexpr size_t kLanguageSettingCapacity = 64;

struct LanguageChoice {
    LANGID spoken;
    // The LANGID asked for (the user's, or the setting's when it was one); 0 for a tag.
    LANGID asked;
    LanguageSource source;
    LanguageMatch match;
    wchar_t setting[kLanguageSettingCapacity];
};

// The languages a choice picks from: English and the program file's others.
class LanguageList {
public:
    virtual ~LanguageList() = default;
    virtual int Count() const = 0;
    virtual LANGID IdAt(int index) const = 0;
    // The tag of the language ("de-DE"); English is "en-US".
    virtual const wchar_t* TagAt(int index) const = 0;
};

// The program file's languages, English first.
class ModuleLanguages : public LanguageList {
public:
    explicit ModuleLanguages(HINSTANCE module);
    int Count() const override;
    LANGID IdAt(int index) const override;
    const wchar_t* TagAt(int index) const override;

private:
    PackedLanguages packed_;
    mutable PackedLanguage current_;
};

// A setting (SETUP_LANGUAGE) is a tag, "de-DE" or "de", or a LANGID, "0x0407" or "1031";
// an empty one leaves the user's language.
LanguageChoice ChooseLanguage(const LanguageList& languages, LANGID user, bool interfaceLanguage,
                              const wchar_t* setting);

// The tag of a LANGID of the list; "en-US" for English, null for one not in it.
const wchar_t* LanguageTag(const LanguageList& languages, LANGID id);
// The primary subtag of a tag ("de" of "de-DE"), into a field of kLanguageTagCapacity.
void PrimaryLanguageTag(const wchar_t* tag, wchar_t* primary);
