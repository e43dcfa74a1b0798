// Every key the readers of the settings file know, with the kind of value each takes and how
// much of it they keep. The settings checker judges a settings file by this table.
#pragma once

#include <cstddef>

enum class KeyValue {
    Text,         // any text
    Flag,         // "YES" or "NO"
    Word,         // one word that switches something on; anything else leaves it off
    Number,       // an integer
    ProductCode,  // a product code in braces
    Version,      // a.b.c.d
    CodeList,     // exit codes, decimal or 0x hexadecimal, separated by blanks, commas or semicolons
    Sha256,       // 64 hexadecimal digits
    Language,     // a language tag ("de-DE", "de") or a LANGID ("0x0407", "1031")
};

struct SettingsKey {
    const wchar_t* name;
    KeyValue value;
    // Characters of the value that the reader keeps (its field's capacity less the zero).
    size_t kept;
    // For a Word: the words that count, separated by "|". For a Flag: the word that turns
    // the default around.
    const wchar_t* word;
};

// The keys of the SETUP section and of a package section.
extern const SettingsKey kSetupKeys[];
extern const size_t kSetupKeyCount;
extern const SettingsKey kPackageKeys[];
extern const size_t kPackageKeyCount;
