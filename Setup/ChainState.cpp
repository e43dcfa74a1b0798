#include "ChainState.h"

#include "base/Holders.h"
#include "base/SetupTexts.h"
#include "base/SystemLibrary.h"
#include "base/Text.h"
#include "checks/Administrator.h"
#include "checks/PlatformFacts.h"
#include "config/Package.h"
#include "config/PackageList.h"
#include "config/SetupIni.h"
#include "log/SetupLog.h"
#include "RestartOffer.h"

namespace {

constexpr wchar_t kWaitingKey[] = L"WaitingForRestart";
// A chain's end, marked in its own key before the key is removed: a key that cannot be removed
// is then never taken again. Where the run may not write the key (a state an administrator's
// run wrote under HKLM), the mark goes under HKCU, named after the key.
constexpr wchar_t kEndedValue[] = L"Ended";
constexpr int kDeepestLevel = 8;

unsigned long long HashBytes(unsigned long long hash, const void* bytes, size_t count)
{
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < count; ++i) {
        hash = (hash ^ p[i]) * 0x100000001B3ull;
    }
    return hash;
}

constexpr unsigned long long kHashStart = 0xCBF29CE484222325ull;

// The settings file's bytes, hashed: a changed file starts afresh. It is read with every
// sharing a reader may grant, so that a program that holds it open (an editor, a sync client)
// does not make it unreadable; a file that cannot be read whole gives its error.
bool HashFile(const wchar_t* path, unsigned long long& hash, DWORD& error)
{
    HandleHolder file(CreateFileW(path, GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid()) {
        error = GetLastError();
        return false;
    }
    hash = kHashStart;
    unsigned char block[4096];
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(file.Get(), block, sizeof(block), &read, nullptr)) {
            error = GetLastError();
            return false;
        }
        if (read == 0) {
            return true;
        }
        hash = HashBytes(hash, block, read);
    }
}

unsigned long long HashText(unsigned long long hash, const wchar_t* text)
{
    // Paths are the same in any letter case; beyond ASCII they are taken as written.
    for (; *text != L'\0'; ++text) {
        const wchar_t c = *text >= L'A' && *text <= L'Z' ? static_cast<wchar_t>(*text + 32) : *text;
        hash = HashBytes(hash, &c, sizeof(c));
    }
    return hash;
}

const wchar_t* RootName(HKEY root)
{
    return root == HKEY_LOCAL_MACHINE ? L"HKLM" : L"HKCU";
}

// A value of exactly that type and size; false for any other.
bool ReadExactValue(HKEY key, const wchar_t* name, DWORD type, void* data, DWORD size)
{
    DWORD foundType = REG_NONE;
    DWORD foundSize = size;
    return RegQueryValueExW(key, name, nullptr, &foundType, static_cast<BYTE*>(data), &foundSize) ==
               ERROR_SUCCESS &&
           foundType == type && foundSize == size;
}

bool CountListedPackage(void* context, const wchar_t*)
{
    ++*static_cast<int*>(context);
    return true;
}

// The packages SETUP_PRODUCT_NAMES lists, as many as the catalogue takes.
int ListedPackageCount()
{
    wchar_t names[kSettingValueCapacity];
    int count = 0;
    if (GetSetupIni().ReadSettingString(L"SETUP", L"SETUP_PRODUCT_NAMES", names,
                                        kSettingValueCapacity)) {
        SplitPackageNames(names, CountListedPackage, &count);
    }
    return count < kPackageListCapacity ? count : kPackageListCapacity;
}

LONG DeleteTreeBelow(HKEY parent, const wchar_t* path, int level);

// Empties the key of its subkeys, deepest first.
LONG DeleteSubkeys(HKEY parent, const wchar_t* path, int level)
{
    RegistryKeyHolder key;
    LONG result = RegOpenKeyExW(parent, path, 0, KEY_READ, key.Address());
    if (result != ERROR_SUCCESS) {
        return result;
    }
    for (;;) {
        wchar_t name[256];
        DWORD length = 256;
        result = RegEnumKeyExW(key.Get(), 0, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (result == ERROR_NO_MORE_ITEMS) {
            break;
        }
        if (result != ERROR_SUCCESS) {
            return result;
        }
        if (level + 1 >= kDeepestLevel) {
            return ERROR_CANTWRITE;
        }
        result = DeleteTreeBelow(key.Get(), name, level + 1);
        if (result != ERROR_SUCCESS) {
            return result;
        }
    }
    return ERROR_SUCCESS;
}

LONG DeleteTreeBelow(HKEY parent, const wchar_t* path, int level)
{
    const LONG result = DeleteSubkeys(parent, path, level);
    return result == ERROR_SUCCESS ? RegDeleteKeyW(parent, path) : result;
}

bool IsSystemAccount()
{
    using OpenTokenFunction = BOOL(WINAPI*)(HANDLE, DWORD, PHANDLE);
    using TokenInformationFunction = BOOL(WINAPI*)(HANDLE, TOKEN_INFORMATION_CLASS, LPVOID, DWORD, PDWORD);
    LibraryHolder advapi(LoadSystemLibrary(L"advapi32.dll"));
    const auto openToken = advapi.Find<OpenTokenFunction>("OpenProcessToken");
    const auto information = advapi.Find<TokenInformationFunction>("GetTokenInformation");
    HANDLE token = nullptr;
    if (openToken == nullptr || information == nullptr ||
        !openToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return false;
    }
    HandleHolder tokenHolder(token);
    unsigned char buffer[128];
    DWORD size = 0;
    if (!information(token, TokenUser, buffer, sizeof(buffer), &size)) {
        return false;
    }
    return IsSystemAccountSid(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid);
}

}  // namespace

bool IsSystemAccountSid(const void* sid)
{
    // S-1-5-18: revision 1, one sub-authority, the NT authority 5, and 18.
    static const unsigned char kSystem[] = {1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0};
    const unsigned char* bytes = static_cast<const unsigned char*>(sid);
    for (size_t i = 0; i < sizeof(kSystem); ++i) {
        if (bytes[i] != kSystem[i]) {
            return false;
        }
    }
    return true;
}

LONG DeleteRegistryTree(HKEY parent, const wchar_t* path)
{
    return DeleteTreeBelow(parent, path, 0);
}

ChainState::ChainState()
    : root_(nullptr), content_(0), id_(0), next_(0), readError_(ERROR_SUCCESS)
{
    keyPath_[0] = L'\0';
    keyName_[0] = L'\0';
    runOnceName_[0] = L'\0';
}

// The key is the setup's: its settings file and its folder, named by their hash. The file's
// content is hashed only where a state is kept or found: a run of a setup without a chain
// reads nothing more.
bool ChainState::NameChainKey()
{
    const wchar_t* settings = GetSetupIni().SettingsPath();
    const unsigned long long name = HashText(HashText(kHashStart, settings), SetupFolder());
    return FormatText(keyName_, sizeof(keyName_) / sizeof(keyName_[0]), L"%08lX%08lX",
                      static_cast<unsigned long>(name >> 32), static_cast<unsigned long>(name)) &&
           FormatText(keyPath_, MAX_PATH, L"Software\\%s\\Chains\\%s", CaptionText(), keyName_) &&
           FormatText(runOnceName_, kChainValueNameCapacity, L"%s %s", CaptionText(), keyName_);
}

// Every value as SaveChainState writes it: its type, its size, and a next package after at
// least one completed. Null when all are; else the first value that is not.
const wchar_t* ChainState::CheckStoredChain(HKEY key)
{
    DWORD next = 0;
    if (!ReadExactValue(key, L"Content", REG_BINARY, &content_, sizeof(content_))) {
        return L"Content";
    }
    if (!ReadExactValue(key, L"Id", REG_BINARY, &id_, sizeof(id_)) || id_ == 0) {
        return L"Id";
    }
    if (!ReadExactValue(key, L"Next", REG_DWORD, &next, sizeof(next)) || next < 1 ||
        next >= static_cast<DWORD>(kPackageListCapacity)) {
        return L"Next";
    }
    if (!ReadExactValue(key, L"Packages", REG_BINARY, records_, next * sizeof(ChainRecord))) {
        return L"Packages";
    }
    for (DWORD i = 0; i < next; ++i) {
        const ChainRecord& record = records_[i];
        if (record.installedByThisRun > 1 || record.installRan > 1 || record.restartAsked > 1 ||
            record.unused != 0) {
            return L"Packages";
        }
    }
    wchar_t settings[MAX_PATH + 1];
    DWORD type = REG_NONE;
    DWORD size = sizeof(settings) - sizeof(wchar_t);
    if (RegQueryValueExW(key, L"Settings", nullptr, &type, reinterpret_cast<BYTE*>(settings),
                         &size) != ERROR_SUCCESS ||
        type != REG_SZ || size < sizeof(wchar_t) || size % sizeof(wchar_t) != 0) {
        return L"Settings";
    }
    settings[size / sizeof(wchar_t)] = L'\0';
    if (!TextEqualsIgnoreCase(settings, GetSetupIni().SettingsPath())) {
        return L"Settings";
    }
    next_ = static_cast<int>(next);
    return nullptr;
}

// Marked ended in its own key, or, where the run could not write that, under HKCU.
bool ChainState::IsEnded(HKEY key) const
{
    unsigned long long ended = 0;
    if (ReadExactValue(key, kEndedValue, REG_BINARY, &ended, sizeof(ended)) && ended == id_) {
        return true;
    }
    wchar_t marks[MAX_PATH];
    RegistryKeyHolder marksKey;
    return FormatText(marks, MAX_PATH, L"Software\\%s\\Ended chains", CaptionText()) &&
           RegOpenKeyExW(HKEY_CURRENT_USER, marks, 0, KEY_READ, marksKey.Address()) == ERROR_SUCCESS &&
           ReadExactValue(marksKey.Get(), keyName_, REG_BINARY, &ended, sizeof(ended)) &&
           ended == id_;
}

bool ChainState::MarkEnded()
{
    {
        RegistryKeyHolder key;
        if (RegOpenKeyExW(root_, keyPath_, 0, KEY_SET_VALUE, key.Address()) == ERROR_SUCCESS &&
            RegSetValueExW(key.Get(), kEndedValue, 0, REG_BINARY, reinterpret_cast<const BYTE*>(&id_),
                           sizeof(id_)) == ERROR_SUCCESS) {
            return true;
        }
    }
    wchar_t marks[MAX_PATH];
    RegistryKeyHolder marksKey;
    return FormatText(marks, MAX_PATH, L"Software\\%s\\Ended chains", CaptionText()) &&
           RegCreateKeyExW(HKEY_CURRENT_USER, marks, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                           marksKey.Address(), nullptr) == ERROR_SUCCESS &&
           RegSetValueExW(marksKey.Get(), keyName_, 0, REG_BINARY,
                          reinterpret_cast<const BYTE*>(&id_), sizeof(id_)) == ERROR_SUCCESS;
}

void ChainState::RemoveKey(HKEY root, bool logged)
{
    const LONG removed = DeleteRegistryTree(root, keyPath_);
    if (logged && removed != ERROR_SUCCESS && removed != ERROR_FILE_NOT_FOUND) {
        SetupLog& log = GetSetupLog();
        log.LogLine(L"[Info] The state of this setup's chain cannot be removed from %s\\%s\r\n",
                    RootName(root), keyPath_);
        log.LogError(static_cast<DWORD>(removed));
    }
}

ChainStart ChainState::ReadChainState(bool keep)
{
    readError_ = ERROR_SUCCESS;
    if (!NameChainKey()) {
        return ChainStart::Fresh;
    }
    // An administrator's run trusts only HKLM: the user's own hive can be written by any of the
    // user's programs, elevated or not, and a planted state would skip packages. A run without
    // the rights looks under HKCU, where it keeps its own, when HKLM holds none of this setup's.
    DWORD major = 0;
    const bool windows9x = IsWindows9x(&major);
    const HKEY roots[] = {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER};
    const int rootCount = IsAdministrator(windows9x, major) ? 1 : 2;
    // The last state found that is not this chain's, told when none is taken.
    enum class Stale { None, Changed, Ended, Unwritten } stale = Stale::None;
    const wchar_t* unwritten = nullptr;
    for (int r = 0; r < rootCount; ++r) {
        const HKEY root = roots[r];
        RegistryKeyHolder key;
        if (RegOpenKeyExW(root, keyPath_, 0, KEY_READ, key.Address()) != ERROR_SUCCESS) {
            continue;
        }
        const wchar_t* wrongValue = CheckStoredChain(key.Get());
        Stale found = wrongValue != nullptr ? Stale::Unwritten
                      : IsEnded(key.Get())  ? Stale::Ended
                                            : Stale::None;
        if (found == Stale::None) {
            // Only bytes that were read and differ are a change; a file that cannot be read
            // now may well be unchanged, and its chain is left as it is.
            unsigned long long content = 0;
            if (!HashFile(GetSetupIni().SettingsPath(), content, readError_)) {
                next_ = 0;
                return ChainStart::SettingsUnreadable;
            }
            found = content == content_ ? Stale::None : Stale::Changed;
            // The list the file gives must have the package the chain goes on with.
            if (found == Stale::None && next_ >= ListedPackageCount()) {
                found = Stale::Unwritten;
                wrongValue = L"Next";
            }
        }
        if (found != Stale::None) {
            stale = found;
            unwritten = wrongValue;
            if (!keep) {
                RemoveKey(root, true);
            }
            continue;
        }
        root_ = root;
        RegistryKeyHolder waiting;
        return RegOpenKeyExW(key.Get(), kWaitingKey, 0, KEY_READ, waiting.Address()) == ERROR_SUCCESS
                   ? ChainStart::NotRestarted
                   : ChainStart::Resumed;
    }
    next_ = 0;
    if (!keep) {
        SetupLog& log = GetSetupLog();
        switch (stale) {
        case Stale::Changed:
            log.LogLine(L"[Info] The settings file changed since its chain was suspended for a "
                        L"restart: the chain starts afresh\r\n");
            break;
        case Stale::Ended:
            log.LogLine(L"[Info] The chain of this setup has ended; its state, marked so, is not "
                        L"taken again: the installation starts afresh\r\n");
            break;
        case Stale::Unwritten:
            log.LogLine(L"[Info] The state of this setup's chain is not as this program writes it "
                        L"(its value %s): the chain starts afresh\r\n", unwritten);
            break;
        case Stale::None:
            break;
        }
    }
    return ChainStart::Fresh;
}

void ChainState::MarkCompletedPackages(PackageList& packages, bool waiting) const
{
    for (int i = 0; i < packages.Count(); ++i) {
        Package& package = *packages.At(i);
        if (i >= next_) {
            if (waiting) {
                package.outcome = PackageOutcome::WaitingForRestart;
            }
            continue;
        }
        const ChainRecord& record = records_[i];
        package.completedBeforeRestart = true;
        package.installedByThisRun = record.installedByThisRun != 0;
        package.installRan = record.installRan != 0;
        package.restartAsked = record.restartAsked != 0;
        package.installResult = record.installResult;
        if (waiting) {
            package.outcome = PackageOutcome::InstalledBeforeRestart;
        }
    }
}

bool ChainState::SaveChainState(const PackageList& packages)
{
    SetupLog& log = GetSetupLog();
    const wchar_t* settings = GetSetupIni().SettingsPath();
    // A chain that went on and suspends again further on replaces its state.
    if (root_ != nullptr) {
        RemoveChainState();
    }
    if (!NameChainKey()) {
        log.LogLine(L"The state of the chain cannot be kept for the run after the restart: its "
                    L"registry key's name is over %d characters\r\n", MAX_PATH - 1);
        return false;
    }
    // The next package is the first that waits for the restart.
    next_ = 0;
    while (next_ < packages.Count() && next_ < kPackageListCapacity &&
           packages.At(next_)->outcome != PackageOutcome::WaitingForRestart) {
        const Package& package = *packages.At(next_);
        records_[next_] = {package.installResult, package.installedByThisRun, package.installRan,
                           package.restartAsked, 0};
        ++next_;
    }
    DWORD error = ERROR_SUCCESS;
    if (!HashFile(settings, content_, error)) {
        log.LogLine(L"The state of the chain cannot be kept for the run after the restart: the "
                    L"settings file cannot be read: %s\r\n", settings);
        log.LogError(error);
        return false;
    }
    FILETIME now = {};
    GetSystemTimeAsFileTime(&now);
    id_ = (static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    id_ = id_ != 0 ? id_ : 1;
    const DWORD next = static_cast<DWORD>(next_);
    const DWORD settingsSize = static_cast<DWORD>((TextLength(settings) + 1) * sizeof(wchar_t));
    const HKEY roots[] = {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER};
    LONG result = ERROR_SUCCESS;
    for (const HKEY root : roots) {
        RegistryKeyHolder key;
        DWORD made = 0;
        result = RegCreateKeyExW(root, keyPath_, 0, nullptr, 0, KEY_WRITE | KEY_READ, nullptr,
                                 key.Address(), &made);
        if (result != ERROR_SUCCESS) {
            continue;
        }
        RegDeleteValueW(key.Get(), kEndedValue);
        RegistryKeyHolder waiting;
        DWORD waitingMade = 0;
        const LONG cleared = DeleteRegistryTree(key.Get(), kWaitingKey);
        result = cleared != ERROR_SUCCESS && cleared != ERROR_FILE_NOT_FOUND ? cleared : ERROR_SUCCESS;
        if (result == ERROR_SUCCESS) {
            result = RegSetValueExW(key.Get(), L"Content", 0, REG_BINARY,
                                    reinterpret_cast<const BYTE*>(&content_), sizeof(content_));
        }
        if (result == ERROR_SUCCESS) {
            result = RegSetValueExW(key.Get(), L"Id", 0, REG_BINARY,
                                    reinterpret_cast<const BYTE*>(&id_), sizeof(id_));
        }
        if (result == ERROR_SUCCESS) {
            result = RegSetValueExW(key.Get(), L"Next", 0, REG_DWORD,
                                    reinterpret_cast<const BYTE*>(&next), sizeof(next));
        }
        if (result == ERROR_SUCCESS) {
            result = RegSetValueExW(key.Get(), L"Packages", 0, REG_BINARY,
                                    reinterpret_cast<const BYTE*>(records_), next * sizeof(ChainRecord));
        }
        if (result == ERROR_SUCCESS) {
            result = RegSetValueExW(key.Get(), L"Settings", 0, REG_SZ,
                                    reinterpret_cast<const BYTE*>(settings), settingsSize);
        }
        // Made new, so that only a restart removes it.
        if (result == ERROR_SUCCESS) {
            result = RegCreateKeyExW(key.Get(), kWaitingKey, 0, nullptr, REG_OPTION_VOLATILE,
                                     KEY_WRITE, nullptr, waiting.Address(), &waitingMade);
        }
        if (result == ERROR_SUCCESS && waitingMade != REG_CREATED_NEW_KEY) {
            result = ERROR_ALREADY_EXISTS;
        }
        if (result == ERROR_SUCCESS) {
            root_ = root;
            return true;
        }
        // Half a state is none: what this run made of it goes again.
        if (made == REG_CREATED_NEW_KEY) {
            DeleteRegistryTree(root, keyPath_);
        }
    }
    log.LogLine(L"The state of the chain cannot be kept for the run after the restart: the "
                L"registry takes it neither under HKLM nor under HKCU\\%s\r\n", keyPath_);
    log.LogError(static_cast<DWORD>(result));
    return false;
}

void ChainState::RemoveChainState()
{
    if (root_ == nullptr || keyPath_[0] == L'\0') {
        return;
    }
    // The mark first: a key that then cannot be removed is never taken for a chain again.
    const bool marked = MarkEnded();
    const LONG removed = DeleteRegistryTree(root_, keyPath_);
    if (removed != ERROR_SUCCESS && removed != ERROR_FILE_NOT_FOUND) {
        SetupLog& log = GetSetupLog();
        log.LogLine(marked ? L"[Info] The state of the ended chain cannot be removed from %s\\%s; "
                             L"it is marked ended, and no later run takes it\r\n"
                           : L"[Info] The state of the ended chain can neither be removed from "
                             L"%s\\%s nor marked ended: a later run may take it for its chain\r\n",
                    RootName(root_), keyPath_);
        log.LogError(static_cast<DWORD>(removed));
    }
    // The command that was to go on with it has nothing left to go on with.
    RemoveRunOnceCommand(runOnceName_);
    root_ = nullptr;
}

void ChainResumeCommand(wchar_t* command)
{
    command[0] = L'\0';
    SetupLog& log = GetSetupLog();
    if (IsSystemAccount()) {
        return;
    }
    wchar_t program[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return;
    }
    // The arguments as given, after the program's own name.
    const wchar_t* arguments = GetCommandLineW();
    const bool quoted = *arguments == L'"';
    arguments += quoted ? 1 : 0;
    while (*arguments != L'\0' && (quoted ? *arguments != L'"' : *arguments != L' ' && *arguments != L'\t')) {
        ++arguments;
    }
    if (quoted && *arguments == L'"') {
        ++arguments;
    }
    while (*arguments == L' ' || *arguments == L'\t') {
        ++arguments;
    }
    wchar_t line[2 * MAX_PATH + kSettingValueCapacity];
    FormatText(line, sizeof(line) / sizeof(line[0]), arguments[0] != L'\0' ? L"\"%s\" %s" : L"\"%s\"",
               program, arguments);
    if (TextLength(line) >= kChainCommandCapacity) {
        log.LogLine(L"[Info] The command that goes on with the chain is over %d characters, more "
                    L"than RunOnce runs: it is not registered; start it again after the "
                    L"restart: %s\r\n", static_cast<int>(kChainCommandCapacity - 1), line);
        return;
    }
    CopyText(command, kChainCommandCapacity, line);
}
