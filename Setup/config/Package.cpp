/*
 * Turns one settings section into a package: the constructor lays down the defaults, and
 * ReadPackage overwrites only the fields whose keys are present. The section's entries are fetched
 * once, and a key is answered from them or, where they leave doubt, by the settings reader. When a
 * required key is missing or an override does not fit, reading stops and the package stays partly
 * filled, so the caller must look at the result before using it. Windows Installer is asked about
 * the product code last.
 */
#include "Package.h"

#include "CommandLine.h"
#include "../base/Text.h"
#include "ProductState.h"
#include "SectionEntries.h"
#include "SetupIni.h"

// These values are what an absent key means, as ReadPackage leaves such fields alone: a package
// may run on a tablet PC unless told otherwise, while the YES switches start off.
Package::Package()
    : win32Only(false),
      allowedOnTabletPc(true),
      alreadyInstalled(false),
      reinstallIfExists(false),
      ignoreFailure(false),
      hasUndo(false),
      installedByThisRun(false),
      hideWrapper(false),
      restartBeforeNext(false),
      completedBeforeRestart(false),
      permanent(false),
      probe(nullptr),
      overrideRefused(false),
      missingKey(nullptr),
      detectedView(0),
      closedAppCount(0),
      heldBackByApps(false),
      outcome(PackageOutcome::NotRun),
      installResult(0),
      undoResult(0),
      installRan(false),
      undoRan(false),
      restartAsked(false),
      exitCodeRead(false)
{
    // Empty text stands for a key that was not given; the product code is tested that way before
    // Windows Installer is asked.
    section[0] = L'\0';
    name[0] = L'\0';
    productCode[0] = L'\0';
    reinstallArguments[0] = L'\0';
    installCommand[0] = L'\0';
    installArguments[0] = L'\0';
    undoCommand[0] = L'\0';
    undoArguments[0] = L'\0';
    upgradeKind[0] = L'\0';
    minimalVersion[0] = L'\0';
}

bool Package::ReadPackage(const wchar_t* sectionName)
{
    const SetupIni& ini = GetSetupIni();
    wchar_t value[kSettingValueCapacity];
    SectionEntries entries;
    entries.ReadSectionEntries(sectionName);
    // True means that value holds this key's text. After false it must not be used: an absent key
    // leaves the text of an earlier read there. The reads share this one buffer, so a value is
    // copied or compared before the next call.
    auto read = [&](const wchar_t* key) {
        switch (entries.Lookup(key, value, kSettingValueCapacity)) {
        case EntryLookup::Absent:
            return false;
        case EntryLookup::Taken:
            return true;
        case EntryLookup::AskReader:
            break;
        }
        return ini.ReadSettingString(sectionName, key, value, kSettingValueCapacity);
    };

    CopyText(section, kPackageNameCapacity, sectionName);
    if (!read(L"PRODUCT_NAME")) {
        missingKey = L"PRODUCT_NAME";
        return false;
    }
    CopyText(name, kPackageNameCapacity, value);
    if (read(L"INSTALL_PRODUCT_CODE")) {
        CopyText(productCode, kProductCodeCapacity, value);
    }
    if (read(L"REINSTALL_IF_EXISTS")) {
        // The word is compared before REINSTALL_CMD_ARGS is read, because that read writes over
        // it.
        reinstallIfExists = TextEqualsIgnoreCase(value, L"YES");
        // Whatever the word, a present REINSTALL_IF_EXISTS gives the package reinstall
        // arguments, so that a later change of the word alone is enough.
        CopyText(reinstallArguments, kCommandTextCapacity,
                 read(L"REINSTALL_CMD_ARGS") ? value : L"/foums");
    }
    if (!read(L"INSTALL_CMD")) {
        missingKey = L"INSTALL_CMD";
        return false;
    }
    CopyText(installCommand, kCommandTextCapacity, value);

    // An override replaces the section's arguments whole: once it is copied, INSTALL_CMD_ARGS is
    // not even read, and the two are never joined.
    switch (GetSetupCommandLine().FindArgumentOverride(sectionName, installArguments,
                                                       kCommandTextCapacity)) {
    case OverrideLookup::Copied:
        break;
    case OverrideLookup::TooLong:
        // Installing with other arguments than the caller gave would be worse than not
        // installing: the package, and with it the catalogue, is refused.
        overrideRefused = true;
        return false;
    case OverrideLookup::NotFound:
        if (read(L"INSTALL_CMD_ARGS")) {
            CopyText(installArguments, kCommandTextCapacity, value);
        }
        break;
    }

    if (read(L"INSTALL_UNDO_CMD")) {
        CopyText(undoCommand, kCommandTextCapacity, value);
        // Only the command sets hasUndo; arguments without one are kept but do not make an undo.
        hasUndo = true;
    }
    if (read(L"INSTALL_UNDO_CMD_ARGS")) {
        CopyText(undoArguments, kCommandTextCapacity, value);
    }
    // A pin that is there pins, an empty one too: a value lost in a template must not turn
    // the check off unnoticed.
    auto readPin = [&](const wchar_t* key, FilePin& pin) {
        if (read(key)) {
            pin.Read(value);
        } else if (entries.MayHold(key) && ini.HasSettingKey(sectionName, key)) {
            pin.Read(L"");
        }
    };
    readPin(L"INSTALL_SHA256", installPin);
    readPin(L"INSTALL_UNDO_SHA256", undoPin);
    if (read(L"INSTALL_PLATFORM")) {
        win32Only = TextEqualsIgnoreCase(value, L"WIN32");
    }
    // The key is spelled so in every settings file that exists; it is read as it stands.
    if (read(L"INSTATLL_ON_TABLETPC")) {
        // Here only NO changes anything: a mistyped word leaves the package allowed, whereas it
        // leaves a YES switch off.
        allowedOnTabletPc = !TextEqualsIgnoreCase(value, L"NO");
    }
    if (read(L"INSTALL_UPGRADE")) {
        CopyText(upgradeKind, kCommandTextCapacity, value);
    }
    if (read(L"INSTALL_MINIMAL_VERSION")) {
        CopyText(minimalVersion, kMinimalVersionCapacity, value);
    }
    if (read(L"INSTALL_IGNORE_FAILURE")) {
        ignoreFailure = TextEqualsIgnoreCase(value, L"YES");
    }
    if (read(L"INSTALL_HIDE_WRAPPER_UI")) {
        hideWrapper = TextEqualsIgnoreCase(value, L"YES");
    }
    if (read(L"INSTALL_RESTART_BEFORE_NEXT")) {
        restartBeforeNext = TextEqualsIgnoreCase(value, L"YES");
    }
    if (read(L"INSTALL_PERMANENT")) {
        permanent = TextEqualsIgnoreCase(value, L"YES");
    }
    if (read(L"INSTALL_DETECT_KEY")) {
        CopyText(detect.key, kDetectTextCapacity, value);
    }
    if (read(L"INSTALL_DETECT_VALUE")) {
        CopyText(detect.value, kDetectValueNameCapacity, value);
    }
    if (read(L"INSTALL_DETECT_FILE")) {
        CopyText(detect.file, kDetectTextCapacity, value);
    }
    if (read(L"INSTALL_DETECT_VERSION")) {
        CopyText(detect.version, kDetectVersionCapacity, value);
    }
    if (read(L"INSTALL_DETECT_VIEW")) {
        detect.viewGiven = ReadDetectionView(value, detect.view);
    }
    if (read(L"INSTALL_DETECT_AFTER")) {
        detect.after = TextEqualsIgnoreCase(value, L"YES");
    }
    if (read(L"INSTALL_CLOSE_APPS")) {
        CopyText(closeApps.names, kCloseAppsCapacity, value);
    }
    if (read(L"INSTALL_CLOSE_APPS_IN")) {
        CopyText(closeApps.folder, kCloseAppsFolderCapacity, value);
    }
    // The list reader takes the section and the key itself, so the entries only decide whether to
    // call it; when they were not read whole, MayHold answers true and the key is still asked for.
    if (entries.MayHold(L"INSTALL_SUCCESS_CODES")) {
        ReadExitCodeListSetting(sectionName, L"INSTALL_SUCCESS_CODES", successCodes);
    }
    if (entries.MayHold(L"INSTALL_RESTART_CODES")) {
        ReadExitCodeListSetting(sectionName, L"INSTALL_RESTART_CODES", restartCodes);
    }
    // Without a product code alreadyInstalled stays false and Windows Installer is not asked.
    if (productCode[0] != L'\0') {
        alreadyInstalled = IsProductInstalled(productCode);
    }
    return true;
}
