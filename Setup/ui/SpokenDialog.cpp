/*
 * Chooses dialog templates and control texts by the language spoken.
 */
#include "SpokenDialog.h"

#include "../base/ShownTexts.h"

namespace {

constexpr size_t kControlTextCapacity = 1024;

}  // namespace

LPCWSTR SpokenDialogTemplate(int englishId)
{
    // Template 102 stays 102 in English and becomes 202 otherwise, so each dialog needs both
    // resources.
    return MAKEINTRESOURCEW(IsEnglishSpoken() ? englishId : englishId + kOtherLanguagesDialogOffset);
}

bool SetsTemplateTexts()
{
    return !IsEnglishSpoken() || HasTextReplacements();
}

void SetShownControlText(HINSTANCE module, HWND dialog, int control, int textId)
{
    wchar_t text[kControlTextCapacity];
    LoadShownText(module, textId, text, kControlTextCapacity);
    SetDlgItemTextW(dialog, control, text);
}
