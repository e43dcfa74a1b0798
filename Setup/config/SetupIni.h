// The one reader of the settings file, and the readers of its SETUP section.
#pragma once

#include <cstddef>

constexpr size_t kSettingsPathCapacity = 260;
constexpr size_t kSettingValueCapacity = 1024;

class SetupIni {
public:
    SetupIni();

    // Makes the file (the path with its extension replaced by ".ini") the settings file of
    // the run. True when it exists and has a non-empty SETUP section.
    bool OpenSettings(const wchar_t* path);

    bool HasSettingsSection(const wchar_t* section) const;
    // A section's entries as the reader lists them, each ended by a zero and the list by a
    // second one. The count of characters written; a list that does not fit gives capacity - 2.
    unsigned long ReadSettingSection(const wchar_t* section, wchar_t* entries, size_t capacity) const;
    // True when the value is present (not empty). A value longer than the buffer is cut to
    // capacity - 1 characters and counts as present.
    bool ReadSettingString(const wchar_t* section, const wchar_t* key, wchar_t* buffer,
                           size_t capacity) const;
    // Whether the section has the key at all, an empty value too (which ReadSettingString
    // cannot tell from a missing key).
    bool HasSettingKey(const wchar_t* section, const wchar_t* key) const;
    unsigned int ReadSettingInt(const wchar_t* section, const wchar_t* key) const;

    const wchar_t* SettingsPath() const { return settingsPath_; }
    // Whether the file's text held a zero character when it was opened (or could not be read
    // to tell): a line with one may be listed otherwise in a section's entries than the reader
    // reads its keys, so sections are then read key by key.
    bool HoldsZeroCharacter() const { return holdsZeroCharacter_; }

private:
    wchar_t settingsPath_[kSettingsPathCapacity];
    bool holdsZeroCharacter_;
};

SetupIni& GetSetupIni();

int IsDeployMode();
int IsSilentMode();
bool IsStartupMessageOn();
bool IsAdminRequired();
// SETUP_REGISTER=YES: the suite is registered with Windows and can be removed as one.
bool IsRegisterOn();
// The reader's rule for a settings file's encoding: UTF-16 when the file starts with a UTF-16
// byte-order mark, of either order (0xFF 0xFE little-endian); otherwise bytes.
bool StartsWithUtf16Mark(const unsigned char* bytes, size_t count);
// Expands a settings value into the destination only when the whole expansion fits: a cut path
// would send a file somewhere nobody looks. False leaves the destination untouched.
bool ExpandSettingWhole(const wchar_t* source, wchar_t* destination, size_t capacity);
// SETUP_RESTART_EXIT_CODES=YES: a run that needs a restart tells it by its exit code.
bool IsRestartExitCodesOn();
// SETUP_RESULT_FILE with its environment references expanded. False when it is not set, or
// when it cannot be had whole (configured then tells it was set).
bool ReadResultFilePath(wchar_t* destination, size_t capacity, bool* configured);
// The final log path: the path of the command line's /Log, or else SETUP_LOG, with its
// environment references expanded; without either, a new empty temporary file. False when
// it cannot be had whole; the destination is then untouched. configured, when given, tells
// whether a path was set (so a false refused it).
bool ReadLogPath(wchar_t* destination, size_t capacity, bool* configured = nullptr);
// The same of SETUP_LOG alone, whatever the command line says.
bool ReadSettingsLogPath(wchar_t* destination, size_t capacity, bool* configured = nullptr);
// Whether /Log or SETUP_LOG sets the final log path (else it is a new temporary file).
bool IsLogPathSet();
