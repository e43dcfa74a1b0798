#include "SequenceFixture.h"

#include "base/SystemHeap.h"
#include "engine/CommandRunner.h"

namespace {

Scenario g_scenario;

DWORD RecordInstall(Package& package)
{
    const std::string name = Narrow(package.name);
    g_scenario.calls.push_back("install " + name);
    // Runs after the call is recorded but before the result is looked up, so the hook can still
    // change what this same install returns.
    if (g_scenario.duringInstall) {
        g_scenario.duringInstall(name);
    }
    auto found = g_scenario.installResults.find(name);
    const DWORD result = found == g_scenario.installResults.end() ? 0 : found->second;
    // The runner's own rule for the mark.
    package.exitCodeRead = g_scenario.notStarted.count(name) == 0;
    NoteCommandResult(package, result);
    return result;
}

DWORD RecordUninstall(Package& package)
{
    const std::string name = Narrow(package.name);
    g_scenario.calls.push_back("uninstall " + name);
    auto found = g_scenario.uninstallResults.find(name);
    package.exitCodeRead = g_scenario.notStarted.count(name) == 0;
    return found == g_scenario.uninstallResults.end() ? 0 : found->second;
}

bool Recorded64Bit() { return g_scenario.windows64Bit; }
bool RecordedTabletPc() { return g_scenario.tabletPc; }

}  // namespace

Scenario& CurrentScenario()
{
    return g_scenario;
}

const PackageActions& RecordingActions()
{
    static const PackageActions actions = {RecordInstall, RecordUninstall, Recorded64Bit,
                                           RecordedTabletPc};
    return actions;
}

Package* NewPackage(const wchar_t* name, bool hasUndo)
{
    Package* p = HeapNew<Package>();
    CopyText(p->name, kPackageNameCapacity, name);
    CopyText(p->installCommand, kCommandTextCapacity, L"pkg.exe");
    if (hasUndo) {
        CopyText(p->undoCommand, kCommandTextCapacity, L"undo.exe");
        p->hasUndo = true;
    }
    return p;
}

HMODULE SetupTextsModule()
{
    // Loaded on the first call and kept until the process ends. A failed load leaves null, which
    // later calls return without another attempt.
    static HMODULE module = LoadLibraryExW(BuildFile("bin/Setup.exe").c_str(), nullptr,
                                           LOAD_LIBRARY_AS_DATAFILE);
    return module;
}
