/*
 * Settles the language the setup speaks and puts texts from the settings file in place of its own.
 * SpeakRunLanguage lets ChooseLanguage decide from SETUP_LANGUAGE and the user's languages,
 * switches to the result, logs it and then reads the replacements. That order matters, because the
 * tag of the language finally chosen names the sections to read. ReadEngineerTexts does the
 * replacement step alone, for a tag it is given, and logs nothing.
 */
#include "RunLanguage.h"

#include "base/ShownTexts.h"
#include "base/SystemText.h"
#include "checks/UserLanguage.h"
#include "config/LanguageChoice.h"
#include "config/SetupIni.h"
#include "config/TextReplacement.h"
#include "log/SetupLog.h"
#include "ui/MirroredLayout.h"

namespace {

// ReadTextReplacement is given ShownTextCapacity(id) and not the size of this buffer, so no shown
// text may have a capacity above this.
constexpr size_t kTextCapacity = 1024;

// Knows only the two sources that come from the user; LogChoice deals with a choice made by the
// setting before it calls this.
const wchar_t* SourceName(const LanguageChoice& choice)
{
    return choice.source == LanguageSource::UserInterface ? L"the user's interface language"
                                                          : L"the user's default language";
}

void LogChoice(const LanguageChoice& choice, const wchar_t* tag, SetupLog& log)
{
    // Held as unsigned because %04x reads an unsigned int from the variable arguments; 0x0407 is
    // printed as 0x0407.
    const unsigned spoken = choice.spoken;
    if (choice.source == LanguageSource::Setting) {
        switch (choice.match) {
        case LanguageMatch::Exact:
            log.LogLine(L"[Info] The setup speaks %s (0x%04x): SETUP_LANGUAGE=%s\r\n", tag, spoken,
                        choice.setting);
            return;
        case LanguageMatch::Primary:
            log.LogLine(L"[Info] The setup speaks %s (0x%04x): the primary language of "
                        L"SETUP_LANGUAGE=%s\r\n", tag, spoken, choice.setting);
            return;
        case LanguageMatch::NoTexts:
            log.LogLine(L"[Info] The setup speaks %s (0x%04x): SETUP_LANGUAGE=%s names a language "
                        L"it has no texts for\r\n", tag, spoken, choice.setting);
            return;
        case LanguageMatch::Malformed:
            log.LogLine(L"[Info] The setup speaks %s (0x%04x): SETUP_LANGUAGE=%s is neither a "
                        L"language tag nor a language identifier\r\n", tag, spoken, choice.setting);
            return;
        }
    }
    const unsigned asked = choice.asked;
    switch (choice.match) {
    case LanguageMatch::Exact:
        log.LogLine(L"[Info] The setup speaks %s (0x%04x): %s\r\n", tag, spoken,
                    SourceName(choice));
        return;
    case LanguageMatch::Primary:
        log.LogLine(L"[Info] The setup speaks %s (0x%04x): the primary language of %s 0x%04x\r\n",
                    tag, spoken, SourceName(choice), asked);
        return;
    // NoTexts ends here, also when SpeakRunLanguage set it because the chosen language could not
    // be spoken.
    default:
        log.LogLine(L"[Info] The setup speaks %s (0x%04x): it has no texts for %s 0x%04x\r\n", tag,
                    spoken, SourceName(choice), asked);
        return;
    }
}

// Expects a read that is neither Absent nor Usable; whatever is not OtherInserts is reported as
// too long.
void LogRefusedReplacement(const wchar_t* section, int id, ReplacementRead read, SetupLog& log)
{
    if (read == ReplacementRead::OtherInserts) {
        log.LogLine(L"Refused: text %d of [%s] takes other inserts than the setup's own text; "
                    L"the setup's own is shown\r\n", id, section);
    } else {
        // The capacity counts the closing null, the message does not: a capacity of 256 is logged
        // as "over 255 characters".
        log.LogLine(L"Refused: text %d of [%s] is over %d characters; the setup's own is shown\r\n",
                    id, section, static_cast<int>(ShownTextCapacity(id) - 1));
    }
}

// The replacement of one text from one section; true when the section had one, used or not.
bool ReplaceFrom(const wchar_t* section, int id, const wchar_t* own, TextScope scope,
                 SetupLog* log)
{
    wchar_t text[kTextCapacity];
    const ReplacementRead read = ReadTextReplacement(section, id, own, ShownTextCapacity(id), text);
    if (read == ReplacementRead::Absent) {
        return false;
    }
    if (read != ReplacementRead::Usable) {
        // The log is null when ReadEngineerTexts asks; a refused text is then passed over
        // silently.
        if (log != nullptr) {
            LogRefusedReplacement(section, id, read, *log);
        }
    } else {
        ReplaceShownText(id, scope, text);
    }
    // True for a refused text as well, so that ReadReplacements does not go on to the primary
    // language's section for it.
    return true;
}

// [TEXTS] for every language; [TEXTS.<tag>] for the language spoken, else [TEXTS.<primary>].
struct ReplacementSections {
    LanguageTextsSections names;
    bool hasExact;
    bool hasPrimary;
    bool hasAll;

    explicit ReplacementSections(const wchar_t* tag)
    {
        // When the tag gives no section names, both flags become false and names is not read
        // afterwards.
        const bool named = LanguageTextsSectionsOf(tag, &names);
        hasExact = named && GetSetupIni().HasSettingsSection(names.exact);
        hasPrimary = named && GetSetupIni().HasSettingsSection(names.primary);
        hasAll = GetSetupIni().HasSettingsSection(kTextsSection);
    }

    bool Any() const { return hasExact || hasPrimary || hasAll; }
};

void ReadReplacements(HINSTANCE moduleInstance, const ReplacementSections& sections, SetupLog* log)
{
    // Without any section the loop does not start, and no text is loaded.
    for (size_t i = 0; i < kShownTextCount && sections.Any(); ++i) {
        const int id = kShownTexts[i].id;
        wchar_t own[kTextCapacity];
        // Loaded once and handed to each read, so a text from a language section is compared with
        // the setup's own and not with a [TEXTS] replacement made just before.
        LoadResourceText(moduleInstance, id, own, kTextCapacity);
        // An entry here does not keep the language sections from being read: the two are stored
        // under different scopes.
        if (sections.hasAll) {
            ReplaceFrom(kTextsSection, id, own, TextScope::AllLanguages, log);
        }
        // The choice is made for each text: with the tag de-AT, a text found in [TEXTS.de-AT]
        // settles that id, and [TEXTS.de] is asked only for the ids missing there.
        if (!(sections.hasExact &&
              ReplaceFrom(sections.names.exact, id, own, TextScope::SpokenLanguage, log)) &&
            sections.hasPrimary) {
            ReplaceFrom(sections.names.primary, id, own, TextScope::SpokenLanguage, log);
        }
    }
}

}  // namespace

void ReadEngineerTexts(HINSTANCE moduleInstance, const wchar_t* tag)
{
    ReadReplacements(moduleInstance, ReplacementSections(tag), nullptr);
}

void SpeakRunLanguage(HINSTANCE moduleInstance, SetupLog& log)
{
    wchar_t setting[kLanguageSettingCapacity];
    // When the read fails the setting is made empty, so that ChooseLanguage gets a defined string.
    if (!GetSetupIni().ReadSettingString(L"SETUP", L"SETUP_LANGUAGE", setting,
                                         kLanguageSettingCapacity)) {
        setting[0] = L'\0';
    }
    const UserLanguage user = AskUserLanguage();
    const ModuleLanguages languages(moduleInstance);
    LanguageChoice choice = ChooseLanguage(languages, user.id, user.interfaceLanguage, setting);
    // The choice is corrected before the tag is made, so that the log line and the section names
    // follow English too.
    if (!SpeakLanguage(moduleInstance, choice.spoken)) {
        choice.spoken = kEnglishLanguage;
        choice.match = LanguageMatch::NoTexts;
    }
    wchar_t tag[kLanguageTagCapacity];
    const wchar_t* found = LanguageTag(languages, choice.spoken);
    // A language without a tag is treated as en-US, in the log line as well as in the section
    // names.
    lstrcpynW(tag, found != nullptr ? found : L"en-US", kLanguageTagCapacity);
    const ReplacementSections sections(tag);
    // An English run without the setting or texts of its own logs as it always did.
    if (!IsEnglishSpoken() || choice.source == LanguageSource::Setting || sections.Any()) {
        LogChoice(choice, tag, log);
    }
    // Comes after LogChoice, so that refused texts are logged below the line that names the
    // language.
    ReadReplacements(moduleInstance, sections, &log);
    // Asks about the language now spoken, so it has to follow SpeakLanguage.
    if (IsRightToLeftSpoken()) {
        MirrorWindowsOfProcess();
    }
}
