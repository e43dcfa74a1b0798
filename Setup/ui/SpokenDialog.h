// The windows in the language a run speaks. English keeps the program's own templates as they
// are; the other languages take copies of them in the shell dialog font (their numbers 100
// higher) whose control texts all come from the language's texts.
#pragma once

#include <windows.h>

constexpr int kOtherLanguagesDialogOffset = 100;

// The template of the dialog for the language spoken.
LPCWSTR SpokenDialogTemplate(int englishId);

// Whether the texts a template holds itself must be set from the texts: in another language,
// or where the engineer replaced some.
bool SetsTemplateTexts();

// Sets a control's text to a shown text of the module.
void SetShownControlText(HINSTANCE module, HWND dialog, int control, int textId);
