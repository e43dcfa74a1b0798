/*
 * Gathers the registry's signs that Windows waits for a restart and puts them into words.
 * FindPendingRestart fills a record from four sources, PendingRestartFinding words one of them by
 * index, and DescribePendingRestart joins those present into one text. ReadPendingRestartMode
 * reads separately how the settings want them treated. A key or value that cannot be read counts
 * as no sign.
 */
#include "PendingRestart.h"

#include "../base/Holders.h"
#include "../base/Text.h"
#include "../config/SetupIni.h"
#include "PlatformFacts.h"

namespace {

// On 64-bit Windows a 32-bit program is redirected to its own copy of many SOFTWARE keys; the flag
// opens the system's. 32-bit Windows has one view and needs no flag.
REGSAM MachineView()
{
    return IsWindows64Bit() ? kRegistryView64 : 0;
}

// The key's existence alone is the sign; no value in it is read.
bool IsMachineKey(const wchar_t* path)
{
    RegistryKeyHolder key;
    return RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_QUERY_VALUE | MachineView(),
                         key.Address()) == ERROR_SUCCESS;
}

unsigned long RenamesOfValue(HKEY key, const wchar_t* name)
{
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_MULTI_SZ || size < sizeof(wchar_t)) {
        return 0;
    }
    ByteBuffer data;
    if (!data.Allocate(size + sizeof(wchar_t))) {
        return 0;
    }
    // The size goes in as the room allowed and comes back as the bytes read, which give the
    // character count below. A value that grew since the first call fails here and counts as 0.
    if (RegQueryValueExW(key, name, nullptr, &type, data.Get(), &size) != ERROR_SUCCESS) {
        return 0;
    }
    return CountPendingRenames(reinterpret_cast<const wchar_t*>(data.Get()), size / sizeof(wchar_t));
}

unsigned long CountRenames()
{
    // SYSTEM keys are shared by both registry views, so no view flag is given.
    RegistryKeyHolder key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager",
                      0, KEY_QUERY_VALUE, key.Address()) != ERROR_SUCCESS) {
        return 0;
    }
    return RenamesOfValue(key.Get(), L"PendingFileRenameOperations") +
           RenamesOfValue(key.Get(), L"PendingFileRenameOperations2");
}

bool ReadComputerName(const wchar_t* path, wchar_t* name, DWORD capacity)
{
    RegistryKeyHolder key;
    DWORD type = 0;
    // One character is held back for the zero written below, since registry text may lack its own:
    // with a capacity of 64 at most 126 bytes are read, so the index is at most 63.
    DWORD size = (capacity - 1) * sizeof(wchar_t);
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_QUERY_VALUE, key.Address()) != ERROR_SUCCESS ||
        RegQueryValueExW(key.Get(), L"ComputerName", nullptr, &type,
                         reinterpret_cast<BYTE*>(name), &size) != ERROR_SUCCESS ||
        type != REG_SZ) {
        return false;
    }
    name[size / sizeof(wchar_t)] = L'\0';
    return true;
}

// The name the computer gets at its next start differs from the one it has now.
bool IsComputerRenamePending()
{
    wchar_t active[64];
    wchar_t next[64];
    return ReadComputerName(L"SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ActiveComputerName",
                            active, 64) &&
           ReadComputerName(L"SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName",
                            next, 64) &&
           !TextEqualsIgnoreCase(active, next);
}

}  // namespace

PendingRestartMode ReadPendingRestartMode()
{
    wchar_t value[kSettingValueCapacity];
    if (!GetSetupIni().ReadSettingString(L"SETUP", L"SETUP_PENDING_RESTART", value,
                                         kSettingValueCapacity)) {
        return PendingRestartMode::NotChecked;
    }
    if (TextEqualsIgnoreCase(value, L"REFUSE")) {
        return PendingRestartMode::Refuse;
    }
    if (TextEqualsIgnoreCase(value, L"WARN")) {
        return PendingRestartMode::Warn;
    }
    // Unknown text is treated like a missing setting.
    return PendingRestartMode::NotChecked;
}

unsigned long CountPendingRenames(const wchar_t* data, size_t characters)
{
    // The strings in order, read by the data's length; the list's closing zero gives one more
    // empty string at the end, which belongs to no pair.
    unsigned long renames = 0;
    // Strings alternate between source and target; an empty target means the source is to be
    // deleted and is not counted. For a, b, c, an empty target and the closing zero (8
    // characters), b counts, the empty string at 6 does not, and the one at 7 ends the loop: 1
    // rename.
    size_t position = 0;
    bool source = true;
    while (position < characters) {
        size_t end = position;
        while (end < characters && data[end] != L'\0') {
            ++end;
        }
        const bool empty = end == position;
        if (end >= characters - 1 && empty && source) {
            break;
        }
        if (!source && !empty) {
            ++renames;
        }
        source = !source;
        position = end + 1;
    }
    return renames;
}

PendingRestart FindPendingRestart()
{
    PendingRestart pending = {};
    pending.servicing = IsMachineKey(
        L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Component Based Servicing\\RebootPending");
    pending.windowsUpdate = IsMachineKey(
        L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\WindowsUpdate\\Auto Update\\RebootRequired");
    pending.renames = CountRenames();
    pending.computerRename = IsComputerRenamePending();
    return pending;
}

// False for an absent finding and for an index outside 0 to 3, so a caller can walk the indexes
// and skip.
bool PendingRestartFinding(const PendingRestart& pending, int index, wchar_t* text, size_t capacity)
{
    switch (index) {
    case 0:
        return pending.servicing &&
               CopyText(text, capacity, L"the servicing stack's RebootPending key");
    case 1:
        return pending.windowsUpdate &&
               CopyText(text, capacity, L"Windows Update's RebootRequired key");
    case 2:
        return pending.renames != 0 &&
               FormatText(text, capacity, pending.renames == 1 ? L"%lu file rename"
                                                               : L"%lu file renames",
                          pending.renames);
    case 3:
        return pending.computerRename &&
               CopyText(text, capacity, L"a computer rename not yet active");
    default:
        break;
    }
    return false;
}

void DescribePendingRestart(const PendingRestart& pending, wchar_t* text, size_t capacity)
{
    text[0] = L'\0';
    for (int i = 0; i < kPendingRestartFindingCount; ++i) {
        wchar_t finding[kPendingRestartFindingCapacity];
        if (!PendingRestartFinding(pending, i, finding, kPendingRestartFindingCapacity)) {
            continue;
        }
        // The length is 0 until a finding has been written, so no separator leads the text.
        // Servicing and two renames give "the servicing stack's RebootPending key, 2 file
        // renames".
        const size_t length = TextLength(text);
        FormatText(text + length, capacity - length, L"%s%s", length != 0 ? L", " : L"", finding);
    }
}
