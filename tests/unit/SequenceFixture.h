// Stand-ins for the runner, the platform and the window, which record what the installation
// sequence and the rollback do with them.
#pragma once

#include "base/Text.h"
#include "config/Package.h"
#include "config/PackageList.h"
#include "config/SetupOptions.h"
#include "engine/PackageActions.h"
#include "ui/ProgressWindow.h"

#include "TestFiles.h"

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

class RecordingWindow : public ProgressWindow {
public:
    void SetRange(int count) override
    {
        events.push_back("range " + std::to_string(count));
        ProgressWindow::SetRange(count);
    }
    void Step(int amount) override
    {
        events.push_back("step " + std::to_string(amount));
        ProgressWindow::Step(amount);
    }
    int SetText(const wchar_t* text) override
    {
        events.push_back("text " + Narrow(text));
        return cancelled ? 2 : 1;
    }
    bool IsCancelled() const override { return cancelled; }
    void ShowState(int showCommand) override
    {
        events.push_back(showCommand == SW_HIDE ? "hide" : "show");
    }

    std::vector<std::string> events;
    bool cancelled = false;
};

// What the stand-in runner returns and does, per package name.
struct Scenario {
    std::map<std::string, DWORD> installResults;
    std::map<std::string, DWORD> uninstallResults;
    // Packages whose results are errors with which their programs could not start, not exit
    // codes the programs returned.
    std::set<std::string> notStarted;
    bool windows64Bit = false;
    bool tabletPc = false;
    std::vector<std::string> calls;
    // Runs inside an install, while the "child" runs: a click on Cancel, for instance.
    std::function<void(const std::string&)> duringInstall;
};

Scenario& CurrentScenario();
const PackageActions& RecordingActions();

Package* NewPackage(const wchar_t* name, bool hasUndo = true);
// The module that holds the texts: the built Setup.exe, loaded as data.
HMODULE SetupTextsModule();
