// The setup log: a time-stamped UTF-16LE file written while the run goes on, handed over to
// its final path when it is closed. It is written in the temporary folder; when that folder
// cannot be had or written, beside the final path instead, so that the one record of what
// the packages did is not lost exactly when something went wrong.
#pragma once

#include <windows.h>

#include "../base/NewFile.h"
#include "../base/SystemHeap.h"

#include <cstdarg>
#include <cstddef>

class SetupOptions;

constexpr size_t kLogTextCapacity = 260;
constexpr size_t kTimePrefixCapacity = 64;

// Takes a log's entries, without their time prefixes, in place of the file: the settings
// checker reads so what a run would log.
class LogCapture : public HeapAllocated {
public:
    virtual ~LogCapture() = default;
    virtual void Capture(const wchar_t* entry) = 0;
};

class SetupLog {
public:
    SetupLog();
    SetupLog(const SetupLog&) = delete;
    SetupLog& operator=(const SetupLog&) = delete;

    bool OpenLog(const SetupOptions& options);
    void LogLine(const wchar_t* format, ...);
    void LogLineV(const wchar_t* format, va_list arguments);
    void LogError(DWORD code);
    void LogLineEnd();
    bool CloseLog();
    // The run goes on with a chain an earlier run suspended: its lines are added to the end of
    // the log at the final path, as in the deploy mode, so that the chain's earlier runs stay
    // in it; a final file that is not there is made as in the normal mode.
    void AppendToExistingAtClose() { appendToExisting_ = true; }

    bool IsOpen() const { return file_ != INVALID_HANDLE_VALUE; }
    // While a capture is set, every entry goes to it and none to the file. Null ends it.
    void SetCapture(LogCapture* capture) { capture_ = capture; }
    const wchar_t* FinalPath() const { return finalPath_; }
    const wchar_t* TemporaryPath() const { return temporaryPath_; }

private:
    bool OpenTemporaryLog();
    bool OpenLogBesideFinalPath();
    bool MoveBesideFinalPath();
    bool CarryOver(HANDLE from, DWORD bytes);
    void DropPartialLine();
    bool WriteWholeLine(const wchar_t* prefix, const wchar_t* message);
    bool WriteLine(const wchar_t* prefix, const wchar_t* message);
    bool WriteText(const wchar_t* text, size_t length);
    bool CloseAppending(DWORD disposition);
    bool AppendWhole(HANDLE finalFile);

    HANDLE file_;
    bool append_;
    bool appendToExisting_ = false;
    // The log is written beside its final path, not in the temporary folder.
    bool besideFinal_;
    // Bytes in the file, and where the line being written began.
    DWORD written_;
    DWORD lineStart_;
    LogCapture* capture_;
    // The file the log has open, so that only it is ever moved or deleted by its name.
    FileIdentity identity_;
    wchar_t finalPath_[kLogTextCapacity];
    wchar_t temporaryPath_[kLogTextCapacity];
    wchar_t computerName_[kLogTextCapacity];
    wchar_t userName_[kLogTextCapacity];
};

// The process-wide log. The first call creates it closed and registers its close at process
// exit, so a run that ends early still writes its footer and hands its log over.
SetupLog& GetSetupLog();

// "[month/day/year hh:mm:ss] " of the given time.
void FormatTimePrefix(const SYSTEMTIME& time, wchar_t* destination, size_t capacity);
