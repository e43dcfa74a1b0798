// Where this machine's run keeps its log, looked at and not tried.
#pragma once

#include <string>

class SetupOptions;

struct LogPlan {
    std::wstring finalPath;  // /Log or SETUP_LOG expanded; empty without either (a new temporary file)
    std::wstring temporaryFolder;
    // Why the temporary folder cannot take the log; empty when it can.
    std::wstring temporaryProblem;
    bool finalFolderExists = true;  // false: the run makes it before the hand-over
    // false: a file (or a missing drive) keeps the run from making it.
    bool finalFolderCanBeMade = true;
    bool deploy = false;  // appended to the final file, not moved over it
};

void PlanLog(const SetupOptions& options, LogPlan& plan);
