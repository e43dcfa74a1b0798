/*
 * Turns a command's result code into the verdict that the sequence and the runner act on.
 */
#include "CommandResult.h"

#include "../config/Package.h"

CommandResult JudgeCommandResult(const Package& package, DWORD result)
{
    // A held-back command returns 32 with exitCodeRead false, so 32 in successCodes still fails.
    const bool own = package.exitCodeRead;
    if (result == ERROR_SUCCESS_REBOOT_REQUIRED || (own && package.restartCodes.Contains(result))) {
        return CommandResult::RestartNeeded;
    }
    if (result == ERROR_SUCCESS || (own && package.successCodes.Contains(result))) {
        return CommandResult::Succeeded;
    }
    return CommandResult::Failed;
}
