#include "SuiteRecord.h"

#include "base/Holders.h"
#include "base/PathText.h"
#include "base/RegistryText.h"
#include "base/SystemHeap.h"
#include "base/Text.h"
#include "config/Package.h"
#include "engine/ProgramPath.h"

namespace {

constexpr wchar_t kPackagesKey[] = L"Packages";

bool SetText(HKEY key, const wchar_t* name, const wchar_t* text)
{
    if (text[0] == L'\0') {
        return true;
    }
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                          static_cast<DWORD>((TextLength(text) + 1) * sizeof(wchar_t))) ==
           ERROR_SUCCESS;
}

bool SetNumber(HKEY key, const wchar_t* name, DWORD number)
{
    return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                          sizeof(number)) == ERROR_SUCCESS;
}

bool SetBytes(HKEY key, const wchar_t* name, const void* bytes, DWORD size)
{
    return RegSetValueExW(key, name, 0, REG_BINARY, static_cast<const BYTE*>(bytes), size) ==
           ERROR_SUCCESS;
}

// A missing value is empty; one that does not fit its field whole makes the record unreadable.
bool QueryText(HKEY key, const wchar_t* name, wchar_t* text, size_t capacity)
{
    const LONG result = ReadRegistryText(key, name, text, capacity);
    return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
}

// A missing number is 0; one of another type or size makes the record unreadable (read as 0,
// a permanent package would be removed).
bool QueryNumber(HKEY key, const wchar_t* name, DWORD& number)
{
    number = 0;
    DWORD size = sizeof(number);
    DWORD type = 0;
    const LONG result =
        RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&number), &size);
    if (result == ERROR_FILE_NOT_FOUND) {
        return true;
    }
    if (result != ERROR_SUCCESS || type != REG_DWORD || size != sizeof(number)) {
        number = 0;
        return false;
    }
    return true;
}

// Codes are written as binary, whole codes only: anything else read as codes could count a
// failed removal as success.
bool QueryCodes(HKEY key, const wchar_t* name, ExitCodeList& list)
{
    list.count = 0;
    DWORD size = sizeof(list.codes);
    DWORD type = 0;
    const LONG result = RegQueryValueExW(key, name, nullptr, &type,
                                         reinterpret_cast<BYTE*>(list.codes), &size);
    if (result == ERROR_FILE_NOT_FOUND) {
        return true;
    }
    if (result != ERROR_SUCCESS || type != REG_BINARY || size % sizeof(list.codes[0]) != 0) {
        return false;
    }
    list.count = static_cast<int>(size / sizeof(list.codes[0]));
    return true;
}

void PackageKeyName(int index, wchar_t* name)
{
    FormatText(name, 8, L"%02d", index);
}

void DeletePackageKeys(HKEY entry)
{
    RegistryKeyHolder packages;
    if (RegOpenKeyExW(entry, kPackagesKey, 0, KEY_READ | KEY_WRITE, packages.Address()) !=
        ERROR_SUCCESS) {
        return;
    }
    wchar_t name[64];
    DWORD length = 64;
    // Always the first, since each is deleted as it is found.
    while (RegEnumKeyExW(packages.Get(), 0, name, &length, nullptr, nullptr, nullptr, nullptr) ==
           ERROR_SUCCESS) {
        if (RegDeleteKeyW(packages.Get(), name) != ERROR_SUCCESS) {
            break;
        }
        length = 64;
    }
    packages.Reset();
    RegDeleteKeyW(entry, kPackagesKey);
}

bool WritePackage(HKEY key, const Package& package, const wchar_t* keptName)
{
    const DetectionRule& rule = package.detect;
    bool written = SetText(key, L"Section", package.section) && SetText(key, L"Name", package.name) &&
                   SetText(key, L"InstallCommand", package.installCommand) &&
                   SetText(key, L"UndoCommand", package.undoCommand) &&
                   SetText(key, L"UndoArguments", package.undoArguments) &&
                   SetText(key, L"ProductCode", package.productCode) &&
                   SetText(key, L"KeptFile", keptName) &&
                   SetText(key, L"DetectKey", rule.key) && SetText(key, L"DetectValue", rule.value) &&
                   SetText(key, L"DetectFile", rule.file) &&
                   SetText(key, L"DetectVersion", rule.version) &&
                   SetNumber(key, L"DetectView", static_cast<DWORD>(rule.view)) &&
                   SetNumber(key, L"DetectViewGiven", rule.viewGiven ? 1 : 0) &&
                   SetNumber(key, L"Permanent", package.permanent ? 1 : 0) &&
                   SetNumber(key, L"IgnoreFailure", package.ignoreFailure ? 1 : 0) &&
                   SetText(key, L"CloseApps", package.closeApps.names) &&
                   SetText(key, L"CloseAppsIn", package.closeApps.folder);
    if (written && package.successCodes.count > 0) {
        written = SetBytes(key, L"SuccessCodes", package.successCodes.codes,
                           package.successCodes.count * sizeof(package.successCodes.codes[0]));
    }
    if (written && package.restartCodes.count > 0) {
        written = SetBytes(key, L"RestartCodes", package.restartCodes.codes,
                           package.restartCodes.count * sizeof(package.restartCodes.codes[0]));
    }
    // A pin that is no SHA-256 is kept as an empty one, which keeps its file from starting.
    if (written && package.undoPin.given) {
        written = SetBytes(key, L"UndoSha256", package.undoPin.pinned,
                           package.undoPin.wellFormed ? sizeof(package.undoPin.pinned) : 0);
    }
    return written;
}

bool ReadPackage(HKEY key, Package& package, wchar_t* keptName)
{
    DetectionRule& rule = package.detect;
    if (!QueryText(key, L"Section", package.section, kPackageNameCapacity) ||
        !QueryText(key, L"Name", package.name, kPackageNameCapacity) ||
        !QueryText(key, L"InstallCommand", package.installCommand, kCommandTextCapacity) ||
        !QueryText(key, L"UndoCommand", package.undoCommand, kCommandTextCapacity) ||
        !QueryText(key, L"UndoArguments", package.undoArguments, kCommandTextCapacity) ||
        !QueryText(key, L"ProductCode", package.productCode, kProductCodeCapacity) ||
        !QueryText(key, L"KeptFile", keptName, kKeptNameCapacity) ||
        !QueryText(key, L"DetectKey", rule.key, kDetectTextCapacity) ||
        !QueryText(key, L"DetectValue", rule.value, kDetectValueNameCapacity) ||
        !QueryText(key, L"DetectFile", rule.file, kDetectTextCapacity) ||
        !QueryText(key, L"DetectVersion", rule.version, kDetectVersionCapacity) ||
        !QueryCodes(key, L"SuccessCodes", package.successCodes) ||
        !QueryCodes(key, L"RestartCodes", package.restartCodes) ||
        !QueryText(key, L"CloseApps", package.closeApps.names, kCloseAppsCapacity) ||
        !QueryText(key, L"CloseAppsIn", package.closeApps.folder, kCloseAppsFolderCapacity) ||
        package.name[0] == L'\0') {
        return false;
    }
    DWORD view = 0;
    DWORD viewGiven = 0;
    DWORD permanent = 0;
    DWORD ignoreFailure = 0;
    if (!QueryNumber(key, L"DetectView", view) || !QueryNumber(key, L"DetectViewGiven", viewGiven) ||
        !QueryNumber(key, L"Permanent", permanent) ||
        !QueryNumber(key, L"IgnoreFailure", ignoreFailure)) {
        return false;
    }
    rule.view = view <= static_cast<DWORD>(DetectionView::Only64)
                    ? static_cast<DetectionView>(view)
                    : DetectionView::Both;
    rule.viewGiven = viewGiven != 0;
    package.permanent = permanent != 0;
    package.ignoreFailure = ignoreFailure != 0;
    package.hasUndo = package.undoCommand[0] != L'\0';
    // An undo program named relative to the setup folder is always recorded with its kept
    // file: without it, the name would be looked for in the current directory, which a
    // deployment tool sets to a folder of its own.
    if (package.hasUndo && !package.permanent && keptName[0] == L'\0') {
        wchar_t expanded[kResolvedPathCapacity];
        if (!ExpandProgramPath(package.undoCommand, expanded) || IsRelativePath(expanded)) {
            return false;
        }
    }
    // Any pin value there pins: one that is not a whole SHA-256 (too long, another type) keeps
    // the undo program from starting rather than letting it start unchecked.
    DWORD size = sizeof(package.undoPin.pinned);
    DWORD type = 0;
    const LONG pinRead =
        RegQueryValueExW(key, L"UndoSha256", nullptr, &type, package.undoPin.pinned, &size);
    if (pinRead != ERROR_FILE_NOT_FOUND) {
        package.undoPin.given = true;
        package.undoPin.wellFormed = pinRead == ERROR_SUCCESS && type == REG_BINARY &&
                                     size == sizeof(package.undoPin.pinned);
    }
    return true;
}

}  // namespace

bool IsOwnKeptName(const wchar_t* name)
{
    wchar_t program[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH);
    if (length != 0 && length < MAX_PATH) {
        KeepLastPathPart(program);
        if (TextEqualsIgnoreCase(name, program)) {
            return true;
        }
    }
    return TextEqualsIgnoreCase(name, kKeptSettingsName);
}

bool DeleteSuiteEntry(HKEY root, const wchar_t* keyPath)
{
    RegistryKeyHolder entry;
    if (RegOpenKeyExW(root, keyPath, 0, KEY_READ | KEY_WRITE, entry.Address()) != ERROR_SUCCESS) {
        return true;
    }
    DeletePackageKeys(entry.Get());
    entry.Reset();
    return RegDeleteKeyW(root, keyPath) == ERROR_SUCCESS;
}

SuiteRecord::SuiteRecord()
{
    for (int i = 0; i < kPackageListCapacity; ++i) {
        keptNames_[i][0] = L'\0';
        keptSources_[i][0] = L'\0';
    }
}

int SuiteRecord::Find(const wchar_t* section) const
{
    for (int i = 0; i < packages_.Count(); ++i) {
        if (TextEqualsIgnoreCase(packages_.At(i)->section, section)) {
            return i;
        }
    }
    return -1;
}

bool SuiteRecord::IsKeptBefore(int index) const
{
    for (int i = 0; i < index; ++i) {
        if (TextEqualsIgnoreCase(keptNames_[i], keptNames_[index])) {
            return true;
        }
    }
    return false;
}

bool SuiteRecord::IsRecorded(const wchar_t* section) const
{
    return Find(section) >= 0;
}

bool SuiteRecord::ReadRecord(HKEY entry, const wchar_t* keptFolder)
{
    RegistryKeyHolder packages;
    if (RegOpenKeyExW(entry, kPackagesKey, 0, KEY_READ, packages.Address()) != ERROR_SUCCESS) {
        return true;
    }
    for (int i = 0;; ++i) {
        wchar_t name[8];
        PackageKeyName(i, name);
        RegistryKeyHolder key;
        if (RegOpenKeyExW(packages.Get(), name, 0, KEY_READ, key.Address()) != ERROR_SUCCESS) {
            return true;
        }
        Package* package = HeapNew<Package>();
        const int index = packages_.Count();
        if (package == nullptr || index >= kPackageListCapacity ||
            !ReadPackage(key.Get(), *package, keptNames_[index])) {
            HeapDelete(package);
            packages_.DestroyPackageList();
            return false;
        }
        // A kept file is named only by the kept folder: without it (or cut) the name would
        // be looked for elsewhere, at the root of the current drive or in the current folder.
        if (keptNames_[index][0] != L'\0' &&
            (keptFolder[0] == L'\0' ||
             !FormatText(keptSources_[index], MAX_PATH, L"%s\\%s", keptFolder, keptNames_[index]))) {
            keptSources_[index][0] = L'\0';
            HeapDelete(package);
            packages_.DestroyPackageList();
            return false;
        }
        if (!packages_.Adopt(package)) {
            packages_.DestroyPackageList();
            return false;
        }
    }
}

bool SuiteRecord::NotePackage(const Package& package, const wchar_t* source)
{
    int index = Find(package.section);
    if (index < 0) {
        Package* copy = HeapNew<Package>();
        index = packages_.Count();
        if (copy == nullptr || !packages_.Adopt(copy)) {
            return false;
        }
    }
    Package& recorded = *packages_.At(index);
    recorded = package;
    keptNames_[index][0] = L'\0';
    keptSources_[index][0] = L'\0';
    if (source[0] == L'\0') {
        return true;
    }
    CopyText(keptSources_[index], MAX_PATH, source);
    // The file's own name, unless another kept file has it already (packages in folders of
    // their own may use the same name), or the kept copy's own Setup.exe or settings file
    // (a vendor's uninstaller is often a setup.exe): then the record's place goes before it.
    wchar_t name[MAX_PATH];
    CopyText(name, MAX_PATH, source);
    KeepLastPathPart(name);
    // The same file for two packages is kept once, under one name.
    bool taken = IsOwnKeptName(name);
    for (int i = 0; i < packages_.Count(); ++i) {
        if (i == index || !TextEqualsIgnoreCase(keptNames_[i], name)) {
            continue;
        }
        if (TextEqualsIgnoreCase(keptSources_[i], source)) {
            return CopyTextWhole(keptNames_[index], kKeptNameCapacity, name);
        }
        taken = true;
    }
    if (!taken) {
        return CopyTextWhole(keptNames_[index], kKeptNameCapacity, name);
    }
    // A name made so may be another file's own ("3-pkg.exe"): the next number then, since
    // two files under one name would run one package's undo with the other's program.
    for (int n = index + 1; n <= index + 1 + kPackageListCapacity; ++n) {
        if (!FormatText(keptNames_[index], kKeptNameCapacity, L"%d-%s", n, name)) {
            break;
        }
        if (!IsNameTakenBesides(index)) {
            return true;
        }
    }
    keptNames_[index][0] = L'\0';
    return false;
}

bool SuiteRecord::IsNameTakenBesides(int index) const
{
    if (IsOwnKeptName(keptNames_[index])) {
        return true;
    }
    for (int i = 0; i < packages_.Count(); ++i) {
        if (i != index && TextEqualsIgnoreCase(keptNames_[i], keptNames_[index])) {
            return true;
        }
    }
    return false;
}

bool SuiteRecord::WriteRecord(HKEY entry, const bool* leftOut) const
{
    DeletePackageKeys(entry);
    RegistryKeyHolder packages;
    if (RegCreateKeyExW(entry, kPackagesKey, 0, nullptr, 0, KEY_WRITE, nullptr,
                        packages.Address(), nullptr) != ERROR_SUCCESS) {
        return false;
    }
    int written = 0;
    for (int i = 0; i < packages_.Count(); ++i) {
        if (leftOut != nullptr && leftOut[i]) {
            continue;
        }
        wchar_t name[8];
        PackageKeyName(written++, name);
        RegistryKeyHolder key;
        if (RegCreateKeyExW(packages.Get(), name, 0, nullptr, 0, KEY_WRITE, nullptr,
                            key.Address(), nullptr) != ERROR_SUCCESS ||
            !WritePackage(key.Get(), *packages_.At(i), keptNames_[i])) {
            return false;
        }
    }
    return true;
}
