/*
 * Answers every text lookup from one process-wide state by falling through layers, the engineer's
 * replacements first, then the decoded language, then the string table, until one of them copies
 * whole. SpeakLanguage and ReplaceShownText fill that state, and the loading functions read it.
 * The log's path skips both the spoken replacement and the decoded language. Nothing here takes a
 * lock, so the filling must be over before another thread reads.
 */
#include "ShownTexts.h"

#include "SetupTexts.h"
#include "SystemHeap.h"
#include "SystemText.h"
#include "Text.h"

// An entry's position is also its index into ShownState::replacements, so both arrays take their
// size from this table. SlotOf searches it from the front, so the order of the numbers does not
// matter.
const ShownTextSlot kShownTexts[] = {
    {101, kCaptionCapacity}, {102, 256},  {103, 256},  {106, 256},  {112, 1024}, {115, 256},
    {121, 1024},             {122, 1024}, {123, 256},  {124, 1024}, {125, 1024}, {126, 1024},
    {127, 256},              {128, 1024}, {130, 1024}, {131, 1024}, {132, 1024}, {133, 256},
    {140, 1024},             {141, 1024}, {142, 1024}, {143, 1024}, {144, 1024}, {145, 1024},
    {146, 1024},             {147, 1024}, {148, 256},  {149, 256},
};
const size_t kShownTextCount = sizeof(kShownTexts) / sizeof(kShownTexts[0]);

namespace {

// Primary languages without a sublanguage: IsRightToLeftSpoken strips the sublanguage before
// comparing, so 0x0401 and 0x0801 both count as Arabic (0x01).
constexpr LANGID kArabic = LANG_ARABIC;
constexpr LANGID kHebrew = LANG_HEBREW;

struct Replacement {
    // Both are heap copies owned by the state, null while there is no replacement.
    wchar_t* all;
    wchar_t* spoken;
};

// All zero until the run's language step: English, nothing replaced (and so kept in the
// program's zero-filled memory, not in its file).
struct ShownState {
    LANGID other;  // 0 for English
    LanguageTextSet texts;
    Replacement replacements[sizeof(kShownTexts) / sizeof(kShownTexts[0])];
    // Set by the first replacement kept, of either scope; nothing in here clears it again.
    bool replaced;
    wchar_t caption[kCaptionCapacity];
    // False makes ShownCaption load the caption again; a change of language or of any replacement
    // clears it.
    bool captionLoaded;
};

ShownState g_state;

ShownState& State()
{
    return g_state;
}

int SlotOf(int id)
{
    for (size_t i = 0; i < kShownTextCount; ++i) {
        if (kShownTexts[i].id == id) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// A text that does not fit leaves the destination untouched and gives false, so the caller can go
// on to the next layer as if there were no replacement.
bool CopyReplacement(const wchar_t* replacement, wchar_t* destination, size_t capacity)
{
    return replacement != nullptr && CopyTextWhole(destination, capacity, replacement);
}

}  // namespace

size_t ShownTextCapacity(int id)
{
    const int slot = SlotOf(id);
    return slot < 0 ? 0 : kShownTexts[slot].capacity;
}

bool SpeakLanguage(HINSTANCE module, LANGID id)
{
    ShownState& state = State();
    // English is set before anything can fail, so every failing return below leaves the run in
    // English.
    state.other = 0;
    state.captionLoaded = false;
    if (id == kEnglishLanguage) {
        return true;
    }
    PackedLanguages languages;
    PackedLanguage language;
    if (!languages.Open(module) || !languages.At(languages.Find(id), &language) ||
        !state.texts.Decode(language)) {
        return false;
    }
    // Set only after the decoding succeeded, because LoadShownText reads state.texts whenever this
    // is not 0.
    state.other = id;
    return true;
}

LANGID SpokenLanguage()
{
    return State().other == 0 ? kEnglishLanguage : State().other;
}

bool IsEnglishSpoken()
{
    return State().other == 0;
}

bool IsRightToLeftSpoken()
{
    // For English the value is 0, whose primary language is 0 too and matches neither.
    const LANGID primary = PRIMARYLANGID(State().other);
    return primary == kArabic || primary == kHebrew;
}

bool ReplaceShownText(int id, TextScope scope, const wchar_t* text)
{
    const int slot = SlotOf(id);
    if (slot < 0) {
        return false;
    }
    const size_t length = TextLength(text);
    // The capacity counts the terminating zero: a field of 256 takes at most 255 characters.
    if (length >= kShownTexts[slot].capacity) {
        return false;
    }
    wchar_t* copy = HeapNewArray<wchar_t>(length + 1);
    if (copy == nullptr) {
        return false;
    }
    CopyText(copy, length + 1, text);
    ShownState& state = State();
    wchar_t*& kept = scope == TextScope::AllLanguages ? state.replacements[slot].all
                                                      : state.replacements[slot].spoken;
    // The new copy is complete before the old one is freed, so a failed allocation above leaves
    // the earlier replacement in force. The first time, kept is null, which HeapRelease accepts.
    HeapRelease(kept);
    kept = copy;
    state.replaced = true;
    state.captionLoaded = false;
    return true;
}

bool HasTextReplacements()
{
    return State().replaced;
}

void LoadShownText(HINSTANCE module, int id, wchar_t* destination, size_t capacity)
{
    ShownState& state = State();
    const int slot = SlotOf(id);
    // The capacity here is the caller's, which may be smaller than the slot's: a replacement too
    // long for it is passed over whole, never cut.
    if (slot >= 0 && (CopyReplacement(state.replacements[slot].spoken, destination, capacity) ||
                      CopyReplacement(state.replacements[slot].all, destination, capacity))) {
        return;
    }
    if (id != kCaptionTextId && state.other != 0 &&
        CopyLanguageText(state.texts, id, destination, capacity)) {
        return;
    }
    LoadResourceText(module, id, destination, capacity);
}

void LoadLoggedText(HINSTANCE module, int id, wchar_t* destination, size_t capacity)
{
    const int slot = SlotOf(id);
    if (slot >= 0 && CopyReplacement(State().replacements[slot].all, destination, capacity)) {
        return;
    }
    LoadResourceText(module, id, destination, capacity);
}

void LoadTextFor(TextReader reader, HINSTANCE module, int id, wchar_t* destination,
                 size_t capacity)
{
    if (reader == TextReader::Person) {
        LoadShownText(module, id, destination, capacity);
    } else {
        LoadLoggedText(module, id, destination, capacity);
    }
}

void FormatProductText(TextReader reader, HINSTANCE module, int id, wchar_t* message)
{
    // The unformatted text needs its own buffer, since message receives the formatted result. A
    // result too long for message is cut there and still terminated.
    wchar_t text[kRefusalMessageCapacity];
    LoadTextFor(reader, module, id, text, kRefusalMessageCapacity);
    FormatText(message, kRefusalMessageCapacity, text, ProductName());
}

// The pointer leads into the shared state: it stays valid for the whole run, but the text behind
// it is rewritten by the first call after a change.
const wchar_t* ShownCaption()
{
    ShownState& state = State();
    if (!state.captionLoaded) {
        LoadShownText(GetModuleHandleW(nullptr), kCaptionTextId, state.caption, kCaptionCapacity);
        state.captionLoaded = true;
    }
    return state.caption;
}
