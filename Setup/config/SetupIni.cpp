#include "SetupIni.h"

#include "../base/Holders.h"
#include "../base/PathText.h"
#include "../base/ProcessInstance.h"
#include "../base/SystemText.h"
#include "../base/Text.h"
#include "CommandLine.h"

#include <windows.h>

namespace {

const wchar_t kSetupSection[] = L"SETUP";

// Whether the file's text holds a zero character: a zero byte of an ANSI or UTF-8 file, a zero
// unit of a UTF-16 one (its byte-order mark decides, as for the reader). A file that cannot be
// read counts as holding one.
bool FileHoldsZeroCharacter(const wchar_t* path)
{
    HandleHolder file(CreateFileW(path, GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid()) {
        return true;
    }
    unsigned char block[4096];
    bool first = true;
    bool wide = false;
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(file.Get(), block, sizeof block, &read, nullptr)) {
            return true;
        }
        if (read == 0) {
            return false;
        }
        DWORD start = 0;
        if (first) {
            first = false;
            wide = StartsWithUtf16Mark(block, read);
            start = wide ? 2 : 0;
        }
        // Blocks are read whole but for the last, so a UTF-16 unit never straddles two.
        for (DWORD i = start; i < read; i += wide ? 2 : 1) {
            if (block[i] == 0 && (!wide || (i + 1 < read && block[i + 1] == 0))) {
                return true;
            }
        }
    }
}

}  // namespace

bool StartsWithUtf16Mark(const unsigned char* bytes, size_t count)
{
    return count >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) ||
                          (bytes[0] == 0xFE && bytes[1] == 0xFF));
}

SetupIni::SetupIni() : holdsZeroCharacter_(true)
{
    settingsPath_[0] = L'\0';
}

bool SetupIni::OpenSettings(const wchar_t* path)
{
    if (!CopyTextWhole(settingsPath_, kSettingsPathCapacity, path)) {
        settingsPath_[0] = L'\0';
        return false;
    }
    if (!ReplacePathExtension(settingsPath_, L".ini")) {
        return false;
    }
    if (!PathExists(settingsPath_)) {
        return false;
    }
    holdsZeroCharacter_ = FileHoldsZeroCharacter(settingsPath_);
    return HasSettingsSection(kSetupSection);
}

bool SetupIni::HasSettingsSection(const wchar_t* section) const
{
    if (section == nullptr || section[0] == L'\0') {
        return false;
    }
    // Three characters are enough to tell an empty or missing section from one with entries.
    wchar_t probe[3];
    return GetPrivateProfileSectionW(section, probe, 3, settingsPath_) != 0;
}

unsigned long SetupIni::ReadSettingSection(const wchar_t* section, wchar_t* entries,
                                          size_t capacity) const
{
    return GetPrivateProfileSectionW(section, entries, static_cast<DWORD>(capacity),
                                     settingsPath_);
}

bool SetupIni::ReadSettingString(const wchar_t* section, const wchar_t* key, wchar_t* buffer,
                                 size_t capacity) const
{
    if (section == nullptr || section[0] == L'\0' || key == nullptr || key[0] == L'\0' ||
        capacity == 0) {
        return false;
    }
    const DWORD copied = GetPrivateProfileStringW(section, key, L"", buffer,
                                                  static_cast<DWORD>(capacity), settingsPath_);
    return copied != 0 && copied < capacity;
}

bool SetupIni::HasSettingKey(const wchar_t* section, const wchar_t* key) const
{
    if (section == nullptr || section[0] == L'\0' || key == nullptr || key[0] == L'\0') {
        return false;
    }
    // A default no value begins with: the reader gives it back only for a missing key.
    wchar_t first[2];
    GetPrivateProfileStringW(section, key, L"\x1", first, 2, settingsPath_);
    return first[0] != L'\x1';
}

unsigned int SetupIni::ReadSettingInt(const wchar_t* section, const wchar_t* key) const
{
    if (section == nullptr || section[0] == L'\0' || key == nullptr || key[0] == L'\0') {
        return 0;
    }
    return GetPrivateProfileIntW(section, key, 0, settingsPath_);
}

namespace {

// The settings file holds nothing to release.
void TearDownSetupIni(SetupIni&) {}

// Whether a SETUP key holds the given word, whole and without regard to case.
bool SetupValueIs(const wchar_t* key, const wchar_t* word)
{
    wchar_t value[kSettingValueCapacity];
    if (!GetSetupIni().ReadSettingString(kSetupSection, key, value, kSettingValueCapacity)) {
        return false;
    }
    return TextEqualsIgnoreCase(value, word);
}

}  // namespace

bool ExpandSettingWhole(const wchar_t* source, wchar_t* destination, size_t capacity)
{
    wchar_t expanded[kSettingValueCapacity];
    const DWORD needed = ExpandEnvironmentStringsW(source, expanded, kSettingValueCapacity);
    if (needed == 0 || needed > kSettingValueCapacity) {
        return false;
    }
    return CopyTextWhole(destination, capacity, expanded);
}

SetupIni& GetSetupIni()
{
    return ProcessInstance<SetupIni, TearDownSetupIni>();
}

int IsDeployMode()
{
    return SetupValueIs(L"SETUP_MODE", L"DEPLOY") ? 1 : 0;
}

int IsSilentMode()
{
    return SetupValueIs(L"SETUP_UI_MODE", L"SILENT") ? 1 : 0;
}

bool IsRegisterOn()
{
    return SetupValueIs(L"SETUP_REGISTER", L"YES");
}

bool IsStartupMessageOn()
{
    return SetupValueIs(L"SETUP_STARTUP_MESSAGE", L"YES");
}

bool IsAdminRequired()
{
    return !SetupValueIs(L"SETUP_REQUIRES_ADMIN_PRIV", L"NO");
}

bool IsRestartExitCodesOn()
{
    return SetupValueIs(L"SETUP_RESTART_EXIT_CODES", L"YES");
}

bool ReadResultFilePath(wchar_t* destination, size_t capacity, bool* configured)
{
    wchar_t value[kSettingValueCapacity];
    *configured = GetSetupIni().ReadSettingString(kSetupSection, L"SETUP_RESULT_FILE", value,
                                                  kSettingValueCapacity);
    return *configured && ExpandSettingWhole(value, destination, capacity);
}

// The removal's log lies beside the install's under a name of its own ("setup.log" gives
// "setup-uninstall.log"): a deployment tool that collects the install's log finds it as the
// install left it. A shared log (SETUP_MODE=DEPLOY) takes both runs, told apart by their
// first lines. False, with path untouched, when the name does not fit.
bool NameUninstallLog(wchar_t* path, size_t capacity)
{
    wchar_t named[MAX_PATH];
    const wchar_t* extension = FindPathExtension(path);
    const size_t stem = static_cast<size_t>(extension - path);
    if (stem >= MAX_PATH) {
        return false;
    }
    CopyText(named, stem + 1, path);
    return FormatText(named + stem, MAX_PATH - stem, L"-uninstall%s", extension) &&
           CopyTextWhole(path, capacity, named);
}

bool ReadSettingsLogPath(wchar_t* destination, size_t capacity, bool* configured)
{
    // Read with room to spare, so that a value too long for a path is refused, not cut.
    wchar_t value[kSettingValueCapacity];
    const bool set =
        GetSetupIni().ReadSettingString(kSetupSection, L"SETUP_LOG", value, kSettingValueCapacity);
    if (configured != nullptr) {
        *configured = set;
    }
    if (set) {
        wchar_t expanded[MAX_PATH];
        if (!GetSetupCommandLine().IsUninstall() || IsDeployMode()) {
            return ExpandSettingWhole(value, destination, capacity);
        }
        return ExpandSettingWhole(value, expanded, MAX_PATH) &&
               NameUninstallLog(expanded, MAX_PATH) &&
               CopyTextWhole(destination, capacity, expanded);
    }
    wchar_t folder[MAX_PATH];
    wchar_t temporary[MAX_PATH];
    if (!CreateTemporaryFile(folder, temporary)) {
        return false;
    }
    // A path longer than the destination is refused by the whole-only copy of the expansion.
    return ExpandSettingWhole(temporary, destination, capacity);
}

bool ReadLogPath(wchar_t* destination, size_t capacity, bool* configured)
{
    const CommandLine& commandLine = GetSetupCommandLine();
    if (!commandLine.IsLogPathGiven()) {
        return ReadSettingsLogPath(destination, capacity, configured);
    }
    if (configured != nullptr) {
        *configured = true;
    }
    // A path refused for its length on the command line is empty: refused here too.
    return commandLine.LogPath()[0] != L'\0' &&
           ExpandSettingWhole(commandLine.LogPath(), destination, capacity);
}

bool IsLogPathSet()
{
    wchar_t value[kSettingValueCapacity];
    return GetSetupCommandLine().IsLogPathGiven() ||
           GetSetupIni().ReadSettingString(kSetupSection, L"SETUP_LOG", value,
                                           kSettingValueCapacity);
}
