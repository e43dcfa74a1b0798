/*
 * Holds one failure cause, replaced whole by each new note.
 */
#include "CatalogueFault.h"

#include "../base/Text.h"

CatalogueFault::CatalogueFault() : kind(CatalogueFaultKind::None), key(nullptr)
{
    section[0] = L'\0';
}

void CatalogueFault::Note(CatalogueFaultKind why, const wchar_t* sectionName,
                          const wchar_t* missingKey)
{
    kind = why;
    CopyText(section, kSettingValueCapacity, sectionName != nullptr ? sectionName : L"");
    // Only the pointer is kept, so the name must outlive this object.
    key = missingKey;
}
