/*
 * Two constant tables pair each settings key with the form of its value, the number of characters
 * kept of it and, for flags and words, the text that makes a difference. There is no logic here: a
 * user of a table walks it from zero up to the count defined beside it. The lengths are built from
 * the capacity constants of the settings' fields, so a field that grows or shrinks takes its row
 * along.
 */
#include "SettingsKeys.h"

#include "CloseAppsRule.h"
#include "LanguageChoice.h"
#include "Package.h"
#include "SetupIni.h"
#include "SuiteSettings.h"
#include "../base/SetupTexts.h"

namespace {
// For keys without a capacity constant of their own: 1024 places less the closing zero keep 1023
// characters.
constexpr size_t kValue = kSettingValueCapacity - 1;
}

// A flag's word is the opposite of its default. IsAdminRequired holds unless the value is NO, so
// that row names NO; IsRegisterOn fails unless the value is YES, so that row names YES. Whoever
// changes a default in the reader must change the word here too. The suite code keeps 38
// characters, just a GUID in braces, and the suite version 23, enough for 65535.65535.65535.65535.
const SettingsKey kSetupKeys[] = {
    {L"SETUP_PRODUCT_NAME", KeyValue::Text, kProductNameCapacity - 1, nullptr},
    {L"SETUP_PRODUCT_NAMES", KeyValue::Text, kValue, nullptr},
    {L"SETUP_UI_MODE", KeyValue::Word, kValue, L"SILENT"},
    {L"SETUP_MODE", KeyValue::Word, kValue, L"DEPLOY"},
    {L"SETUP_LOG", KeyValue::Text, kValue, nullptr},
    {L"SETUP_OSMAJVER", KeyValue::Number, kValue, nullptr},
    {L"SETUP_OSMINVER", KeyValue::Number, kValue, nullptr},
    {L"SETUP_BUILDNUMBER", KeyValue::Number, kValue, nullptr},
    {L"SETUP_SERVICEPACKMAJOR", KeyValue::Number, kValue, nullptr},
    {L"SETUP_PLATFORM", KeyValue::Word, kValue, L"WIN32|WIN9X"},
    {L"SETUP_REQUIRES_ADMIN_PRIV", KeyValue::Flag, kValue, L"NO"},
    {L"SETUP_PRODUCT_CODE", KeyValue::ProductCode, kProductCodeCapacity - 1, nullptr},
    {L"SETUP_STARTUP_MESSAGE", KeyValue::Flag, kValue, L"YES"},
    {L"SETUP_RESTART_EXIT_CODES", KeyValue::Flag, kValue, L"YES"},
    {L"SETUP_RESULT_FILE", KeyValue::Text, kValue, nullptr},
    {L"SETUP_MSI_LOG_FOLDER", KeyValue::Text, kValue, nullptr},
    {L"SETUP_MSI_WAIT_SECONDS", KeyValue::Number, kValue, nullptr},
    {L"SETUP_PENDING_RESTART", KeyValue::Word, kValue, L"REFUSE|WARN"},
    {L"SETUP_REGISTER", KeyValue::Flag, kValue, L"YES"},
    {L"SETUP_SUITE_CODE", KeyValue::ProductCode, kSuiteCodeCapacity - 1, nullptr},
    {L"SETUP_SUITE_VERSION", KeyValue::Version, kSuiteVersionCapacity - 1, nullptr},
    {L"SETUP_PUBLISHER", KeyValue::Text, kPublisherCapacity - 1, nullptr},
    {L"SETUP_CLOSE_APPS_SILENT", KeyValue::Word, kValue, L"REFUSE|WAIT|CLOSE"},
    {L"SETUP_CLOSE_APPS_WAIT", KeyValue::Number, kValue, nullptr},
    {L"SETUP_LANGUAGE", KeyValue::Language, kLanguageSettingCapacity - 1, nullptr},
};
// Taken from the array itself, so a new row is counted without further work. It has to be computed
// here, as the header declares the array without a size and sizeof cannot be used on it there.
const size_t kSetupKeyCount = sizeof(kSetupKeys) / sizeof(kSetupKeys[0]);

// The same row layout for the keys of one package. A row with several words, such as 32|64|BOTH,
// takes any one of them, not a combination. Commands, their arguments and detection texts name
// their own capacities, so they may keep another length than the general 1023.
const SettingsKey kPackageKeys[] = {
    {L"PRODUCT_NAME", KeyValue::Text, kPackageNameCapacity - 1, nullptr},
    {L"INSTALL_PRODUCT_CODE", KeyValue::ProductCode, kProductCodeCapacity - 1, nullptr},
    {L"REINSTALL_IF_EXISTS", KeyValue::Flag, kValue, L"YES"},
    {L"REINSTALL_CMD_ARGS", KeyValue::Text, kCommandTextCapacity - 1, nullptr},
    {L"INSTALL_CMD", KeyValue::Text, kCommandTextCapacity - 1, nullptr},
    {L"INSTALL_CMD_ARGS", KeyValue::Text, kCommandTextCapacity - 1, nullptr},
    {L"INSTALL_UNDO_CMD", KeyValue::Text, kCommandTextCapacity - 1, nullptr},
    {L"INSTALL_UNDO_CMD_ARGS", KeyValue::Text, kCommandTextCapacity - 1, nullptr},
    {L"INSTALL_PLATFORM", KeyValue::Word, kValue, L"WIN32"},
    {L"INSTATLL_ON_TABLETPC", KeyValue::Flag, kValue, L"NO"},
    {L"INSTALL_UPGRADE", KeyValue::Text, kCommandTextCapacity - 1, nullptr},
    {L"INSTALL_MINIMAL_VERSION", KeyValue::Version, kMinimalVersionCapacity - 1, nullptr},
    {L"INSTALL_IGNORE_FAILURE", KeyValue::Flag, kValue, L"YES"},
    {L"INSTALL_HIDE_WRAPPER_UI", KeyValue::Flag, kValue, L"YES"},
    {L"INSTALL_SUCCESS_CODES", KeyValue::CodeList, kValue, nullptr},
    {L"INSTALL_RESTART_CODES", KeyValue::CodeList, kValue, nullptr},
    {L"INSTALL_DETECT_KEY", KeyValue::Text, kDetectTextCapacity - 1, nullptr},
    {L"INSTALL_DETECT_VALUE", KeyValue::Text, kDetectValueNameCapacity - 1, nullptr},
    {L"INSTALL_DETECT_FILE", KeyValue::Text, kDetectTextCapacity - 1, nullptr},
    {L"INSTALL_DETECT_VERSION", KeyValue::Version, kDetectVersionCapacity - 1, nullptr},
    {L"INSTALL_DETECT_VIEW", KeyValue::Word, kValue, L"32|64|BOTH"},
    {L"INSTALL_DETECT_AFTER", KeyValue::Flag, kValue, L"YES"},
    {L"INSTALL_RESTART_BEFORE_NEXT", KeyValue::Flag, kValue, L"YES"},
    {L"INSTALL_SHA256", KeyValue::Sha256, kValue, nullptr},
    {L"INSTALL_UNDO_SHA256", KeyValue::Sha256, kValue, nullptr},
    {L"INSTALL_PERMANENT", KeyValue::Flag, kValue, L"YES"},
    {L"INSTALL_CLOSE_APPS", KeyValue::Text, kCloseAppsCapacity - 1, nullptr},
    {L"INSTALL_CLOSE_APPS_IN", KeyValue::Text, kCloseAppsFolderCapacity - 1, nullptr},
};
// The two tables differ in length, so a loop over this one must use this count.
const size_t kPackageKeyCount = sizeof(kPackageKeys) / sizeof(kPackageKeys[0]);
