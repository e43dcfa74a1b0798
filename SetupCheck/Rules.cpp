/*
 * Holds the fixed description of each kind of finding, one table row for each: its identifier,
 * name, severity, what it means and what to do about it. TextOf finds a row by its Rule value and
 * not by position, so the order of the rows carries no meaning except for the first, which is also
 * the answer when nothing matches. A check at compile time ties the number of rows to the
 * enumeration, so a rule added on one side alone stops the build. The table is constant and needs
 * no setup before use.
 */
#include "Rules.h"

// Each row: the kind, its identifier, its name, its severity, what it is, how to fix it.
const RuleText kRules[] = {
    {Rule::SettingsFileNotOpened, L"SC101", L"SettingsFileNotOpened", Severity::Error,
     L"The settings file cannot be opened.",
     L"Setup.exe ends with 1603 without a settings file. Check the path, and the settings file "
     L"name given to Setup.exe."},
    {Rule::Utf16WithoutByteOrderMark, L"SC102", L"Utf16WithoutByteOrderMark", Severity::Error,
     L"The settings file is UTF-16 without a byte-order mark.",
     L"Windows reads such a file as empty. Save it as UTF-16 with a byte-order mark, or as ANSI."},
    {Rule::NoSetupSection, L"SC103", L"NoSetupSection", Severity::Error,
     L"There is no SETUP section with entries.",
     L"Setup.exe ends with 1603 without a log. Begin the file with [SETUP] and its keys."},
    {Rule::SectionRepeated, L"SC104", L"SectionRepeated", Severity::Warning,
     L"A section begins again further down.",
     L"Windows reads only the first section of a name and ignores every entry of the later one. "
     L"Merge them."},
    {Rule::KeyRepeated, L"SC105", L"KeyRepeated", Severity::Warning,
     L"A key is given again in its section.",
     L"Windows reads only the first one. Keep one."},
    {Rule::SavedAsUtf8, L"SC106", L"SavedAsUtf8", Severity::Error,
     L"The settings file is saved as UTF-8.",
     L"Windows' reader takes a file without a UTF-16 byte-order mark for ANSI, so every "
     L"character beyond ASCII reads as others (Caf\u00E9 as Caf\u00C3\u00A9). Save it as "
     L"UTF-16 LE with its byte-order mark (in Notepad: UTF-16 LE, or Unicode)."},
    {Rule::UnknownKey, L"SC201", L"UnknownKey", Severity::Warning,
     L"Setup.exe does not read this key.",
     L"The key has no effect. Correct its spelling (the message offers the nearest known key) "
     L"or remove it."},
    {Rule::ValueCut, L"SC202", L"ValueCut", Severity::Error,
     L"The value is longer than Setup.exe keeps.",
     L"Setup.exe cuts it to the first characters its field holds. Shorten it."},
    {Rule::NotAFlag, L"SC203", L"NotAFlag", Severity::Warning,
     L"A flag is neither YES nor NO.",
     L"Any other word counts as the key's default. Write YES or NO."},
    {Rule::NotAKnownWord, L"SC204", L"NotAKnownWord", Severity::Warning,
     L"The value is none of the words the key takes.",
     L"Setup.exe takes it as if the key were not there. Write one of the words the message names."},
    {Rule::NotAProductCode, L"SC205", L"NotAProductCode", Severity::Warning,
     L"The value is not a product code in braces.",
     L"Windows Installer never knows such a code. Write it as {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}."},
    {Rule::TooManyExitCodes, L"SC206", L"TooManyExitCodes", Severity::Error,
     L"More exit codes are listed than Setup.exe takes.",
     L"Setup.exe ignores the whole list: only 0 counts as success and 3010 as a restart. List "
     L"fewer codes."},
    {Rule::NotAnExitCode, L"SC207", L"NotAnExitCode", Severity::Error,
     L"An entry of an exit code list is no exit code.",
     L"Setup.exe ignores the whole list. Write decimal codes (0 to 4294967295, -1 to "
     L"-2147483648) or 0x and hexadecimal digits."},
    {Rule::ExitCodeListCut, L"SC208", L"ExitCodeListCut", Severity::Error,
     L"An exit code list fills all Setup.exe reads.",
     L"It may have been cut, and Setup.exe ignores the whole list. Shorten it."},
    {Rule::NotASha256, L"SC209", L"NotASha256", Severity::Error,
     L"A pin is not a SHA-256 of 64 hexadecimal digits.",
     L"Setup.exe never starts the file it pins. Write the line SetupCheck --pin prints."},
    {Rule::PathTooLong, L"SC301", L"PathTooLong", Severity::Error,
     L"A path is too long once expanded, or cannot be expanded.",
     L"Setup.exe does without it (the log stays in the temporary folder, no result file is "
     L"written, msiexec runs without a verbose log). Shorten it to 259 characters."},
    {Rule::UnknownVariable, L"SC302", L"UnknownVariable", Severity::Warning,
     L"A %NAME% reference names no variable of this machine.",
     L"The reference stays in the path as written. Use a variable every target machine has."},
    {Rule::FolderCannotBeMade, L"SC303", L"FolderCannotBeMade", Severity::Warning,
     L"The folder of a path cannot be made on this machine.",
     L"A file stands in its way, or its drive is missing: Setup.exe does without the file. "
     L"Choose a folder that can exist."},
    {Rule::MsiKeyWithoutMsiPackage, L"SC401", L"MsiKeyWithoutMsiPackage", Severity::Note,
     L"A Windows Installer setting without a Windows Installer package.",
     L"No listed package is a .msi, so Setup.exe gives no msiexec command for it to act on."},
    {Rule::MsiLogFolderIsFile, L"SC402", L"MsiLogFolderIsFile", Severity::Error,
     L"SETUP_MSI_LOG_FOLDER names a file.",
     L"The folder cannot be made and msiexec runs without a verbose log. Name a folder."},
    {Rule::MsiLogFolderCannotBeMade, L"SC403", L"MsiLogFolderCannotBeMade", Severity::Error,
     L"SETUP_MSI_LOG_FOLDER cannot be made on this machine.",
     L"A file stands in a level above it, or its drive is missing: msiexec runs without a "
     L"verbose log. Choose a folder that can exist."},
    {Rule::NotAWaitTime, L"SC404", L"NotAWaitTime", Severity::Error,
     L"SETUP_MSI_WAIT_SECONDS is not a number of seconds Setup.exe takes.",
     L"Setup.exe does not wait, and a busy Windows Installer fails the package with 1618. "
     L"Write a number from 1 to 3600."},
    {Rule::NoPackageListed, L"SC501", L"NoPackageListed", Severity::Error,
     L"SETUP_PRODUCT_NAMES lists no package.",
     L"Setup.exe cannot read its catalogue and ends with 1603. List the package sections."},
    {Rule::TooManyPackages, L"SC502", L"TooManyPackages", Severity::Error,
     L"More packages are listed than Setup.exe takes.",
     L"Setup.exe ends with 1603. List at most 30 packages."},
    {Rule::PackageListedTwice, L"SC503", L"PackageListedTwice", Severity::Warning,
     L"A package is listed more than once.",
     L"It runs each time it is listed. List it once unless it must run again."},
    {Rule::ListedSectionMissing, L"SC504", L"ListedSectionMissing", Severity::Error,
     L"A listed package has no section with entries.",
     L"Setup.exe ends with 1603 before installing anything. Add the section or correct the name."},
    {Rule::SectionNotListed, L"SC505", L"SectionNotListed", Severity::Warning,
     L"No list names this section.",
     L"Setup.exe never runs it. Add it to SETUP_PRODUCT_NAMES or remove it."},
    {Rule::RequiredKeyMissing, L"SC601", L"RequiredKeyMissing", Severity::Error,
     L"A package lacks PRODUCT_NAME or INSTALL_CMD.",
     L"Setup.exe cannot read its catalogue and ends with 1603 before installing anything. Add "
     L"the key."},
    {Rule::NotAProgram, L"SC602", L"NotAProgram", Severity::Error,
     L"The command names a file that is no program.",
     L"Windows cannot start it and the package fails with 193. Name the installer program, a "
     L"batch file or an .msi package."},
    {Rule::ProgramIsFolder, L"SC603", L"ProgramIsFolder", Severity::Error,
     L"The command names a folder.",
     L"A folder cannot be started and the package fails. Name the program inside it."},
    {Rule::ProgramNotFound, L"SC604", L"ProgramNotFound", Severity::Error,
     L"The command's program is found nowhere the start looks.",
     L"The package fails with 2. Put the program beside Setup.exe or correct the name."},
    {Rule::UndoProgramWrittenLater, L"SC605", L"UndoProgramWrittenLater", Severity::Note,
     L"The undo program is not there before the install.",
     L"No mistake when the install writes it: Setup.exe looks for it only when the rollback "
     L"runs it."},
    {Rule::SuccessCodeAsksForRestart, L"SC606", L"SuccessCodeAsksForRestart", Severity::Warning,
     L"A code listed as success asks for a restart all the same.",
     L"3010 and the codes of INSTALL_RESTART_CODES always ask for a restart. Remove them from "
     L"INSTALL_SUCCESS_CODES."},
    {Rule::UninstallerReturnsAtOnce, L"SC607", L"UninstallerReturnsAtOnce", Severity::Warning,
     L"An NSIS uninstaller without _?= returns at once.",
     L"It copies itself away, so the rollback logs success before anything is removed. End "
     L"the arguments with _?=<its folder>."},
    {Rule::UnknownUpgradeKind, L"SC608", L"UnknownUpgradeKind", Severity::Warning,
     L"INSTALL_UPGRADE names no component Setup.exe can test.",
     L"No version is tested and the package always runs. Write MSI, .NET or MDAC."},
    {Rule::NoMinimalVersion, L"SC609", L"NoMinimalVersion", Severity::Warning,
     L"An upgrade without a minimal version.",
     L"The package is skipped whenever the component is present. Give the version it installs."},
    {Rule::NotAMinimalVersion, L"SC610", L"NotAMinimalVersion", Severity::Warning,
     L"INSTALL_MINIMAL_VERSION is not a version Setup.exe can read.",
     L"The package is skipped whenever the component is present. Write a.b.c.d, each number up "
     L"to 2147483647."},
    {Rule::ReinstallNeverKnown, L"SC611", L"ReinstallNeverKnown", Severity::Warning,
     L"A reinstall of a product Setup.exe never knows is installed.",
     L"Without INSTALL_PRODUCT_CODE or a detection rule it never reinstalls. Add the product "
     L"code."},
    {Rule::NoUndoCommand, L"SC612", L"NoUndoCommand", Severity::Warning,
     L"A package without an undo command before one that may fail.",
     L"When a later package fails, the rollback cannot remove it and it stays installed. Give "
     L"INSTALL_UNDO_CMD."},
    {Rule::DetectionKeyUnreadable, L"SC621", L"DetectionKeyUnreadable", Severity::Error,
     L"INSTALL_DETECT_KEY is no key under HKLM or HKCU.",
     L"The package is never found installed. Begin the key with HKLM\\ or HKCU\\."},
    {Rule::DetectionValueWithoutKey, L"SC622", L"DetectionValueWithoutKey", Severity::Error,
     L"INSTALL_DETECT_VALUE without INSTALL_DETECT_KEY.",
     L"The package is never found installed. Give the key the value lies in."},
    {Rule::NotADetectionVersion, L"SC623", L"NotADetectionVersion", Severity::Error,
     L"INSTALL_DETECT_VERSION is not a version Setup.exe can read.",
     L"The package is never found installed. Write a.b.c.d, each number up to 4294967295; a "
     L"file's version begins with a number up to 65535."},
    {Rule::DetectionVersionOfNothing, L"SC624", L"DetectionVersionOfNothing", Severity::Error,
     L"INSTALL_DETECT_VERSION with nothing to read it from.",
     L"The package is never found installed. Give INSTALL_DETECT_VALUE or INSTALL_DETECT_FILE."},
    {Rule::DetectionQualifierAlone, L"SC625", L"DetectionQualifierAlone", Severity::Warning,
     L"INSTALL_DETECT_VIEW or INSTALL_DETECT_AFTER without a rule.",
     L"Without INSTALL_DETECT_KEY or INSTALL_DETECT_FILE it changes nothing. Give the rule or "
     L"remove the key."},
    {Rule::DetectionVersionBeyondFiles, L"SC626", L"DetectionVersionBeyondFiles", Severity::Warning,
     L"INSTALL_DETECT_VERSION holds a number no file's version has.",
     L"A file's version numbers go up to 65535: 1.65536 is met only from 2.0 on. Write the "
     L"file's version as it is."},
    {Rule::OverrideNotListed, L"SC701", L"OverrideNotListed", Severity::Error,
     L"An override (/C) for a section that is not listed.",
     L"It changes nothing. Name a section of SETUP_PRODUCT_NAMES."},
    {Rule::OverrideTooLong, L"SC702", L"OverrideTooLong", Severity::Error,
     L"An override's arguments are too long.",
     L"Setup.exe refuses the package and ends with 1603. Shorten the arguments."},
    {Rule::PinDiffers, L"SC801", L"PinDiffers", Severity::Error,
     L"The file is not the one its SHA-256 pin names.",
     L"Setup.exe does not start it and the package fails. If the file was changed on purpose, "
     L"pin it again (SetupCheck --pin)."},
    {Rule::PinnedFileUnreadable, L"SC802", L"PinnedFileUnreadable", Severity::Error,
     L"A pinned file is missing or cannot be read so that nobody may change it.",
     L"Setup.exe does not start it. Put the file in place, readable."},
    {Rule::UndoPinWithoutUndo, L"SC803", L"UndoPinWithoutUndo", Severity::Warning,
     L"INSTALL_UNDO_SHA256 without INSTALL_UNDO_CMD.",
     L"The pin pins nothing. Remove it or give the undo command."},
    {Rule::UndoPinUncheckable, L"SC804", L"UndoPinUncheckable", Severity::Warning,
     L"An undo program that the install writes is pinned.",
     L"Its pin cannot be checked before the rollback runs it, and an install that writes "
     L"another file makes the rollback fail. Remove the pin."},
    {Rule::UndoProgramUnpinned, L"SC805", L"UndoProgramUnpinned", Severity::Note,
     L"The undo program of a pinned package stays unpinned.",
     L"The install writes it, so it cannot be known in advance."},
    {Rule::PlanIncomplete, L"SC901", L"PlanIncomplete", Severity::Error,
     L"The checker ran out of memory while planning.",
     L"The plan is not complete. Run the checker again with more memory free."},
    {Rule::RunRefused, L"SC902", L"RunRefused", Severity::Error,
     L"Setup.exe ends before installing anything on this machine.",
     L"A check before installing refuses the run (another setup running, Windows too old, no "
     L"administrator rights, a pending restart, the product installed already, a chain waiting "
     L"for a restart). The message names the cause."},
    {Rule::PackageAbortsRun, L"SC903", L"PackageAbortsRun", Severity::Error,
     L"A package fails on this machine and aborts the run.",
     L"Setup.exe rolls back what it installed before and ends with 1603. The message names "
     L"the cause and whether it lies in the settings or in this machine's state."},
    {Rule::PackageFailureIgnored, L"SC904", L"PackageFailureIgnored", Severity::Warning,
     L"A package fails on this machine and its failure is ignored.",
     L"The run goes on without it. The message names the cause."},
    {Rule::SuiteIdentityMissing, L"SC210", L"SuiteIdentityMissing", Severity::Error,
     L"SETUP_REGISTER=YES without a suite code or version Setup.exe can read.",
     L"The run installs but cannot register the suite, so it cannot be removed as one. Give "
     L"SETUP_SUITE_CODE as a code in braces and SETUP_SUITE_VERSION as a.b.c.d."},
    {Rule::SuitePackageNotRemovable, L"SC631", L"SuitePackageNotRemovable", Severity::Warning,
     L"A package of a registering suite has no undo command.",
     L"The suite's uninstall cannot remove it: it is not recorded and stays on the machine. Give "
     L"INSTALL_UNDO_CMD, or INSTALL_PERMANENT=YES when it is meant to stay."},
    {Rule::SuitePackageUndetected, L"SC632", L"SuitePackageUndetected", Severity::Warning,
     L"A package of a registering suite has no detection.",
     L"Its undo command runs at the suite's uninstall even when someone removed it before. "
     L"Give INSTALL_PRODUCT_CODE or INSTALL_DETECT_KEY or INSTALL_DETECT_FILE."},
    {Rule::UndoFileNotKeepable, L"SC633", L"UndoFileNotKeepable", Severity::Error,
     L"An undo file of the setup folder that the kept copy cannot hold.",
     L"The registration fails at the end of the run and the suite cannot be removed as one. "
     L"Put the file in the setup folder, or name one the package installs."},
    {Rule::NotAProgramFileName, L"SC641", L"NotAProgramFileName", Severity::Warning,
     L"INSTALL_CLOSE_APPS holds a name that is no program file name.",
     L"Processes are found by their image name (app.exe): a folder, a wildcard or another "
     L"extension never matches. Give the folder in INSTALL_CLOSE_APPS_IN."},
    {Rule::ExplorerNeverClosed, L"SC642", L"ExplorerNeverClosed", Severity::Warning,
     L"INSTALL_CLOSE_APPS lists explorer.exe.",
     L"Explorer is the user's desktop: Setup.exe never asks it to close nor ends it."},
    {Rule::CloseAppsFolderAlone, L"SC643", L"CloseAppsFolderAlone", Severity::Warning,
     L"INSTALL_CLOSE_APPS_IN without INSTALL_CLOSE_APPS.",
     L"The folder only narrows the names of INSTALL_CLOSE_APPS; without them nothing is looked for."},
    {Rule::CloseAppsKeyUnused, L"SC644", L"CloseAppsKeyUnused", Severity::Note,
     L"A SETUP_CLOSE_APPS_* key without a package that lists programs.",
     L"The key acts only on packages with INSTALL_CLOSE_APPS."},
    {Rule::NotALanguage, L"SC221", L"NotALanguage", Severity::Error,
     L"SETUP_LANGUAGE is neither a language tag nor a language identifier.",
     L"The run speaks English, whatever the user's language. Write a tag (de-DE, de, zh-Hant) or "
     L"a LANGID (0x0407 or 1031)."},
    {Rule::LanguageWithoutTexts, L"SC222", L"LanguageWithoutTexts", Severity::Warning,
     L"SETUP_LANGUAGE names a language Setup.exe has no texts for.",
     L"The run speaks English, whatever the user's language. Name a language Setup.exe speaks "
     L"(the message lists them), or remove the key and the run speaks the user's."},
    {Rule::LanguageSpokenByPrimary, L"SC223", L"LanguageSpokenByPrimary", Severity::Note,
     L"SETUP_LANGUAGE is spoken in its primary language.",
     L"Setup.exe has no texts for the language itself and speaks the one of its primary "
     L"language (de-DE for de-AT): the message names it."},
    {Rule::NotAShownText, L"SC231", L"NotAShownText", Severity::Warning,
     L"A [TEXTS] entry's number is no text the setup shows.",
     L"The entry has no effect. Number it as the texts are numbered (docs/texts.md)."},
    {Rule::TextInsertsDiffer, L"SC232", L"TextInsertsDiffer", Severity::Error,
     L"A replacement takes other inserts than the text it replaces.",
     L"A wrong count of inserts crashes a formatter or prints garbage, so the run shows its own "
     L"text and logs a line. Write the inserts the message names, in the same order; %% is a "
     L"percent sign."},
    {Rule::TextTooLong, L"SC233", L"TextTooLong", Severity::Error,
     L"A replacement is longer than the field of its text.",
     L"The run shows its own text and logs a line. Shorten it to the characters the message "
     L"names (\\n counts as two)."},
    {Rule::TextsSectionUnread, L"SC234", L"TextsSectionUnread", Severity::Warning,
     L"No run reads this [TEXTS.<language>] section.",
     L"Setup.exe has no texts for its language, and a run reads only [TEXTS.<tag>] and "
     L"[TEXTS.<primary>] of the language it speaks. Rename it as the message says, or remove it."},
    {Rule::TextBeyondAnsi, L"SC235", L"TextBeyondAnsi", Severity::Warning,
     L"A replacement beyond ASCII in a file Windows reads as ANSI.",
     L"Windows' reader takes such a file in the code page of the machine it runs on, so a "
     L"machine of another code page shows other characters. Save it as UTF-16 LE with its "
     L"byte-order mark (in Notepad: UTF-16 LE, or Unicode)."},
    {Rule::TextContradictsSettings, L"SC236", L"TextContradictsSettings", Severity::Warning,
     L"A shown text states a fact the settings contradict.",
     L"Text 122 names Windows 2000 Service Pack 3, whatever Windows the settings require. "
     L"Replace it in [TEXTS] with the line the message gives."},
};

// Counted from the table itself, so it follows when a row is added. Code that goes through all the
// rows needs it wherever the array is declared without its bound, since sizeof cannot measure it
// there. It counts rows and is not the highest identifier: the identifiers leave gaps between
// their groups, and SC210 stands after SC904, so neither a number nor a position can be worked out
// from the other.
const size_t kRuleCount = sizeof(kRules) / sizeof(kRules[0]);

// The table has 73 rows, so TextContradictsSettings has to be 72, counting from 0. This relies on
// it being the last enumerator and on the values running without gaps: a rule added behind it
// needs its row and its name in this condition. Only the number is compared, not the kinds, so a
// row copied for a new rule must also have its first field changed, or two rows would carry one
// kind while the new one has none. The rows also repeat limits as plain words, such as 30
// packages, 3600 seconds or 259 characters; these do not follow a changed constant and have to be
// edited by hand.
static_assert(sizeof(kRules) / sizeof(kRules[0]) ==
                  static_cast<size_t>(Rule::TextContradictsSettings) + 1,
              "every rule has its row");

// Gives the row for a rule by reference into the table, so nothing is copied and the result stays
// valid as long as the program runs. The severity in the row has to agree with the call that
// reports the finding: ReviewProgram reports NotAProgram through Error and NoteProgramWrittenLater
// reports UndoProgramWrittenLater through Note, as their rows say. Whoever changes a severity in
// the table has to look at those calls as well.
const RuleText& TextOf(Rule rule)
{
    // A plain walk from the first row, which is cheap for a table of this size and lets rows stand
    // in any order. For ProgramNotFound it passes the 30 rows from SC101 to SC603 and stops at the
    // 31st, SC604. Using the value as an index instead would make the order of the rows matter,
    // and the check above does not compare that order.
    for (const RuleText& text : kRules) {
        // The first match wins, so a second row with the same kind would never be returned.
        if (text.rule == rule) {
            return text;
        }
    }
    // Reached only for a value without a row. The function returns a reference and therefore needs
    // some row to name; the first always exists. The caller gets no sign of this: such a value is
    // described as SC101, the settings file that cannot be opened. Whatever row is moved to the
    // top of the table takes over this part.
    return kRules[0];
}
