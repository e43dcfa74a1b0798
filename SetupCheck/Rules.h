// The kinds of finding, each with a stable identifier for pipelines and code-scanning views,
// the severity it has, and the words that tell what it is and how to fix it.
#pragma once

#include "Severity.h"

#include <cstddef>

// An identifier, once given out, names the same kind for good.
enum class Rule {
    SettingsFileNotOpened,
    Utf16WithoutByteOrderMark,
    NoSetupSection,
    SectionRepeated,
    KeyRepeated,
    SavedAsUtf8,
    UnknownKey,
    ValueCut,
    NotAFlag,
    NotAKnownWord,
    NotAProductCode,
    TooManyExitCodes,
    NotAnExitCode,
    ExitCodeListCut,
    NotASha256,
    PathTooLong,
    UnknownVariable,
    FolderCannotBeMade,
    MsiKeyWithoutMsiPackage,
    MsiLogFolderIsFile,
    MsiLogFolderCannotBeMade,
    NotAWaitTime,
    NoPackageListed,
    TooManyPackages,
    PackageListedTwice,
    ListedSectionMissing,
    SectionNotListed,
    RequiredKeyMissing,
    NotAProgram,
    ProgramIsFolder,
    ProgramNotFound,
    UndoProgramWrittenLater,
    SuccessCodeAsksForRestart,
    UninstallerReturnsAtOnce,
    UnknownUpgradeKind,
    NoMinimalVersion,
    NotAMinimalVersion,
    ReinstallNeverKnown,
    NoUndoCommand,
    DetectionKeyUnreadable,
    DetectionValueWithoutKey,
    NotADetectionVersion,
    DetectionVersionOfNothing,
    DetectionQualifierAlone,
    DetectionVersionBeyondFiles,
    OverrideNotListed,
    OverrideTooLong,
    PinDiffers,
    PinnedFileUnreadable,
    UndoPinWithoutUndo,
    UndoPinUncheckable,
    UndoProgramUnpinned,
    PlanIncomplete,
    RunRefused,
    PackageAbortsRun,
    PackageFailureIgnored,
    SuiteIdentityMissing,
    SuitePackageNotRemovable,
    SuitePackageUndetected,
    UndoFileNotKeepable,
    NotAProgramFileName,
    ExplorerNeverClosed,
    CloseAppsFolderAlone,
    CloseAppsKeyUnused,
    NotALanguage,
    LanguageWithoutTexts,
    LanguageSpokenByPrimary,
    NotAShownText,
    TextInsertsDiffer,
    TextTooLong,
    TextsSectionUnread,
    TextBeyondAnsi,
    TextContradictsSettings,
};

struct RuleText {
    Rule rule;
    const wchar_t* id;    // "SC201"
    const wchar_t* name;  // "UnknownKey"
    Severity level;
    const wchar_t* shortDescription;
    const wchar_t* help;
};

extern const RuleText kRules[];
extern const size_t kRuleCount;

// The rule's row of kRules.
const RuleText& TextOf(Rule rule);
