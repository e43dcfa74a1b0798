/*
 * Starts a detection rule with nothing to detect and turns a view word into its enum value.
 */
#include "DetectionRule.h"

#include "../base/Text.h"

DetectionRule::DetectionRule() : view(DetectionView::Both), viewGiven(false), after(false)
{
    // An empty first character marks a text as not given, which IsGiven tests for key and file.
    key[0] = L'\0';
    value[0] = L'\0';
    file[0] = L'\0';
    version[0] = L'\0';
}

bool ReadDetectionView(const wchar_t* word, DetectionView& view)
{
    view = DetectionView::Both;
    if (TextEqualsIgnoreCase(word, L"32")) {
        view = DetectionView::Only32;
    } else if (TextEqualsIgnoreCase(word, L"64")) {
        view = DetectionView::Only64;
    } else if (!TextEqualsIgnoreCase(word, L"BOTH")) {
        return false;
    }
    return true;
}
