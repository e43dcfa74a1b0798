// Whether Windows waits for a restart already: installing now may fail or half install (a
// file still in use, a servicing operation not finished). SETUP_PENDING_RESTART asks for the
// check among those before installing.
#pragma once

#include <cstddef>

constexpr size_t kPendingRestartTextCapacity = 512;

// SETUP_PENDING_RESTART: not set (no check), REFUSE or WARN (any other word: not set).
enum class PendingRestartMode { NotChecked, Refuse, Warn };
PendingRestartMode ReadPendingRestartMode();

// What Windows records of a pending restart.
struct PendingRestart {
    bool servicing;      // the servicing stack's RebootPending key
    bool windowsUpdate;  // Windows Update's RebootRequired key
    // File renames waiting for the restart (PendingFileRenameOperations and ...2): only those
    // that rename to a destination count; a deletion is no reason to restart first.
    unsigned long renames;
    bool computerRename;  // a new computer name, not active yet
    bool IsFound() const { return servicing || windowsUpdate || renames != 0 || computerRename; }
};

PendingRestart FindPendingRestart();

constexpr int kPendingRestartFindingCount = 4;
constexpr size_t kPendingRestartFindingCapacity = 128;

// Each finding as a text ("the servicing stack's RebootPending key"), index 0 to 3; false
// when that source found nothing.
bool PendingRestartFinding(const PendingRestart& pending, int index, wchar_t* text, size_t capacity);
// Every finding, joined by ", ", into the text; empty when nothing was found.
void DescribePendingRestart(const PendingRestart& pending, wchar_t* text, size_t capacity);

// The pending file renames of a REG_MULTI_SZ value's data: pairs of a source and a destination,
// an empty destination being a deletion. The data is read by its length, since an empty
// destination is an empty string inside the list.
unsigned long CountPendingRenames(const wchar_t* data, size_t characters);
