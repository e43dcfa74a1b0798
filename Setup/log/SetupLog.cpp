#include "SetupLog.h"

#include "../FolderLevels.h"
#include "../Holders.h"
#include "../PathText.h"
#include "../ProcessInstance.h"
#include "../SystemText.h"
#include "../Text.h"
#include "../config/SetupOptions.h"


namespace {

constexpr DWORD kDeployOpenAttempts = 10;
constexpr DWORD kDeployRetryPauseMs = 1000;
constexpr DWORD kCopyBlockBytes = 1024;
constexpr size_t kFirstMessageCapacity = 1024;

// Copies one file from its start into another in blocks, until the end or limit bytes. False
// when the start cannot be reached; otherwise written tells how many bytes went over.
bool CopyFromStart(HANDLE from, HANDLE to, DWORD limit, DWORD& written)
{
    written = 0;
    if (SetFilePointer(from, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) {
        return false;
    }
    unsigned char block[kCopyBlockBytes];
    while (written < limit) {
        const DWORD wanted = limit - written < kCopyBlockBytes ? limit - written : kCopyBlockBytes;
        DWORD read = 0;
        DWORD put = 0;
        if (!ReadFile(from, block, wanted, &read, nullptr) || read == 0 ||
            !WriteFile(to, block, read, &put, nullptr)) {
            break;
        }
        written += put;
        if (put != read) {
            break;
        }
    }
    return true;
}

}  // namespace

void FormatTimePrefix(const SYSTEMTIME& time, wchar_t* destination, size_t capacity)
{
    FormatText(destination, capacity, L"[%d/%d/%d %02d:%02d:%02d] ", time.wMonth, time.wDay,
               time.wYear, time.wHour, time.wMinute, time.wSecond);
}

SetupLog::SetupLog()
    : file_(INVALID_HANDLE_VALUE),
      append_(false),
      besideFinal_(false),
      written_(0),
      lineStart_(0),
      capture_(nullptr)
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
    append_ = options.DeployFlag() == 1;
    CopyText(finalPath_, kLogTextCapacity, options.LogPath());
    if (!OpenTemporaryLog() && !OpenLogBesideFinalPath()) {
        return false;
    }

    DWORD size = kLogTextCapacity;
    GetComputerNameW(computerName_, &size);
    size = kLogTextCapacity;
    GetUserNameW(userName_, &size);

    LogLine(L"=== Installation started on %s by %s ===\r\n", computerName_, userName_);
    return true;
}

bool SetupLog::OpenTemporaryLog()
{
    wchar_t folder[MAX_PATH];
    wchar_t name[MAX_PATH];
    if (!CreateTemporaryFile(folder, name)) {
        return false;
    }
    // The name is a full path already, so the join gives that path.
    if (!JoinPath(folder, name)) {
        return false;
    }
    CopyText(temporaryPath_, kLogTextCapacity, folder);
    return OpenLogFile();
}

// The final name with the process's id: no other run writes there.
bool SetupLog::OpenLogBesideFinalPath()
{
    if (finalPath_[0] == L'\0') {
        return false;
    }
    CreateFolderOfFile(finalPath_);
    if (!FormatText(temporaryPath_, kLogTextCapacity, L"%s.%lu.tmp", finalPath_,
                    GetCurrentProcessId())) {
        temporaryPath_[0] = L'\0';
        return false;
    }
    besideFinal_ = true;
    return OpenLogFile();
}

bool SetupLog::OpenLogFile()
{
    file_ = CreateFileW(temporaryPath_, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                        CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file_ == INVALID_HANDLE_VALUE) {
        return false;
    }
    if (SetFilePointer(file_, 0, nullptr, FILE_END) == INVALID_SET_FILE_POINTER &&
        GetLastError() != NO_ERROR) {
        CloseHandle(file_);
        file_ = INVALID_HANDLE_VALUE;
        return false;
    }
    written_ = 0;
    return true;
}

// A write to the temporary folder failed (its drive is full): the log goes on beside the
// final path with every whole line written so far, and says so once.
bool SetupLog::MoveBesideFinalPath()
{
    if (besideFinal_) {
        return false;
    }
    HandleHolder temporary(file_);
    wchar_t temporaryPath[kLogTextCapacity];
    CopyText(temporaryPath, kLogTextCapacity, temporaryPath_);
    const DWORD carried = lineStart_;
    file_ = INVALID_HANDLE_VALUE;
    if (!OpenLogBesideFinalPath()) {
        besideFinal_ = false;
        file_ = temporary.Release();
        CopyText(temporaryPath_, kLogTextCapacity, temporaryPath);
        return false;
    }
    CarryOver(temporary.Get(), carried);
    temporary.Reset();
    DeleteFileW(temporaryPath);
    if (carried != 0) {
        SYSTEMTIME now;
        GetLocalTime(&now);
        wchar_t prefix[kTimePrefixCapacity];
        FormatTimePrefix(now, prefix, kTimePrefixCapacity);
        WriteLine(prefix, L"[Info] The temporary folder could not be written; the log goes on "
                          L"beside its final path\r\n");
    }
    return true;
}

bool SetupLog::CarryOver(HANDLE from, DWORD bytes)
{
    DWORD copied = 0;
    const bool started = CopyFromStart(from, file_, bytes, copied);
    written_ += copied;
    return started && copied == bytes;
}

bool SetupLog::WriteLine(const wchar_t* prefix, const wchar_t* message)
{
    lineStart_ = written_;
    return WriteText(prefix, TextLength(prefix)) && WriteText(message, TextLength(message));
}

bool SetupLog::WriteText(const wchar_t* text, size_t length)
{
    const DWORD bytes = static_cast<DWORD>(length * sizeof(wchar_t));
    DWORD written = 0;
    const BOOL done = WriteFile(file_, text, bytes, &written, nullptr);
    written_ += written;
    return done && written == bytes;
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
    if (!WriteLine(prefix, buffer.Get()) && MoveBesideFinalPath()) {
        WriteLine(prefix, buffer.Get());
    }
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
    if (!WriteLine(L"", L"\r\n") && MoveBesideFinalPath()) {
        WriteLine(L"", L"\r\n");
    }
}

bool SetupLog::CloseLog()
{
    if (!IsOpen()) {
        return false;
    }
    LogLine(L"=== Installation ended ===\r\n");
    // A log folder on a fresh machine often does not exist yet.
    CreateFolderOfFile(finalPath_);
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
        // Once the copy has begun the hand-over counts as done, also when it stops early.
        DWORD copied = 0;
        handedOver = CopyFromStart(file_, finalFile.Get(), 0xFFFFFFFFu, copied);
        FlushFileBuffers(finalFile.Get());
        finalFile.Reset();
    }
    CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
    if (handedOver) {
        // Beside the final path (on a share, often) nothing is kept once the log is in it.
        if (besideFinal_) {
            DeleteFileW(temporaryPath_);
        }
        return true;
    }
    // Beside the final path the log is where it can be found already.
    if (besideFinal_) {
        return false;
    }

    // The shared file stayed out of reach: keep the run's log in the temporary folder under
    // the final file's name, where it can be found.
    wchar_t fileName[MAX_PATH];
    CopyText(fileName, MAX_PATH, finalPath_);
    KeepLastPathPart(fileName);
    wchar_t target[MAX_PATH];
    CopyText(target, MAX_PATH, temporaryPath_);
    RemoveLastPathPart(target);
    if (JoinPath(target, fileName)) {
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
