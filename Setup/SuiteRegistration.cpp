/*
 * Puts a suite into Programs and Features after its run and reads such an entry back. Registration
 * merges the packages of this run into the record read from the former entry, makes a new kept
 * copy (this program, the settings file, the packages' undo files), writes the entry with that
 * record, and only then removes the former copy. The entry's place in the registry follows from
 * the suite code and the per-machine choice, so later runs find it again to compare versions. The
 * entry also names a chain suspended for a restart, so that it can be removed with the suite.
 */
#include "SuiteRegistration.h"

#include "ChainState.h"
#include "KeptCopy.h"
#include "RestartOffer.h"
#include "RunResultFile.h"
#include "SuiteRecord.h"
#include "base/Holders.h"
#include "base/PathText.h"
#include "base/RegistryText.h"
#include "base/SetupTexts.h"
#include "base/Text.h"
#include "config/Package.h"
#include "config/PackageList.h"
#include "config/SetupIni.h"
#include "engine/ProgramPath.h"
#include "log/SetupLog.h"

namespace {

constexpr wchar_t kUninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr wchar_t kKeptFolderValue[] = L"KeptCopy";

// A missing value is a failure here, unlike in the record, where it counts as empty text.
bool QueryEntryText(HKEY key, const wchar_t* name, wchar_t* text, size_t capacity)
{
    return ReadRegistryText(key, name, text, capacity) == ERROR_SUCCESS;
}

// Writes empty text too, so a value left by an earlier registration is replaced. The size is in
// bytes with the ending zero: "1.0" takes (3 + 1) * 2 = 8.
bool SetEntryText(HKEY key, const wchar_t* name, const wchar_t* text)
{
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                          static_cast<DWORD>((TextLength(text) + 1) * sizeof(wchar_t))) ==
           ERROR_SUCCESS;
}

bool SetEntryNumber(HKEY key, const wchar_t* name, DWORD number)
{
    return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                          sizeof(number)) == ERROR_SUCCESS;
}

}  // namespace

// One named relative to the setup folder (or the current directory, as the runner finds it),
// or one inside the setup folder.
bool UndoFileToKeep(const Package& package, wchar_t* source)
{
    // Empty with a result of true means that the undo program lies outside the setup folder and is
    // started from where it is, so no copy is made.
    source[0] = L'\0';
    wchar_t expanded[kResolvedPathCapacity];
    if (!ExpandProgramPath(package.undoCommand, expanded)) {
        return false;
    }
    // Both forms are needed: the expanded text still shows whether the name was relative, the
    // resolved one says which file it means.
    wchar_t resolved[kResolvedPathCapacity];
    if (!ResolveProgramPath(package.undoCommand, resolved)) {
        return false;
    }
    wchar_t* path = resolved;
    const size_t length = TextLength(resolved);
    // Quotes around the whole path are taken off, since they would become part of the name in
    // GetFullPathNameW.
    if (length >= 2 && resolved[0] == L'"' && resolved[length - 1] == L'"') {
        resolved[length - 1] = L'\0';
        path = resolved + 1;
    }
    wchar_t full[MAX_PATH];
    const DWORD fullLength = GetFullPathNameW(path, MAX_PATH, full, nullptr);
    // A buffer that is too small makes the call return the size it needs, so a result of MAX_PATH
    // or more means that the path was not written whole.
    if (fullLength == 0 || fullLength >= MAX_PATH) {
        return false;
    }
    const wchar_t* folder = SetupFolder();
    const size_t folderLength = TextLength(folder);
    bool inside = TextLength(full) > folderLength + 1 && full[folderLength] == L'\\';
    for (size_t i = 0; inside && i < folderLength; ++i) {
        // Only a to z are raised to capitals (a is 97, A is 65, hence 32); other letters must
        // match exactly.
        const wchar_t a = full[i] >= L'a' && full[i] <= L'z' ? static_cast<wchar_t>(full[i] - 32) : full[i];
        const wchar_t b = folder[i] >= L'a' && folder[i] <= L'z' ? static_cast<wchar_t>(folder[i] - 32) : folder[i];
        inside = a == b;
    }
    if (IsRelativePath(expanded) || inside) {
        CopyText(source, MAX_PATH, full);
    }
    return true;
}

namespace {

// This run's packages go into the record: what it installed, and what it reinstalled of what
// the suite had installed before. A package found installed before (skipped, or reinstalled
// without being in the record) was on the machine before the suite and is never recorded.
bool NoteInstalledPackages(const PackageList& packages, SuiteRecord& record)
{
    SetupLog& log = GetSetupLog();
    for (int i = 0; i < packages.Count(); ++i) {
        const Package& package = *packages.At(i);
        // A package installed before a restart counts like one installed now, since the record is
        // written at the end of the chain's work and not for each session.
        const bool installed = package.outcome == PackageOutcome::Installed ||
                               package.outcome == PackageOutcome::InstalledBeforeRestart;
        const bool reinstalled =
            package.outcome == PackageOutcome::Reinstalled && record.IsRecorded(package.section);
        if (!installed && !reinstalled) {
            continue;
        }
        // Without an undo command there is nothing the uninstall could start, while a permanent
        // package is recorded without needing one. If the record already holds the skipped
        // package, its former data stays as it was.
        if (!package.hasUndo && !package.permanent) {
            log.LogLine(L"[Info] Not recorded for the uninstall: %s has no undo command\r\n",
                        package.name);
            continue;
        }
        wchar_t source[MAX_PATH];
        // For a permanent package the call is skipped and source stays unset, which is why empty
        // text is passed on below in its place.
        if (!package.permanent && !UndoFileToKeep(package, source)) {
            log.LogLine(L"The undo file of %s cannot be named whole: %s\r\n", package.name,
                        package.undoCommand);
            return false;
        }
        if (!record.NotePackage(package, package.permanent ? L"" : source)) {
            log.LogLine(L"The record of the suite cannot hold %s\r\n", package.name);
            return false;
        }
    }
    return true;
}

// The icon path and both commands are built before the first value is set, so a path that does not
// fit fails with the entry's values untouched. The chain stops at the first value that cannot be
// written. The kept folder is stored as well, since the next registration needs it to find the
// recorded undo files and to remove the former copy.
bool WriteEntry(HKEY key, const SuiteSettings& settings, const wchar_t* keptFolder,
                const wchar_t* programName)
{
    wchar_t icon[MAX_PATH];
    wchar_t uninstall[kUninstallCommandCapacity];
    wchar_t quiet[kUninstallCommandCapacity];
    wchar_t date[16];
    SYSTEMTIME now;
    GetLocalTime(&now);
    FormatText(date, 16, L"%04u%02u%02u", now.wYear, now.wMonth, now.wDay);
    return FormatText(icon, MAX_PATH, L"%s\\%s", keptFolder, programName) &&
           UninstallCommandOf(keptFolder, false, uninstall) &&
           UninstallCommandOf(keptFolder, true, quiet) &&
           SetEntryText(key, L"DisplayName", ProductName()) &&
           SetEntryText(key, L"DisplayVersion", settings.version) &&
           SetEntryText(key, L"Publisher", settings.publisher) &&
           SetEntryText(key, L"DisplayIcon", icon) &&
           SetEntryText(key, L"UninstallString", uninstall) &&
           SetEntryText(key, L"QuietUninstallString", quiet) &&
           SetEntryText(key, L"InstallDate", date) && SetEntryNumber(key, L"NoModify", 1) &&
           SetEntryNumber(key, L"NoRepair", 1) &&
           SetEntryText(key, kKeptFolderValue, keptFolder);
}

// These two values are what RemoveSuspendedChain later reads to find the chain's key and its
// RunOnce command.
constexpr wchar_t kChainKeyValue[] = L"SuspendedChain";
constexpr wchar_t kChainRunOnceValue[] = L"SuspendedChainRunOnce";

// Without a suspended chain both values are deleted, so that an entry does not go on naming a
// chain from an earlier run. Their results are not looked at, as the values are often not there.
bool WriteChainValues(HKEY key, const ChainState* chain)
{
    if (chain == nullptr) {
        RegDeleteValueW(key, kChainKeyValue);
        RegDeleteValueW(key, kChainRunOnceValue);
        return true;
    }
    return SetEntryText(key, kChainKeyValue, chain->KeyPath()) &&
           SetEntryText(key, kChainRunOnceValue, chain->RunOnceName());
}

// Gives the running program's full path and its last part, each in a buffer of MAX_PATH
// characters. A length equal to the buffer's means the path was cut, and counts as a failure.
bool ProgramFile(wchar_t* path, wchar_t* name)
{
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return false;
    }
    CopyText(name, MAX_PATH, path);
    KeepLastPathPart(name);
    return true;
}

}  // namespace

bool SuiteEntryPlaceOf(bool perMachine, const wchar_t* suiteCode, SuiteEntryPlace& place)
{
    // A 32-bit program's HKLM\Software is its 32-bit view on 64-bit Windows without asking
    // (KEY_WOW64_32KEY is unknown to Windows 2000), and HKCU's is shared.
    place.root = perMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    // The capacity is counted in characters, not bytes. A key path that does not fit gives false,
    // so no shortened key is opened.
    return FormatText(place.keyPath, sizeof(place.keyPath) / sizeof(place.keyPath[0]), L"%s\\%s",
                      kUninstallKey, suiteCode);
}

// The result says only whether the entry exists. Its version is judged apart in versionRead, so an
// entry with an unreadable version is still found and can be replaced.
bool ReadRegisteredSuite(const SuiteEntryPlace& place, RegisteredSuite& registered)
{
    registered = RegisteredSuite();
    RegistryKeyHolder key;
    if (RegOpenKeyExW(place.root, place.keyPath, 0, KEY_READ, key.Address()) != ERROR_SUCCESS) {
        return false;
    }
    registered.found = true;
    registered.versionRead =
        QueryEntryText(key.Get(), L"DisplayVersion", registered.versionText,
                       kSuiteVersionCapacity) &&
        ParseSuiteVersion(registered.versionText, registered.version);
    QueryEntryText(key.Get(), kKeptFolderValue, registered.keptFolder, MAX_PATH);
    return true;
}

bool IsNewerSuiteRegistered(bool perMachine, const SuiteSettings& settings, wchar_t* versionText)
{
    versionText[0] = L'\0';
    SuiteEntryPlace place;
    RegisteredSuite registered;
    if (!settings.registers || !settings.IsComplete() ||
        !SuiteEntryPlaceOf(perMachine, settings.code, place) ||
        !ReadRegisteredSuite(place, registered) || !registered.versionRead) {
        return false;
    }
    CopyText(versionText, kSuiteVersionCapacity, registered.versionText);
    return CompareSuiteVersions(registered.version, settings.parsedVersion) > 0;
}

void NoteSuiteInstall(RunResultFile& resultFile)
{
    SuiteSettings settings;
    ReadSuiteSettings(settings);
    if (settings.registers) {
        resultFile.NoteAction(false);
    }
}

// The name is that of the running program, under which RegisterSuite also keeps its copy, so the
// command fits the copy. For Setup.exe in C:\Kept the quiet form is "C:\Kept\Setup.exe" /Uninstall
// /Silent; the quotes hold a folder with spaces together.
bool UninstallCommandOf(const wchar_t* keptFolder, bool quiet, wchar_t* command)
{
    wchar_t path[MAX_PATH];
    wchar_t name[MAX_PATH];
    return ProgramFile(path, name) &&
           FormatText(command, kUninstallCommandCapacity,
                      quiet ? L"\"%s\\%s\" /Uninstall /Silent" : L"\"%s\\%s\" /Uninstall",
                      keptFolder, name);
}

// Must run while the entry still exists, since both names come from its values. An entry without
// the chain's key value has nothing suspended, and the call ends quietly.
void RemoveSuspendedChain(HKEY entry, HKEY root)
{
    wchar_t keyPath[MAX_PATH];
    wchar_t runOnce[kChainValueNameCapacity];
    wchar_t chains[MAX_PATH];
    if (!QueryEntryText(entry, kChainKeyValue, keyPath, MAX_PATH) ||
        !FormatText(chains, MAX_PATH, L"Software\\%s\\Chains\\", CaptionText())) {
        return;
    }
    // Only a key of this program's chains is ever removed, whatever the value says.
    const size_t length = TextLength(chains);
    wchar_t start[MAX_PATH];
    CopyText(start, length + 1, keyPath);
    if (TextLength(keyPath) <= length || !TextEqualsIgnoreCase(start, chains)) {
        return;
    }
    DeleteRegistryTree(root, keyPath);
    if (QueryEntryText(entry, kChainRunOnceValue, runOnce, kChainValueNameCapacity)) {
        RemoveRunOnceCommand(runOnce);
    }
    GetSetupLog().LogLine(L"[Info] The chain suspended for a restart is removed with the suite\r\n");
}

bool RegisterSuite(const SuiteSettings& settings, const PackageList& packages, bool perMachine,
                   bool windows9x, const ChainState* suspendedChain)
{
    SetupLog& log = GetSetupLog();
    SuiteEntryPlace place;
    wchar_t programPath[MAX_PATH];
    wchar_t programName[MAX_PATH];
    if (!settings.IsComplete() || !SuiteEntryPlaceOf(perMachine, settings.code, place) ||
        !ProgramFile(programPath, programName)) {
        log.LogLine(L"Registration failed: SETUP_SUITE_CODE and SETUP_SUITE_VERSION must be "
                    L"given as a code in braces and a version a.b.c.d\r\n");
        return false;
    }
    // The result is not needed: on a first install found stays false, and the steps for a former
    // entry are passed over.
    RegisteredSuite registered;
    ReadRegisteredSuite(place, registered);

    SuiteRecord record;
    RegistryKeyHolder entry;
    // The former record comes first, so that packages installed by earlier runs stay in it. If it
    // cannot be read the run stops here, because WriteRecord replaces the whole record and their
    // undo data would be lost.
    if (registered.found &&
        RegOpenKeyExW(place.root, place.keyPath, 0, KEY_READ, entry.Address()) == ERROR_SUCCESS &&
        !record.ReadRecord(entry.Get(), registered.keptFolder)) {
        log.LogLine(L"Registration failed: the record of the registered suite cannot be read\r\n");
        return false;
    }
    entry.Reset();
    if (!NoteInstalledPackages(packages, record)) {
        log.LogLine(L"Registration failed\r\n");
        return false;
    }

    // The new copy is made whole in a folder of its own before the entry names it; the
    // entry's former copy is removed only then.
    KeptCopy kept;
    bool keptAll = kept.MakeFolder(perMachine, windows9x, settings.code,
                                   registered.keptFolder[0] != L'\0' ? registered.keptFolder
                                                                     : nullptr) &&
                   kept.KeepFile(programPath, programName) &&
                   kept.KeepFile(GetSetupIni().SettingsPath(), kKeptSettingsName);
    // A package noted in this run is copied from the setup folder, one known only from the record
    // from the former kept copy, so that copy must still exist here. Two packages sharing undo.exe
    // have one kept name: the first copies it, the second is passed over.
    for (int i = 0; keptAll && i < record.Count(); ++i) {
        if (record.KeptName(i)[0] != L'\0' && !record.IsKeptBefore(i)) {
            keptAll = kept.KeepFile(record.KeptSource(i), record.KeptName(i));
        }
    }
    if (!keptAll) {
        kept.Discard();
        log.LogLine(L"Registration failed: the kept copy cannot be made\r\n");
        return false;
    }
    if (RegCreateKeyExW(place.root, place.keyPath, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr,
                        entry.Address(), nullptr) != ERROR_SUCCESS ||
        !WriteEntry(entry.Get(), settings, kept.Folder(), programName) ||
        !WriteChainValues(entry.Get(), suspendedChain) || !record.WriteRecord(entry.Get())) {
        log.LogLine(L"Registration failed: the entry cannot be written\r\n");
        entry.Reset();
        if (!registered.found) {
            DeleteSuiteEntry(place.root, place.keyPath);
        }
        kept.Discard();
        return false;
    }
    // The former copy goes last, when the entry already names the new one. The comparison keeps
    // the folder just filled from being removed, and a failed removal is only logged, since the
    // suite is registered by then.
    if (registered.keptFolder[0] != L'\0' &&
        !TextEqualsIgnoreCase(registered.keptFolder, kept.Folder()) &&
        !RemoveKeptFolder(registered.keptFolder)) {
        log.LogLine(L"[Info] The former kept copy could not be removed whole: %s\r\n",
                    registered.keptFolder);
    }
    log.LogLine(L"[Info] Registered: %s %s (%d packages recorded, kept in %s)\r\n", ProductName(),
                settings.version, record.Count(), kept.Folder());
    return true;
}
