// The process's command line: the quiet, silent and uninstall switches, the settings file
// name, the after-restart command, this run's log path and the package argument overrides.
#pragma once

#include <cstddef>

constexpr size_t kSettingsFileNameCapacity = 260;
constexpr size_t kAfterRestartCommandCapacity = 1024;
// As SETUP_LOG's value is read: room for environment references that expand to a path.
constexpr size_t kLogSwitchValueCapacity = 1024;

// One "/C name:arguments" value; the list runs from the newest to the oldest.
struct ArgumentOverride {
    wchar_t* name;
    wchar_t* arguments;
    ArgumentOverride* next;
};

enum class OverrideLookup {
    NotFound,  // no override of that name; the destination is untouched
    Copied,    // the override's arguments are in the destination
    TooLong,   // an override exists but its arguments do not fit; the destination is untouched
};

class CommandLine {
public:
    CommandLine();
    CommandLine(const CommandLine&) = delete;
    CommandLine& operator=(const CommandLine&) = delete;

    // Reads the process's own argument vector.
    void ParseCommandLine();
    // Reads a given argument vector; argument 0, the program's path, is skipped.
    void ParseArguments(int count, const wchar_t* const* arguments);

    OverrideLookup FindArgumentOverride(const wchar_t* sectionName, wchar_t* destination,
                                        size_t capacity) const;

    bool IsQuiet() const { return quiet_ != 0; }
    // /Silent: no window and no message box at all.
    bool IsSilent() const { return silent_; }
    // /Uninstall: the run removes what the suite installed instead of installing.
    bool IsUninstall() const { return uninstall_; }
    // True when /Log gave this run's log path (one refused for its length too).
    bool IsLogPathGiven() const { return logPathGiven_; }
    // The path /Log gave, before its environment references are expanded; empty when none
    // was given, or when the one given did not fit: a cut path would send the log elsewhere.
    const wchar_t* LogPath() const { return logPath_; }
    // True when the /Log path given was refused for its length.
    bool IsLogPathRefused() const { return logPathRefused_; }
    // Empty when the name given on the command line did not fit its field: such a name is
    // refused rather than cut, so that no other file is opened in its place.
    const wchar_t* SettingsFileName() const { return settingsFileName_; }
    // True when the arguments named a settings file (else the name is the default).
    bool IsSettingsFileNamed() const { return settingsFileNamed_; }
    // Empty when none was given, or when the one given did not fit: a cut command would run.
    const wchar_t* AfterRestartCommand() const { return afterRestartCommand_; }
    // True when the after-restart command given was refused for its length.
    bool IsAfterRestartCommandRefused() const { return afterRestartRefused_; }
    const ArgumentOverride* Overrides() const { return overrides_; }

    void FreeOverrides();

private:
    void ApplySwitch(const wchar_t* word);
    void ApplyValue(const wchar_t* value);
    void AddOverride(const wchar_t* value);

    int mode_;
    int quiet_;
    wchar_t settingsFileName_[kSettingsFileNameCapacity];
    bool settingsFileNamed_;
    wchar_t afterRestartCommand_[kAfterRestartCommandCapacity];
    bool afterRestartRefused_;
    bool silent_;
    bool uninstall_;
    wchar_t logPath_[kLogSwitchValueCapacity];
    bool logPathGiven_;
    bool logPathRefused_;
    ArgumentOverride* overrides_;
};

// The settings file the run opens, into MAX_PATH characters: the command line's name (or the
// default) joined to the setup folder. False when the name was given too long to hold, or the
// join does not fit.
bool JoinSettingsFilePath(wchar_t* path);

// The process-wide instance, created on first request; its teardown at process exit frees
// the overrides. It is created before the log, so its teardown runs after the log's.
CommandLine& GetSetupCommandLine();
