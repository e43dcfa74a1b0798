// Whether a package is installed by the rules of its section (INSTALL_DETECT_*): a package of
// any kind, an NSIS or Inno Setup installer as much as a Windows Installer package, is skipped
// or reinstalled as one whose product code is installed.
#pragma once

#include "../config/DetectionRule.h"

class PackageList;
struct Package;

// Where a rule was met: not at all, the only registry view there is (or a file alone), or one
// of the two views of 64-bit Windows.
enum DetectedView { kNotDetected = 0, kDetectedOnly = 1, kDetected32 = 32, kDetected64 = 64 };

// Every rule given must hold: the key (with its value, at the version) in one view, the file
// (at the version). kNotDetected when any fails or no rule is given.
int DetectInstalled(const DetectionRule& rule);

// For every package with a rule: its detected view, and whether it counts as installed (both
// the product code and the rule must say so where both are given). Always true.
bool DetectInstalledPackages(PackageList& list);

// Reads the rule again after the package's install and says what was found in the log:
// true when the package is found.
bool IsFoundAfterInstall(Package& package);

// Whether a key path names a root the rules look in: HKLM\ or HKCU\ (or HKEY_LOCAL_MACHINE\,
// HKEY_CURRENT_USER\), followed by a key.
bool IsDetectionKeyReadable(const wchar_t* key);

// The views a file rule is looked for in on this machine, in this order, into views; their
// count. kDetectedOnly alone on 32-bit Windows, and for a rule without INSTALL_DETECT_VIEW:
// where a 32-bit program finds the file (%ProgramFiles% is Program Files (x86), System32 is
// redirected), as it always was. Otherwise kDetected64 (the 64-bit program folders, System32
// itself) before kDetected32 (the 32-bit ones), as the view asks.
int FileRuleViews(const DetectionRule& rule, int views[2]);

// The rule's file as it is looked for in that view, into path (MAX_PATH): its references
// expanded, and for kDetected64 %ProgramFiles% and %CommonProgramFiles% as the 64-bit folders
// (file-system redirection is off while it is looked at). False, with the empty text, when it
// does not fit.
bool ExpandDetectionFile(const DetectionRule& rule, int view, wchar_t* path);

// "64-bit registry view", "32-bit registry view", "registry", "64-bit folders",
// "32-bit folders" or "file" for the log.
const wchar_t* DetectedViewText(const DetectionRule& rule, int view);
