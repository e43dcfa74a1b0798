// How a package of any kind is known to be installed, as its section describes it: a registry
// key (with a value of it), a file, and a minimal version of either.
#pragma once

#include <cstddef>

constexpr size_t kDetectTextCapacity = 1024;
constexpr size_t kDetectValueNameCapacity = 256;
// The longest version a rule compares, 4294967295.4294967295.4294967295.4294967295, fits.
constexpr size_t kDetectVersionCapacity = 44;

// Which views of 64-bit Windows are looked in: the registry's two, and for a file the 64-bit
// program folders and System32 or their 32-bit counterparts. 32-bit Windows has one of each.
enum class DetectionView : unsigned char { Both, Only32, Only64 };

struct DetectionRule {
    DetectionRule();

    // A rule is given by INSTALL_DETECT_KEY or INSTALL_DETECT_FILE; the other keys only
    // qualify those two.
    bool IsGiven() const { return key[0] != L'\0' || file[0] != L'\0'; }

    wchar_t key[kDetectTextCapacity];          // "HKLM\..." or "HKCU\...", as written
    wchar_t value[kDetectValueNameCapacity];   // a value of the key that must exist
    wchar_t file[kDetectTextCapacity];         // environment references not yet expanded
    wchar_t version[kDetectVersionCapacity];   // minimal version of the value and the file
    DetectionView view;
    // INSTALL_DETECT_VIEW held 32, 64 or BOTH. Without it a key is looked for in both views
    // and a file where a 32-bit program finds it, as it always was.
    bool viewGiven;
    // INSTALL_DETECT_AFTER=YES: an install that succeeded must be found afterwards.
    bool after;
};

// The view a word names: "32", "64" or "BOTH" (any case); false for any other word, which
// leaves the view at Both.
bool ReadDetectionView(const wchar_t* word, DetectionView& view);
