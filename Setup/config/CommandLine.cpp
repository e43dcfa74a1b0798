#include "CommandLine.h"

#include "../base/PathText.h"
#include "../base/ProcessInstance.h"
#include "../base/SetupTexts.h"
#include "../base/Text.h"

#include <windows.h>

#include "../base/SystemHeap.h"
#include "../base/SystemLibrary.h"

namespace {

constexpr int kModeSettingsFile = 0;
constexpr int kModeAfterRestart = 1;
constexpr int kModeOverride = 2;
constexpr int kModeLogPath = 3;

wchar_t* DuplicateText(const wchar_t* text, size_t length)
{
    wchar_t* copy = HeapNewArray<wchar_t>(length + 1);
    if (copy == nullptr) {
        return nullptr;
    }
    for (size_t i = 0; i < length; ++i) {
        copy[i] = text[i];
    }
    copy[length] = L'\0';
    return copy;
}

}  // namespace

CommandLine::CommandLine() : mode_(kModeSettingsFile), quiet_(0), overrides_(nullptr)
{
    CopyText(settingsFileName_, kSettingsFileNameCapacity, L"setup.ini");
    settingsFileNamed_ = false;
    afterRestartCommand_[0] = L'\0';
    afterRestartRefused_ = false;
    silent_ = false;
    uninstall_ = false;
    logPath_[0] = L'\0';
    logPathGiven_ = false;
    logPathRefused_ = false;
}

void CommandLine::ParseCommandLine()
{
    // The start-up code has split the command line under the usual Windows rules.
    if (__wargv != nullptr) {
        ParseArguments(__argc, __wargv);
        return;
    }
    // A program built with a narrow entry point has no wide vector from its start-up code. The
    // shell library's splitter is looked up only then, from the system folder, so that the
    // program does not import the shell library for a path it does not take.
    using SplitFunction = LPWSTR*(WINAPI*)(LPCWSTR, int*);
    const auto split =
        FindFunction<SplitFunction>(KeepSystemLibrary(L"shell32.dll"), "CommandLineToArgvW");
    if (split == nullptr) {
        return;
    }
    int count = 0;
    LPWSTR* arguments = split(GetCommandLineW(), &count);
    if (arguments != nullptr) {
        ParseArguments(count, arguments);
        LocalFree(arguments);
    }
}

void CommandLine::ParseArguments(int count, const wchar_t* const* arguments)
{
    if (arguments == nullptr) {
        return;
    }
    for (int i = 1; i < count; ++i) {
        const wchar_t* argument = arguments[i];
        if (argument == nullptr) {
            continue;
        }
        if (argument[0] == L'-' || argument[0] == L'/') {
            ApplySwitch(argument + 1);
        } else {
            ApplyValue(argument);
        }
    }
}

void CommandLine::ApplySwitch(const wchar_t* word)
{
    if (TextEqualsIgnoreCase(word, L"Quiet") || TextEqualsIgnoreCase(word, L"Q")) {
        quiet_ = 1;
    } else if (TextEqualsIgnoreCase(word, L"RunAfterReboot") || TextEqualsIgnoreCase(word, L"R")) {
        mode_ = kModeAfterRestart;
    } else if (TextEqualsIgnoreCase(word, L"Command") || TextEqualsIgnoreCase(word, L"C")) {
        mode_ = kModeOverride;
    } else if (TextEqualsIgnoreCase(word, L"Log")) {
        mode_ = kModeLogPath;
    } else {
        // Silent and Uninstall put the mode back as any other word does, so that a settings
        // file named after them is still the settings file.
        if (TextEqualsIgnoreCase(word, L"Silent")) {
            silent_ = true;
        } else if (TextEqualsIgnoreCase(word, L"Uninstall")) {
            uninstall_ = true;
        }
        mode_ = kModeSettingsFile;
    }
}

void CommandLine::ApplyValue(const wchar_t* value)
{
    switch (mode_) {
    case kModeSettingsFile:
        settingsFileNamed_ = true;
        if (!CopyTextWhole(settingsFileName_, kSettingsFileNameCapacity, value)) {
            settingsFileName_[0] = L'\0';
        }
        break;
    case kModeAfterRestart:
        afterRestartRefused_ = false;
        if (!CopyTextWhole(afterRestartCommand_, kAfterRestartCommandCapacity, value)) {
            afterRestartCommand_[0] = L'\0';
            afterRestartRefused_ = true;
        }
        break;
    case kModeOverride:
        AddOverride(value);
        break;
    case kModeLogPath:
        // An empty value gives no path, as an empty SETUP_LOG is the same as none.
        logPathGiven_ = value[0] != L'\0';
        logPathRefused_ = false;
        if (!CopyTextWhole(logPath_, kLogSwitchValueCapacity, value)) {
            logPath_[0] = L'\0';
            logPathRefused_ = true;
        }
        break;
    default:
        break;
    }
}

void CommandLine::AddOverride(const wchar_t* value)
{
    const wchar_t* colon = value;
    while (*colon != L'\0' && *colon != L':') {
        ++colon;
    }
    if (*colon != L':') {
        return;
    }
    // Without memory the override is dropped whole; half an override would be worse.
    ArgumentOverride* entry = HeapNew<ArgumentOverride>(ArgumentOverride{nullptr, nullptr, nullptr});
    if (entry == nullptr) {
        return;
    }
    entry->name = DuplicateText(value, static_cast<size_t>(colon - value));
    entry->arguments = DuplicateText(colon + 1, TextLength(colon + 1));
    if (entry->name == nullptr || entry->arguments == nullptr) {
        HeapRelease(entry->name);
        HeapRelease(entry->arguments);
        HeapDelete(entry);
        return;
    }
    entry->next = overrides_;
    overrides_ = entry;
}

OverrideLookup CommandLine::FindArgumentOverride(const wchar_t* sectionName, wchar_t* destination,
                                                 size_t capacity) const
{
    for (const ArgumentOverride* entry = overrides_; entry != nullptr; entry = entry->next) {
        if (TextEqualsIgnoreCase(entry->name, sectionName)) {
            return CopyTextWhole(destination, capacity, entry->arguments) ? OverrideLookup::Copied
                                                                         : OverrideLookup::TooLong;
        }
    }
    return OverrideLookup::NotFound;
}

void CommandLine::FreeOverrides()
{
    while (overrides_ != nullptr) {
        ArgumentOverride* next = overrides_->next;
        HeapRelease(overrides_->name);
        HeapRelease(overrides_->arguments);
        HeapDelete(overrides_);
        overrides_ = next;
    }
}

namespace {

void TearDownCommandLine(CommandLine& commandLine)
{
    commandLine.FreeOverrides();
}

}  // namespace

bool JoinSettingsFilePath(wchar_t* path)
{
    // An empty name is one that the command line gave too long to hold.
    const wchar_t* name = GetSetupCommandLine().SettingsFileName();
    return name[0] != L'\0' && CopyTextWhole(path, MAX_PATH, SetupFolder()) &&
           JoinPath(path, name);
}

CommandLine& GetSetupCommandLine()
{
    return ProcessInstance<CommandLine, TearDownCommandLine>();
}
