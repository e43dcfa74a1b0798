// What kept the catalogue from being read: the first of its names that failed it, and why.
// The load logs nothing (a settings file that names a section it lacks leaves a log of its
// header and footer only), so the result file names it for the scripts that deploy the setup.
#pragma once

#include "SetupIni.h"

enum class CatalogueFaultKind {
    None,
    MissingKey,       // SETUP_PRODUCT_NAMES, PRODUCT_NAME or INSTALL_CMD absent or empty
    MissingSection,   // no section of a listed name with entries
    OverrideTooLong,  // the /C arguments for a listed section do not fit their field
    TooManyPackages,  // a name past the thirtieth
    OutOfMemory,
};

struct CatalogueFault {
    CatalogueFault();
    // Notes the cause; the section is copied whole (a listed name fits a settings value).
    void Note(CatalogueFaultKind why, const wchar_t* sectionName, const wchar_t* missingKey);

    CatalogueFaultKind kind;
    wchar_t section[kSettingValueCapacity];
    // The key's name for MissingKey, else null.
    const wchar_t* key;
};
