/*
 * Builds the plan in stages, each relying on the one before, and returns early with whatever is
 * known by then. BuildSuitePlan first copies the suite's settings, then works out where its entry
 * would go, and last lets PlanRemoval look up what is registered at that place. Fields of a stage
 * not reached keep their defaults, so a caller has to treat empty text as unknown.
 */
#include "SuitePlan.h"

#include "KeptCopy.h"
#include "SuiteRecord.h"
#include "SuiteRegistration.h"
#include "SuiteRemoval.h"
#include "base/Holders.h"
#include "config/Package.h"
#include "config/SuiteSettings.h"

#include <windows.h>

namespace {

// Any outcome other than the two named counts as removed, so a new PackageOutcome value would be
// shown that way until it gets its own case.
const wchar_t* VerdictOf(PackageOutcome outcome)
{
    switch (outcome) {
    case PackageOutcome::Kept: return L"kept";
    case PackageOutcome::NotPresent: return L"not present";
    default: return L"removed";
    }
}

void PlanRemoval(const SuiteEntryPlace& place, SuitePlan& plan)
{
    RegisteredSuite registered;
    // Leaves recordRead at its default of true, so that field says something only when registered
    // is true.
    if (!ReadRegisteredSuite(place, registered)) {
        return;
    }
    plan.registered = true;
    plan.registeredVersion = registered.versionText;
    plan.registeredKeptFolder = registered.keptFolder;
    RegistryKeyHolder entry;
    SuiteRecord record;
    // The record is read only through a key that did open; either failure clears recordRead.
    plan.recordRead =
        RegOpenKeyExW(place.root, place.keyPath, 0, KEY_READ, entry.Address()) == ERROR_SUCCESS &&
        record.ReadRecord(entry.Get(), registered.keptFolder);
    // Walks from the last record to the first: three records go 2, 1, 0. An unread record lists no
    // packages.
    for (int i = record.Count() - 1; plan.recordRead && i >= 0; --i) {
        const Package& package = record.At(i);
        plan.uninstall.push_back({package.section, package.name, VerdictOf(PlannedRemoval(package))});
    }
}

}  // namespace

SuitePlan BuildSuitePlan(bool administrator)
{
    SuitePlan plan;
    SuiteSettings settings;
    ReadSuiteSettings(settings);
    plan.registers = settings.registers;
    if (!plan.registers) {
        return plan;
    }
    plan.perMachine = administrator;
    plan.code = settings.code;
    plan.version = settings.version;
    // A deployment tool runs both commands from its copy of the setup folder: the uninstall
    // finds the registration there as it does from the kept copy.
    plan.installCommand = L"Setup.exe /Silent";
    plan.uninstallCommand = L"Setup.exe /Uninstall /Silent";
    SuiteEntryPlace place;
    // Code, version and commands are filled in already, so a setup with an incomplete identity
    // still shows them while its entry key and detection stay empty.
    if (!settings.IsComplete() || !SuiteEntryPlaceOf(administrator, settings.code, place)) {
        return plan;
    }
    plan.entryKey = std::wstring(administrator ? L"HKEY_LOCAL_MACHINE\\" : L"HKEY_CURRENT_USER\\") +
                    place.keyPath;
    plan.view = administrator ? L"32-bit registry view" : L"the user's registry";
    wchar_t kept[MAX_PATH];
    // Without a folder name the plan goes on with keptFolder empty.
    if (KeptFolderName(administrator, settings.code, kept)) {
        plan.keptFolder = kept;
    }
    // Quotes entryKey, so it has to be put together after it.
    plan.detection = L"registry key " + plan.entryKey + L", value DisplayVersion, version at least " +
                     plan.version +
                     (administrator ? L", in the 32-bit registry view (a 32-bit app on 64-bit "
                                      L"clients)"
                                    : L", for the user who ran it");
    PlanRemoval(place, plan);
    return plan;
}
