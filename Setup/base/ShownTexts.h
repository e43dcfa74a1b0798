// The texts a person sees: the language the run speaks, with the engineer's own texts over it.
// The log and the result file keep the program's English (or the engineer's text for every
// language): engineers, log parsers and support scripts read them.
//
// Filled once, before the first window, by the run's language step; read afterwards. Without
// it every text is the string table's, as it always was.
#pragma once

#include <windows.h>

#include <cstddef>

#include "LanguageTexts.h"

// The texts a person can see, each with the capacity of the field it is loaded into: a
// replacement is used only when it fits there.
struct ShownTextSlot {
    int id;
    size_t capacity;
};
extern const ShownTextSlot kShownTexts[];
extern const size_t kShownTextCount;
// The capacity of a shown text's field; 0 for a number that is no shown text.
size_t ShownTextCapacity(int id);

// Which of the engineer's texts: the one for every language, or the one for the language spoken.
enum class TextScope { AllLanguages, SpokenLanguage };

// Makes the run speak the language (its texts decoded from the module); false, and English,
// when it cannot be had.
bool SpeakLanguage(HINSTANCE module, LANGID id);
LANGID SpokenLanguage();
bool IsEnglishSpoken();
// Arabic and Hebrew: the windows are mirrored.
bool IsRightToLeftSpoken();
// Keeps a copy of the engineer's text for the number. False when the number is no shown
// text, the memory cannot be had or the text does not fit the field.
bool ReplaceShownText(int id, TextScope scope, const wchar_t* text);
bool HasTextReplacements();

// The text as a person sees it: the engineer's text for the language spoken, else the one
// for every language, else the language's own (text 101 has none: it is the product's name),
// else the string table's.
void LoadShownText(HINSTANCE module, int id, wchar_t* destination, size_t capacity);
// The text as the log and the result file keep it: the engineer's text for every language,
// else the string table's English.
void LoadLoggedText(HINSTANCE module, int id, wchar_t* destination, size_t capacity);
// Who reads a text: a person (the language spoken) or the log and the result file (English).
enum class TextReader { Person, Log };
void LoadTextFor(TextReader reader, HINSTANCE module, int id, wchar_t* destination,
                 size_t capacity);

// A text whose one insert is the product's name (SETUP_PRODUCT_NAME), formatted as its reader
// reads it, into kRefusalMessageCapacity characters: a refusal, a question.
void FormatProductText(TextReader reader, HINSTANCE module, int id, wchar_t* message);

// The caption of the windows and message boxes, text 101 as shown. The names made from the
// caption (the after-restart value, the chain's keys) keep the string table's text 101.
const wchar_t* ShownCaption();
