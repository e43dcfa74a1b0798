#include "SettingsReview.h"

#include "config/CommandLine.h"
#include "base/FolderLevels.h"
#include "base/SetupTexts.h"
#include "checks/ComponentProbe.h"
#include "checks/FileVersion.h"
#include "checks/InstalledDetection.h"
#include "config/Package.h"
#include "config/PackageList.h"
#include "config/SettingsKeys.h"
#include "config/MsiSettings.h"
#include "config/SetupIni.h"
#include "config/ExitCodeList.h"
#include "engine/CommandResult.h"
#include "engine/CommandRunner.h"
#include "ProgramStart.h"
#include "SettingsFileText.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <vector>

namespace {

constexpr DWORD kRawCapacity = 32767;

bool SameText(const std::wstring& a, const std::wstring& b)
{
    return lstrcmpiW(a.c_str(), b.c_str()) == 0;
}

// The value as the file holds it, whole, with the same profile function the readers use.
std::wstring RawValue(const wchar_t* section, const wchar_t* key)
{
    std::vector<wchar_t> buffer(kRawCapacity);
    GetPrivateProfileStringW(section, key, L"", buffer.data(), kRawCapacity,
                             GetSetupIni().SettingsPath());
    return buffer.data();
}

// A list of zero-terminated strings ending in an empty one.
std::vector<std::wstring> SplitZeroList(const wchar_t* data, DWORD length)
{
    std::vector<std::wstring> items;
    for (DWORD i = 0; i < length && data[i] != L'\0';) {
        std::wstring item = data + i;
        i += static_cast<DWORD>(item.size()) + 1;
        items.push_back(item);
    }
    return items;
}

std::vector<std::wstring> SectionNames()
{
    std::vector<wchar_t> buffer(kRawCapacity);
    const DWORD length =
        GetPrivateProfileSectionNamesW(buffer.data(), kRawCapacity, GetSetupIni().SettingsPath());
    return SplitZeroList(buffer.data(), length);
}

std::vector<std::wstring> KeyNames(const std::wstring& section)
{
    std::vector<wchar_t> buffer(kRawCapacity);
    const DWORD length = GetPrivateProfileSectionW(section.c_str(), buffer.data(), kRawCapacity,
                                                   GetSetupIni().SettingsPath());
    std::vector<std::wstring> keys;
    for (const std::wstring& entry : SplitZeroList(buffer.data(), length)) {
        std::wstring key = entry.substr(0, entry.find(L'='));
        while (!key.empty() && key.back() == L' ') {
            key.pop_back();
        }
        if (!key.empty() && key[0] != L';') {
            keys.push_back(key);
        }
    }
    return keys;
}

size_t EditDistance(const std::wstring& a, const std::wstring& b)
{
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) {
        row[j] = j;
    }
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            const size_t cost = std::towupper(a[i - 1]) == std::towupper(b[j - 1]) ? 0 : 1;
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + cost});
            diagonal = above;
        }
    }
    return row[b.size()];
}

const SettingsKey* FindKey(const std::wstring& name, bool packageSection)
{
    const SettingsKey* keys = packageSection ? kPackageKeys : kSetupKeys;
    const size_t count = packageSection ? kPackageKeyCount : kSetupKeyCount;
    for (size_t i = 0; i < count; ++i) {
        if (SameText(name, keys[i].name)) {
            return &keys[i];
        }
    }
    return nullptr;
}

bool IsWordOf(const std::wstring& value, const wchar_t* words)
{
    std::wstring list = words;
    size_t start = 0;
    for (;;) {
        const size_t bar = list.find(L'|', start);
        if (SameText(value, list.substr(start, bar - start))) {
            return true;
        }
        if (bar == std::wstring::npos) {
            return false;
        }
        start = bar + 1;
    }
}

bool IsBracedGuid(const std::wstring& code)
{
    static const wchar_t shape[] = L"{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
    if (code.size() != 38) {
        return false;
    }
    for (size_t i = 0; i < 38; ++i) {
        if (shape[i] == L'X' ? !std::iswxdigit(code[i]) : code[i] != shape[i]) {
            return false;
        }
    }
    return true;
}

std::wstring Quoted(const std::wstring& text)
{
    return L"\"" + text + L"\"";
}

std::wstring CodeWords(const std::vector<unsigned long>& codes)
{
    std::wstring text;
    for (size_t i = 0; i < codes.size(); ++i) {
        text += (i == 0 ? L"" : L", ") + std::to_wstring(codes[i]);
    }
    return text;
}

// A list of exit codes is taken whole or not at all, by the reader Setup.exe uses.
void ReviewCodeList(const std::wstring& section, const wchar_t* key, const std::wstring& value,
                    FindingList& findings)
{
    static const wchar_t ignored[] = L"Setup.exe ignores the whole list, so for this package "
                                     L"only 0 counts as success and 3010 as a restart.";
    ExitCodeList list;
    const CodeListRead result = ReadExitCodeListSetting(section.c_str(), key, list);
    if (result == CodeListRead::TooMany) {
        findings.Error(section, key,
                       L"More than " + std::to_wstring(kExitCodeListCapacity) +
                           L" codes are listed; " + ignored);
        return;
    }
    if (result != CodeListRead::Unreadable) {
        return;
    }
    // The entry at fault among those Setup.exe reads, each read alone by the same reader.
    const std::wstring read = value.substr(0, kSettingValueCapacity - 1);
    size_t start = read.find_first_not_of(L" \t,;");
    while (start != std::wstring::npos) {
        const size_t end = read.find_first_of(L" \t,;", start);
        const std::wstring entry = read.substr(start, end - start);
        ExitCodeList one;
        if (ParseExitCodeList(entry.c_str(), one) != CodeListRead::Read) {
            findings.Error(section, key,
                           Quoted(entry) + L" is not an exit code (0 to 4294967295, -1 to "
                           L"-2147483648, or 0x and a hexadecimal number up to FFFFFFFF); " +
                               ignored);
            return;
        }
        start = read.find_first_not_of(L" \t,;", end);
    }
    findings.Error(section, key,
                   L"The list fills the " + std::to_wstring(kSettingValueCapacity - 1) +
                       L" characters Setup.exe reads and may have been cut; " + ignored);
}

// The checks every key of a section gets: known, not cut, a value of its kind.
void ReviewKeys(const std::wstring& section, bool packageSection, FindingList& findings)
{
    for (const std::wstring& key : KeyNames(section)) {
        const SettingsKey* known = FindKey(key, packageSection);
        if (known == nullptr) {
            const std::wstring nearest = NearestKey(key, packageSection);
            findings.Warning(section, key,
                             nearest.empty()
                                 ? L"Setup.exe does not read this key; it has no effect."
                                 : L"Setup.exe does not read this key; did you mean " + nearest +
                                       L"?");
            continue;
        }
        const std::wstring value = RawValue(section.c_str(), known->name);
        if (value.empty()) {
            continue;
        }
        if (value.size() > known->kept) {
            // The raw read is cut as well: a value that fills it may be longer still.
            const std::wstring length = value.size() >= kRawCapacity - 1
                                            ? L"more than " + std::to_wstring(kRawCapacity - 2)
                                            : std::to_wstring(value.size());
            findings.Error(section, known->name,
                           L"The value has " + length +
                               L" characters; Setup.exe keeps only its first " +
                               std::to_wstring(known->kept) + L" (" +
                               Quoted(value.substr(0, std::min<size_t>(known->kept, 40)) +
                                      (known->kept > 40 ? L"..." : L"")) +
                               L"). Shorten it.");
        }
        switch (known->value) {
        case KeyValue::Flag:
            if (!SameText(value, L"YES") && !SameText(value, L"NO")) {
                const bool onByDefault = SameText(known->word, L"NO");
                findings.Warning(section, known->name,
                                 Quoted(value) + L" is neither YES nor NO; it counts as " +
                                     (onByDefault ? L"YES" : L"NO") + L". Write YES or NO.");
            }
            break;
        case KeyValue::Word:
            if (!IsWordOf(value, known->word)) {
                std::wstring words = known->word;
                std::replace(words.begin(), words.end(), L'|', L'/');
                findings.Warning(section, known->name,
                                 Quoted(value) + L" is not " + words +
                                     L"; Setup.exe takes it as if the key were not there.");
            }
            break;
        case KeyValue::ProductCode:
            if (!IsBracedGuid(value.substr(0, known->kept))) {
                findings.Warning(section, known->name,
                                 Quoted(value) +
                                     L" is not a product code in braces ({XXXXXXXX-XXXX-XXXX-"
                                     L"XXXX-XXXXXXXXXXXX}); Windows Installer will never know it.");
            }
            break;
        case KeyValue::CodeList:
            ReviewCodeList(section, known->name, value, findings);
            break;
        case KeyValue::Sha256: {
            unsigned char digest[kSha256DigestBytes];
            if (!ReadSha256Text(value.c_str(), digest)) {
                findings.Error(section, known->name,
                               Quoted(value) + L" is not a SHA-256 of 64 hexadecimal digits: "
                               L"Setup.exe never starts the file it pins. Write the line "
                               L"SetupCheck --pin prints.");
            }
            break;
        }
        default:
            break;
        }
    }
}

// The file a program path names, found as the start finds it: a folder or a file that is no
// program fails the package as surely as a missing one.
void ReviewProgram(const std::wstring& section, const wchar_t* key, const std::wstring& program,
                   bool windowsInstaller, FindingList& findings)
{
    const ProgramStart start = FindCommandStart(program.c_str(), windowsInstaller);
    if (start.outcome == StartOutcome::NotAProgram) {
        findings.Error(section, key,
                       Quoted(start.file) + L" is neither a Windows program nor a batch file "
                       L"(.bat, .cmd): Windows cannot start it and the package fails with 193. "
                       L"Name the installer program, or an .msi package.");
    } else if (start.namesFolder) {
        findings.Error(section, key,
                       Quoted(program) + L" names the folder " + Quoted(start.file) +
                           L", which cannot be started: the package fails. Name the program "
                           L"inside it.");
    } else if (start.outcome == StartOutcome::NotFound) {
        wchar_t expanded[kResolvedPathCapacity];
        const bool changed = ExpandProgramPath(program.c_str(), expanded) && program != expanded;
        findings.Error(section, key,
                       Quoted(program) + (changed ? L" (" + Quoted(expanded) + L" here)" : L"") +
                           L" is found neither in the current directory nor in the setup folder " +
                           Quoted(SetupFolder()) + L". Put it beside Setup.exe or correct the name.");
    }
}

// A code the package lists as a success that asks for a restart all the same.
void ReviewCodeLists(const std::wstring& section, FindingList& findings)
{
    Package package;
    ReadExitCodeListSetting(section.c_str(), L"INSTALL_SUCCESS_CODES", package.successCodes);
    ReadExitCodeListSetting(section.c_str(), L"INSTALL_RESTART_CODES", package.restartCodes);
    package.exitCodeRead = true;
    std::vector<unsigned long> restarts;
    for (int i = 0; i < package.successCodes.count; ++i) {
        const unsigned long code = package.successCodes.codes[i];
        if (JudgeCommandResult(package, code) == CommandResult::RestartNeeded &&
            std::find(restarts.begin(), restarts.end(), code) == restarts.end()) {
            restarts.push_back(code);
        }
    }
    if (!restarts.empty()) {
        findings.Warning(section, L"INSTALL_SUCCESS_CODES",
                         L"Listed as success, but a code that INSTALL_RESTART_CODES lists, and "
                         L"3010, always asks for a restart: " + CodeWords(restarts) +
                             L" counts as a restart.");
    }
}

// The undo program is looked for only when the rollback runs it, after the install.
void NoteProgramWrittenLater(const std::wstring& section, const std::wstring& program,
                             const std::wstring& expanded, FindingList& findings)
{
    findings.Note(section, L"INSTALL_UNDO_CMD",
                  Quoted(program) + (expanded == program ? L"" : L" is " + Quoted(expanded) +
                                                                     L" here; it") +
                      L" is not there now. That is no mistake when this package's install "
                      L"writes it: Setup.exe looks for it only when the rollback runs it. "
                      L"Should it be missing then, the undo fails.");
}

void ReviewRequiredKeys(const std::wstring& section, FindingList& findings)
{
    for (const wchar_t* key : {L"PRODUCT_NAME", L"INSTALL_CMD"}) {
        if (RawValue(section.c_str(), key).empty()) {
            findings.Error(section, key,
                           L"Required and missing: Setup.exe cannot read its catalogue and ends "
                           L"with 1603 before installing anything.");
        }
    }
}

void ReviewPrograms(const std::wstring& section, FindingList& findings)
{
    const wchar_t* s = section.c_str();
    const bool windowsInstaller = IsWindowsInstallerCommand(RawValue(s, L"INSTALL_CMD").c_str());
    for (const wchar_t* key : {L"INSTALL_CMD", L"INSTALL_UNDO_CMD"}) {
        const std::wstring program = RawValue(s, key).substr(0, kCommandTextCapacity - 1);
        if (program.empty()) {
            continue;
        }
        const bool undo = SameText(key, L"INSTALL_UNDO_CMD");
        const std::wstring later = undo ? ProgramWrittenLater(program.c_str()) : std::wstring();
        if (!later.empty()) {
            NoteProgramWrittenLater(section, program, later, findings);
            continue;
        }
        ReviewProgram(section, key, program, windowsInstaller, findings);
    }
}

// An NSIS uninstaller copies itself to the temporary folder and returns at once unless it is
// told its own folder: the rollback would log a success while nothing is removed.
void ReviewNsisUninstaller(const std::wstring& section, FindingList& findings)
{
    const wchar_t* s = section.c_str();
    const std::wstring undo = RawValue(s, L"INSTALL_UNDO_CMD");
    const size_t slash = undo.find_last_of(L"\\/");
    const std::wstring undoName = undo.substr(slash == std::wstring::npos ? 0 : slash + 1);
    if (undoName.size() >= 6 && SameText(undoName.substr(0, 6), L"uninst") &&
        SameText(undoName.substr(undoName.size() - 4), L".exe") &&
        RawValue(s, L"INSTALL_UNDO_CMD_ARGS").find(L"_?=") == std::wstring::npos) {
        findings.Warning(section, L"INSTALL_UNDO_CMD_ARGS",
                         L"An NSIS uninstaller (" + undoName + L") without _?= copies itself "
                         L"away and returns at once, so the rollback logs success before "
                         L"anything is removed. End the arguments with _?=<its folder>.");
    }
}

// True when the package upgrades a component that a probe knows.
bool ReviewUpgrade(const std::wstring& section, FindingList& findings)
{
    const wchar_t* s = section.c_str();
    const std::wstring kind = RawValue(s, L"INSTALL_UPGRADE");
    const bool probed = ProbeForKind(kind.c_str()) != nullptr;
    if (!kind.empty() && !probed) {
        findings.Warning(section, L"INSTALL_UPGRADE",
                         Quoted(kind) + L" is none of MSI, .NET and MDAC: no version is tested "
                         L"and the package always runs.");
    }
    if (!probed) {
        return false;
    }
    const std::wstring minimal =
        RawValue(s, L"INSTALL_MINIMAL_VERSION").substr(0, kMinimalVersionCapacity - 1);
    DWORD high = 0;
    DWORD low = 0;
    if (minimal.empty()) {
        findings.Warning(section, L"INSTALL_MINIMAL_VERSION",
                         L"No minimal version: the package is skipped whenever the "
                         L"component is present. Give the version it installs.");
    } else if (!ParseVersion(minimal.c_str(), high, low)) {
        findings.Warning(section, L"INSTALL_MINIMAL_VERSION",
                         Quoted(minimal) + L" is not a version Setup.exe can read (a.b.c.d, "
                         L"each number up to 2147483647): the package is skipped whenever "
                         L"the component is present.");
    }
    return true;
}

// The INSTALL_DETECT_* keys: each rule must be one Setup.exe can look for.
void ReviewDetection(const std::wstring& section, FindingList& findings)
{
    const wchar_t* s = section.c_str();
    const std::wstring key = RawValue(s, L"INSTALL_DETECT_KEY");
    const std::wstring value = RawValue(s, L"INSTALL_DETECT_VALUE");
    const std::wstring file = RawValue(s, L"INSTALL_DETECT_FILE");
    const std::wstring version = RawValue(s, L"INSTALL_DETECT_VERSION");
    const wchar_t* never = L" The package is never found installed.";
    if (!key.empty() && !IsDetectionKeyReadable(key.c_str())) {
        findings.Error(section, L"INSTALL_DETECT_KEY",
                       Quoted(key) + L" is no key under HKLM\\ or HKCU\\ (HKEY_LOCAL_MACHINE\\, "
                       L"HKEY_CURRENT_USER\\)." + never);
    }
    if (!value.empty() && key.empty()) {
        findings.Error(section, L"INSTALL_DETECT_VALUE",
                       L"A value of no key: give INSTALL_DETECT_KEY." + std::wstring(never));
    }
    DWORD high = 0;
    DWORD low = 0;
    if (!version.empty() && !ParseVersion(version.substr(0, kDetectVersionCapacity - 1).c_str(), high, low)) {
        findings.Error(section, L"INSTALL_DETECT_VERSION",
                       Quoted(version) + L" is not a version Setup.exe can read (a.b.c.d)." + never);
    } else if (!version.empty() && value.empty() && file.empty()) {
        findings.Error(section, L"INSTALL_DETECT_VERSION",
                       L"A version of nothing: give INSTALL_DETECT_VALUE or INSTALL_DETECT_FILE "
                       L"to read it from." + std::wstring(never));
    }
    const bool given = !key.empty() || !file.empty();
    for (const wchar_t* qualifier : {L"INSTALL_DETECT_VIEW", L"INSTALL_DETECT_AFTER"}) {
        if (!given && !RawValue(s, qualifier).empty()) {
            findings.Warning(section, qualifier,
                             L"No INSTALL_DETECT_KEY or INSTALL_DETECT_FILE: it qualifies no rule "
                             L"and changes nothing.");
        }
    }
}

void ReviewPackage(const std::wstring& section, bool laterFailureAborts, FindingList& findings)
{
    const wchar_t* s = section.c_str();
    ReviewKeys(section, true, findings);
    ReviewRequiredKeys(section, findings);
    ReviewPrograms(section, findings);
    ReviewCodeLists(section, findings);
    ReviewNsisUninstaller(section, findings);
    const bool probed = ReviewUpgrade(section, findings);
    ReviewDetection(section, findings);
    if (!RawValue(s, L"REINSTALL_IF_EXISTS").empty() && RawValue(s, L"INSTALL_PRODUCT_CODE").empty() &&
        RawValue(s, L"INSTALL_DETECT_KEY").empty() && RawValue(s, L"INSTALL_DETECT_FILE").empty()) {
        findings.Warning(section, L"REINSTALL_IF_EXISTS",
                         L"Without INSTALL_PRODUCT_CODE Setup.exe never knows the product is "
                         L"installed, so it never reinstalls. Add the product code.");
    }
    // A system component that a package upgrades is not taken back by any rollback.
    if (laterFailureAborts && !probed && RawValue(s, L"INSTALL_UNDO_CMD").empty()) {
        findings.Warning(section, L"INSTALL_UNDO_CMD",
                         L"No undo command: when a later package fails, the rollback cannot "
                         L"remove this one and it stays installed.");
    }
}

// Windows' reader takes the first of a key given twice in a section and the first of two
// sections of one name, and says nothing of the others.
void ReviewRepeatedEntries(FindingList& findings)
{
    for (const RepeatedEntry& entry : FindRepeatedEntries(GetSetupIni().SettingsPath())) {
        if (entry.key.empty()) {
            findings.Warning(entry.section, L"",
                             L"The section begins again at line " + std::to_wstring(entry.line) +
                                 L"; Setup.exe reads only the one at line " +
                                 std::to_wstring(entry.firstLine) +
                                 L" and ignores every entry of the later one. Merge them.");
        } else {
            findings.Warning(entry.section, entry.key,
                             L"Given again at line " + std::to_wstring(entry.line) +
                                 L"; Setup.exe reads only line " +
                                 std::to_wstring(entry.firstLine) +
                                 L" and ignores the later one. Keep one.");
        }
    }
}

// Setup.exe gives msiexec commands only for a package whose install command is a .msi.
bool ListsWindowsInstallerPackage(const std::vector<std::wstring>& listed)
{
    return std::any_of(listed.begin(), listed.end(), [](const std::wstring& section) {
        return IsWindowsInstallerCommand(RawValue(section.c_str(), L"INSTALL_CMD").c_str());
    });
}

// The folder of the verbose logs and the wait for a busy Windows Installer. Both act on msiexec
// commands alone: without them, a value that could not be used changes nothing in the run.
void ReviewWindowsInstallerKeys(const std::vector<std::wstring>& listed, FindingList& findings)
{
    if (!ListsWindowsInstallerPackage(listed)) {
        for (const wchar_t* key : {L"SETUP_MSI_WAIT_SECONDS", L"SETUP_MSI_LOG_FOLDER"}) {
            if (!RawValue(L"SETUP", key).empty()) {
                findings.Note(L"SETUP", key,
                              L"No listed package is a Windows Installer package (.msi): Setup.exe "
                              L"gives no msiexec command for this key to act on.");
            }
        }
        return;
    }
    const std::wstring wait = RawValue(L"SETUP", L"SETUP_MSI_WAIT_SECONDS");
    if (!wait.empty() && ParseMsiWaitSeconds(wait.substr(0, kSettingValueCapacity - 1).c_str()) == 0) {
        findings.Error(L"SETUP", L"SETUP_MSI_WAIT_SECONDS",
                       Quoted(wait) + L" is not a number of seconds from 1 to " +
                           std::to_wstring(kMsiWaitSecondsLimit) +
                           L": Setup.exe does not wait, and a busy Windows Installer fails the "
                           L"package with 1618.");
    }
    if (RawValue(L"SETUP", L"SETUP_MSI_LOG_FOLDER").empty()) {
        return;
    }
    wchar_t folder[MAX_PATH];
    bool refused = false;
    if (!ReadMsiLogFolder(folder, MAX_PATH, &refused)) {
        findings.Error(L"SETUP", L"SETUP_MSI_LOG_FOLDER",
                       L"Expanded, the folder is too long for a path (259 characters at most) or "
                       L"cannot be expanded: msiexec runs without a verbose log.");
        return;
    }
    const DWORD obstacle = FolderLevelsObstacle(folder);
    if (obstacle == ERROR_FILE_EXISTS) {
        findings.Error(L"SETUP", L"SETUP_MSI_LOG_FOLDER",
                       Quoted(folder) + L" is a file, so the folder cannot be made: msiexec "
                       L"runs without a verbose log.");
    } else if (obstacle != ERROR_SUCCESS) {
        findings.Error(L"SETUP", L"SETUP_MSI_LOG_FOLDER",
                       Quoted(folder) + L" cannot be made here: a file stands in a level above "
                       L"it, or its drive is missing. msiexec runs without a verbose log.");
    } else if (std::wstring(folder).find(L'%') != std::wstring::npos) {
        findings.Warning(L"SETUP", L"SETUP_MSI_LOG_FOLDER",
                         L"Expanded here it is " + Quoted(folder) +
                             L": a %NAME% reference names no variable of this machine.");
    }
}

bool IsListed(const std::vector<std::wstring>& listed, const std::wstring& name)
{
    return std::any_of(listed.begin(), listed.end(),
                       [&](const std::wstring& l) { return SameText(l, name); });
}

void ReviewListLength(const std::vector<std::wstring>& listed, FindingList& findings)
{
    if (listed.empty()) {
        findings.Error(L"SETUP", L"SETUP_PRODUCT_NAMES",
                       L"No package is listed; Setup.exe cannot read its catalogue and ends "
                       L"with 1603.");
    }
    if (listed.size() > static_cast<size_t>(kPackageListCapacity)) {
        findings.Error(L"SETUP", L"SETUP_PRODUCT_NAMES",
                       std::to_wstring(listed.size()) + L" packages are listed; Setup.exe takes "
                       L"at most " + std::to_wstring(kPackageListCapacity) +
                       L" and with more ends with 1603.");
    }
}

// Each listed name once: how often it runs, whether its section exists, and the package.
void ReviewListedPackages(const std::vector<std::wstring>& listed,
                          const std::vector<std::wstring>& sections, FindingList& findings)
{
    for (size_t i = 0; i < listed.size(); ++i) {
        const std::wstring& name = listed[i];
        if (IsListed(std::vector<std::wstring>(listed.begin(), listed.begin() + i), name)) {
            continue;
        }
        const auto times = std::count_if(listed.begin(), listed.end(),
                                         [&](const std::wstring& l) { return SameText(l, name); });
        if (times > 1) {
            findings.Warning(L"SETUP", L"SETUP_PRODUCT_NAMES",
                             name + L" is listed " + std::to_wstring(times) +
                                 L" times; it runs each time.");
        }
        if (!IsListed(sections, name) || !GetSetupIni().HasSettingsSection(name.c_str())) {
            findings.Error(name, L"",
                           L"Listed in SETUP_PRODUCT_NAMES, but there is no section [" + name +
                               L"] with entries; Setup.exe ends with 1603 before installing "
                               L"anything.");
            continue;
        }
        // A later package that may abort the run leaves this one to the rollback.
        bool laterMayAbort = false;
        for (size_t j = i + 1; j < listed.size(); ++j) {
            laterMayAbort = laterMayAbort ||
                            !SameText(RawValue(listed[j].c_str(), L"INSTALL_IGNORE_FAILURE"), L"YES");
        }
        ReviewPackage(name, laterMayAbort, findings);
    }
}

void ReviewUnlistedSections(const std::vector<std::wstring>& listed,
                            const std::vector<std::wstring>& sections, FindingList& findings)
{
    for (const std::wstring& section : sections) {
        if (!SameText(section, L"SETUP") && !IsListed(listed, section)) {
            findings.Warning(section, L"",
                             L"No list names this section: Setup.exe never runs it. Add it to "
                             L"SETUP_PRODUCT_NAMES or remove it.");
        }
    }
}

// A path of the SETUP section read as the run reads it, by the run's own reader: too long once
// expanded, or naming a variable this machine does not have.
void ReviewExpandedPath(const wchar_t* key, bool (*readPath)(wchar_t*, size_t, bool*),
                        const wchar_t* refused, FindingList& findings)
{
    if (RawValue(L"SETUP", key).empty()) {
        return;
    }
    wchar_t expanded[MAX_PATH];
    bool set = false;
    if (!readPath(expanded, MAX_PATH, &set)) {
        findings.Error(L"SETUP", key,
                       std::wstring(L"Expanded, the path is too long (259 characters at most) or "
                                    L"cannot be expanded: ") + refused + L".");
    } else if (std::wstring(expanded).find(L'%') != std::wstring::npos) {
        findings.Warning(L"SETUP", key,
                         L"Expanded here it is " + Quoted(expanded) +
                             L": a %NAME% reference names no variable of this machine.");
    } else {
        wchar_t folder[MAX_PATH];
        if (FolderOfPath(expanded, folder) && FolderLevelsObstacle(folder) != ERROR_SUCCESS) {
            findings.Warning(L"SETUP", key,
                             L"The folder of " + Quoted(expanded) +
                                 L" cannot be made here (a file stands in its way, or its drive "
                                 L"is missing): " + refused + L".");
        }
    }
}

void ReviewOverrides(const std::vector<std::wstring>& listed, FindingList& findings)
{
    for (const ArgumentOverride* o = GetSetupCommandLine().Overrides(); o != nullptr; o = o->next) {
        if (!IsListed(listed, o->name)) {
            findings.Error(o->name, L"/C",
                           L"An override for a section that SETUP_PRODUCT_NAMES does not list: "
                           L"it changes nothing.");
            continue;
        }
        wchar_t arguments[kCommandTextCapacity];
        if (GetSetupCommandLine().FindArgumentOverride(o->name, arguments, kCommandTextCapacity) ==
            OverrideLookup::TooLong) {
            findings.Error(o->name, L"/C",
                           L"The override's arguments are over " +
                               std::to_wstring(kCommandTextCapacity - 1) +
                               L" characters; Setup.exe refuses the package and ends with 1603.");
        }
    }
}

}  // namespace

std::wstring NearestKey(const std::wstring& name, bool packageSection)
{
    const SettingsKey* keys = packageSection ? kPackageKeys : kSetupKeys;
    const size_t count = packageSection ? kPackageKeyCount : kSetupKeyCount;
    std::wstring best;
    size_t bestDistance = 4;
    for (size_t i = 0; i < count; ++i) {
        const size_t distance = EditDistance(name, keys[i].name);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = keys[i].name;
        }
    }
    return best;
}

bool ReviewSettingsFile(const std::wstring& path, FindingList& findings)
{
    SetupIni& ini = GetSetupIni();
    const bool opened = ini.OpenSettings(path.c_str());
    const std::wstring opens = ini.SettingsPath();
    HANDLE file = CreateFileW(opens.empty() ? path.c_str() : opens.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        findings.Error(L"", L"", L"The settings file " + Quoted(opens.empty() ? path : opens) +
                                     L" cannot be opened; Setup.exe would end with 1603.");
        return false;
    }
    CloseHandle(file);
    // The reader decides: a file it reads is fine whatever its bytes look like. Only one it
    // finds empty is explained by how it was written.
    if (!opened && LooksLikeUtf16WithoutMark(opens.empty() ? path : opens)) {
        findings.Error(L"", L"",
                       L"The file is UTF-16 without a byte-order mark, which Windows reads as "
                       L"empty. Save it as UTF-16 with a byte-order mark, or as ANSI.");
        return false;
    }
    if (!opened) {
        findings.Error(L"SETUP", L"",
                       L"There is no SETUP section with entries; Setup.exe ends with 1603 "
                       L"without a log.");
        return false;
    }
    return true;
}

void ReviewSettings(FindingList& findings)
{
    ReviewRepeatedEntries(findings);
    ReviewKeys(L"SETUP", false, findings);
    const std::vector<std::wstring> listed = ListedSections();
    ReviewListLength(listed, findings);
    const std::vector<std::wstring> sections = SectionNames();
    ReviewListedPackages(listed, sections, findings);
    ReviewUnlistedSections(listed, sections, findings);
    ReviewExpandedPath(L"SETUP_LOG", ReadLogPath, L"the log stays in the temporary folder",
                       findings);
    ReviewExpandedPath(L"SETUP_RESULT_FILE", ReadResultFilePath, L"Setup.exe writes no result file",
                       findings);
    ReviewWindowsInstallerKeys(listed, findings);
    ReviewOverrides(listed, findings);
}
