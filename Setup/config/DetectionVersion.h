// The versions a detection rule compares: what publishers write into an Uninstall key's
// DisplayVersion ("2.5.0.1234 (build 77 release)", a number), a file's version resource, and
// the minimal version of INSTALL_DETECT_VERSION. Four parts a.b.c.d, each a 32-bit number:
// the component probes' two words would carry a part of 65536 into the one before it.
#pragma once

#include <cstddef>

struct DetectionVersion {
    unsigned long part[4];  // a, b, c, d; parts the text does not give are 0
};

// Reads the version a text begins with, after blanks and tabs: one to four decimal numbers
// joined by points, each from 0 to 4294967295; whatever follows it is left unread. The count
// of characters read, blanks included; 0 when the text begins with no version (a letter, a
// sign, a point) or a number of it is beyond 32 bits (refused, never cut).
size_t ReadDetectionVersion(const wchar_t* text, DetectionVersion& version);

// INSTALL_DETECT_VERSION: the whole text must be the version. False otherwise (the rule is
// then never met).
bool ReadMinimalDetectionVersion(const wchar_t* text, DetectionVersion& version);

// A number read from the registry, as N.0.0.0.
DetectionVersion DetectionVersionOfNumber(unsigned long number);

// A file's version words (high = a << 16 | b, low = c << 16 | d).
DetectionVersion DetectionVersionOfWords(unsigned long high, unsigned long low);

// Compared part by part, from a.
bool IsDetectionVersionAtLeast(const DetectionVersion& found, const DetectionVersion& minimal);
