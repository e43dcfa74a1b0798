#include "SetupLog.h"

#include "../Holders.h"
#include "../ProcessInstance.h"
#include "../SystemText.h"
#include "../Text.h"
#include "../config/SetupOptions.h"

#include <shlwapi.h>

namespace {

constexpr DWORD kDeployOpenAttempts = 10;
constexpr DWORD kDeployRetryPauseMs = 1000;
constexpr DWORD kCopyBlockBytes = 1024;
constexpr size_t kFirstMessageCapacity = 1024;

}  // namespace

void FormatTimePrefix(const SYSTEMTIME& time, wchar_t* destination, size_t capacity)
{
    FormatText(destination, capacity, L"[%d/%d/%d %02d:%02d:%02d] ", time.wMonth, time.wDay,
               time.wYear, time.wHour, time.wMinute, time.wSecond);
}

SetupLog::SetupLog() : file_(INVALID_HANDLE_VALUE), append_(false), capture_(nullptr)
{
    finalPath_[0] = L'\0';
    temporaryPath_[0] = L'\0';
    computerName_[0] = L'\0';
    userName_[0] = L'\0';
}

bool SetupLog::OpenLog(const SetupOptions& options)
{
    if (IsOpen()) {
        return true;
    }
    wchar_t folder[MAX_PATH];
    wchar_t name[MAX_PATH];
    if (!CreateTemporaryFile(folder, name)) {
        return false;
    }
    // The name is a full path already, so the join gives that path.
    if (!PathAppendW(folder, name)) {
        return false;
    }
    CopyText(temporaryPath_, kLogTextCapacity, folder);

    file_ = CreateFileW(temporaryPath_, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                        CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file_ == INVALID_HANDLE_VALUE) {
        return false;
    }
    if (SetFilePointer(file_, 0, nullptr, FILE_END) == INVALID_SET_FILE_POINTER &&
        GetLastError() != NO_ERROR) {
        return false;
    }
    append_ = options.DeployFlag() == 1;
    CopyText(finalPath_, kLogTextCapacity, options.LogPath());

    DWORD size = kLogTextCapacity;
    GetComputerNameW(computerName_, &size);
    size = kLogTextCapacity;
    GetUserNameW(userName_, &size);

    LogLine(L"=== Installation started on %s by %s ===\r\n", computerName_, userName_);
    return true;
}

void SetupLog::WriteText(const wchar_t* text, size_t length)
{
    DWORD written = 0;
    WriteFile(file_, text, static_cast<DWORD>(length * sizeof(wchar_t)), &written, nullptr);
}

void SetupLog::LogLine(const wchar_t* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    LogLineV(format, arguments);
    va_end(arguments);
}

void SetupLog::LogLineV(const wchar_t* format, va_list arguments)
{
    if (capture_ == nullptr && !IsOpen()) {
        return;
    }
    SYSTEMTIME now;
    GetLocalTime(&now);
    wchar_t prefix[kTimePrefixCapacity];
    FormatTimePrefix(now, prefix, kTimePrefixCapacity);

    // A message is written whole: the buffer doubles until the message fits.
    TextBuffer buffer;
    if (!buffer.Allocate(kFirstMessageCapacity)) {
        return;
    }
    for (;;) {
        va_list attempt;
        va_copy(attempt, arguments);
        const bool fit = FormatTextV(buffer.Get(), buffer.Capacity(), format, attempt);
        va_end(attempt);
        if (fit) {
            break;
        }
        const size_t larger = buffer.Capacity() * 2;
        if (!buffer.Allocate(larger)) {
            return;
        }
    }
    if (capture_ != nullptr) {
        capture_->Capture(buffer.Get());
        return;
    }
    WriteText(prefix, TextLength(prefix));
    WriteText(buffer.Get(), TextLength(buffer.Get()));
}

void SetupLog::LogError(DWORD code)
{
    LocalMemoryHolder text;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
        nullptr, code, LANG_USER_DEFAULT, reinterpret_cast<wchar_t*>(text.Address()), 0, nullptr);
    const int signedCode = static_cast<int>(code);
    if (length == 0 || text.Get() == nullptr) {
        // The system has no text for this code (3010 has none on some systems): say so, and
        // end the line, which the system's text would otherwise have done.
        LogLine(L"[Error: %d] (no system text for this code)\r\n", signedCode);
        return;
    }
    LogLine(L"[Error: %d] %s", signedCode, static_cast<const wchar_t*>(text.Get()));
}

void SetupLog::LogLineEnd()
{
    if (!IsOpen()) {
        return;
    }
    WriteText(L"\r\n", 2);
}

bool SetupLog::CloseLog()
{
    if (!IsOpen()) {
        return false;
    }
    LogLine(L"=== Installation ended ===\r\n");
    if (!append_) {
        CloseHandle(file_);
        file_ = INVALID_HANDLE_VALUE;
        return MoveFileExW(temporaryPath_, finalPath_,
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED) != FALSE;
    }
    return CloseAppending();
}

bool SetupLog::CloseAppending()
{
    // Without a final path there is no shared file to wait for: the log stays where it is,
    // in the temporary folder.
    if (finalPath_[0] == L'\0') {
        CloseHandle(file_);
        file_ = INVALID_HANDLE_VALUE;
        return false;
    }
    HandleHolder finalFile;
    bool existedBefore = false;
    for (DWORD attempt = 0; attempt < kDeployOpenAttempts; ++attempt) {
        HANDLE opened = CreateFileW(finalPath_, GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (opened == INVALID_HANDLE_VALUE) {
            Sleep(kDeployRetryPauseMs);
            continue;
        }
        const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
        if (SetFilePointer(opened, 0, nullptr, FILE_END) == INVALID_SET_FILE_POINTER &&
            GetLastError() != NO_ERROR) {
            CloseHandle(opened);
            continue;
        }
        finalFile.Reset(opened);
        existedBefore = existed;
        break;
    }

    bool handedOver = false;
    if (finalFile.IsValid()) {
        if (existedBefore) {
            LogLineEnd();
            FlushFileBuffers(file_);
        }
        if (SetFilePointer(file_, 0, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER) {
            handedOver = true;
            unsigned char block[kCopyBlockBytes];
            for (;;) {
                DWORD read = 0;
                if (!ReadFile(file_, block, kCopyBlockBytes, &read, nullptr) || read == 0) {
                    break;
                }
                DWORD written = 0;
                if (!WriteFile(finalFile.Get(), block, read, &written, nullptr)) {
                    break;
                }
            }
        }
        FlushFileBuffers(finalFile.Get());
        finalFile.Reset();
    }
    CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
    if (handedOver) {
        return true;
    }

    // The shared file stayed out of reach: keep the run's log in the temporary folder under
    // the final file's name, where it can be found.
    wchar_t fileName[MAX_PATH];
    CopyText(fileName, MAX_PATH, finalPath_);
    PathStripPathW(fileName);
    wchar_t target[MAX_PATH];
    CopyText(target, MAX_PATH, temporaryPath_);
    PathRemoveFileSpecW(target);
    if (PathAppendW(target, fileName)) {
        MoveFileExW(temporaryPath_, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    }
    return false;
}

namespace {

void CloseSetupLogAtExit(SetupLog& log)
{
    log.CloseLog();
}

}  // namespace

SetupLog& GetSetupLog()
{
    return ProcessInstance<SetupLog, CloseSetupLogAtExit>();
}
