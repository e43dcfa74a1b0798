#include "DetectionRule.h"

#include "../base/Text.h"

DetectionRule::DetectionRule() : view(RegistryView::Both), viewUnknown(false), after(false)
{
    key[0] = L'\0';
    value[0] = L'\0';
    file[0] = L'\0';
    version[0] = L'\0';
}

bool ReadRegistryView(const wchar_t* word, RegistryView& view)
{
    view = RegistryView::Both;
    if (TextEqualsIgnoreCase(word, L"32")) {
        view = RegistryView::Only32;
    } else if (TextEqualsIgnoreCase(word, L"64")) {
        view = RegistryView::Only64;
    } else if (!TextEqualsIgnoreCase(word, L"BOTH")) {
        return false;
    }
    return true;
}
