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

namespace {

constexpr wchar_t kWaitingKey[] = L"WaitingForRestart";

unsigned long long HashBytes(unsigned long long hash, const void* bytes, size_t count)
{
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < count; ++i) {
        hash = (hash ^ p[i]) * 0x100000001B3ull;
    }
    return hash;
}

constexpr unsigned long long kHashStart = 0xCBF29CE484222325ull;

// The settings file's bytes, hashed: a changed file starts afresh.
bool HashFile(const wchar_t* path, unsigned long long& hash)
{
    HandleHolder file(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid()) {
        return false;
    }
    hash = kHashStart;
    unsigned char block[4096];
    DWORD read = 0;
    while (ReadFile(file.Get(), block, sizeof(block), &read, nullptr) && read != 0) {
        hash = HashBytes(hash, block, read);
    }
    return true;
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

ChainState::ChainState() : root_(nullptr), content_(0), next_(0)
{
    keyPath_[0] = L'\0';
}

// The key is the setup's: its settings file and its folder, named by their hash. The file's
// content is hashed only where a state is kept or found: a run of a setup without a chain
// reads nothing more.
bool ChainState::NameChainKey()
{
    const wchar_t* settings = GetSetupIni().SettingsPath();
    const unsigned long long name = HashText(HashText(kHashStart, settings), SetupFolder());
    return FormatText(keyPath_, MAX_PATH, L"Software\\%s\\Chains\\%08lX%08lX", CaptionText(),
                      static_cast<unsigned long>(name >> 32), static_cast<unsigned long>(name));
}

ChainStart ChainState::ReadChainState(bool keep)
{
    if (!NameChainKey()) {
        return ChainStart::Fresh;
    }
    // An administrator's run trusts only HKLM: the user's own hive can be written by any of the
    // user's programs, elevated or not, and a planted state would skip packages.
    DWORD major = 0;
    const bool windows9x = IsWindows9x(&major);
    const HKEY roots[] = {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER};
    const int rootCount = IsAdministrator(windows9x, major) ? 1 : 2;
    for (int r = 0; r < rootCount; ++r) {
        const HKEY root = roots[r];
        RegistryKeyHolder key;
        if (RegOpenKeyExW(root, keyPath_, 0, KEY_READ, key.Address()) != ERROR_SUCCESS) {
            continue;
        }
        root_ = root;
        unsigned long long content = 0;
        DWORD size = sizeof(content);
        DWORD next = 0;
        DWORD nextSize = sizeof(next);
        DWORD recordsSize = sizeof(records_);
        if (RegQueryValueExW(key.Get(), L"Content", nullptr, nullptr,
                             reinterpret_cast<BYTE*>(&content), &size) != ERROR_SUCCESS ||
            !HashFile(GetSetupIni().SettingsPath(), content_) || content != content_ ||
            RegQueryValueExW(key.Get(), L"Next", nullptr, nullptr, reinterpret_cast<BYTE*>(&next),
                             &nextSize) != ERROR_SUCCESS ||
            next > kPackageListCapacity ||
            RegQueryValueExW(key.Get(), L"Packages", nullptr, nullptr, reinterpret_cast<BYTE*>(records_),
                             &recordsSize) != ERROR_SUCCESS ||
            recordsSize != next * sizeof(ChainRecord)) {
            if (!keep) {
                GetSetupLog().LogLine(L"[Info] The settings file changed since its chain was "
                                      L"suspended for a restart: the chain starts afresh\r\n");
                RemoveChainState();
            }
            return ChainStart::Fresh;
        }
        next_ = static_cast<int>(next);
        RegistryKeyHolder waiting;
        return RegOpenKeyExW(key.Get(), kWaitingKey, 0, KEY_READ, waiting.Address()) == ERROR_SUCCESS
                   ? ChainStart::NotRestarted
                   : ChainStart::Resumed;
    }
    return ChainStart::Fresh;
}

void ChainState::MarkCompletedPackages(PackageList& packages) const
{
    for (int i = 0; i < next_ && i < packages.Count(); ++i) {
        Package& package = *packages.At(i);
        const ChainRecord& record = records_[i];
        package.completedBeforeRestart = true;
        package.installedByThisRun = record.installedByThisRun != 0;
        package.installRan = record.installRan != 0;
        package.restartAsked = record.restartAsked != 0;
        package.installResult = record.installResult;
    }
}

bool ChainState::SaveChainState(const PackageList& packages)
{
    // The next package is the first that waits for the restart.
    next_ = 0;
    while (next_ < packages.Count() && next_ < kPackageListCapacity &&
           packages.At(next_)->outcome != PackageOutcome::WaitingForRestart) {
        const Package& package = *packages.At(next_);
        records_[next_] = {package.installResult, package.installedByThisRun, package.installRan,
                           package.restartAsked, 0};
        ++next_;
    }
    if (!HashFile(GetSetupIni().SettingsPath(), content_)) {
        return false;
    }
    RegistryKeyHolder key;
    root_ = HKEY_LOCAL_MACHINE;
    if (RegCreateKeyExW(root_, keyPath_, 0, nullptr, 0, KEY_WRITE, nullptr, key.Address(),
                        nullptr) != ERROR_SUCCESS) {
        root_ = HKEY_CURRENT_USER;
        if (RegCreateKeyExW(root_, keyPath_, 0, nullptr, 0, KEY_WRITE, nullptr, key.Address(),
                            nullptr) != ERROR_SUCCESS) {
            return false;
        }
    }
    const DWORD next = static_cast<DWORD>(next_);
    const wchar_t* settings = GetSetupIni().SettingsPath();
    RegistryKeyHolder waiting;
    return RegSetValueExW(key.Get(), L"Content", 0, REG_BINARY,
                          reinterpret_cast<const BYTE*>(&content_), sizeof(content_)) == ERROR_SUCCESS &&
           RegSetValueExW(key.Get(), L"Next", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&next),
                          sizeof(next)) == ERROR_SUCCESS &&
           RegSetValueExW(key.Get(), L"Packages", 0, REG_BINARY,
                          reinterpret_cast<const BYTE*>(records_), next * sizeof(ChainRecord)) ==
               ERROR_SUCCESS &&
           RegSetValueExW(key.Get(), L"Settings", 0, REG_SZ, reinterpret_cast<const BYTE*>(settings),
                          static_cast<DWORD>((TextLength(settings) + 1) * sizeof(wchar_t))) ==
               ERROR_SUCCESS &&
           RegCreateKeyExW(key.Get(), kWaitingKey, 0, nullptr, REG_OPTION_VOLATILE, KEY_WRITE,
                           nullptr, waiting.Address(), nullptr) == ERROR_SUCCESS;
}

void ChainState::RemoveChainState()
{
    if (root_ == nullptr || keyPath_[0] == L'\0') {
        return;
    }
    wchar_t waiting[MAX_PATH];
    if (FormatText(waiting, MAX_PATH, L"%s\\%s", keyPath_, kWaitingKey)) {
        RegDeleteKeyW(root_, waiting);
    }
    RegDeleteKeyW(root_, keyPath_);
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
