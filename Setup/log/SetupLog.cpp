#include "SetupLog.h"

#include "../base/FolderLevels.h"
#include "../base/Holders.h"
#include "../base/NewFile.h"
#include "../base/PathText.h"
#include "../base/ProcessInstance.h"
#include "../base/Text.h"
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
      capture_(nullptr),
      identity_{false, 0, 0, 0}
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
    const DWORD length = GetTempPathW(MAX_PATH, folder);
    if (length == 0 || length >= MAX_PATH) {
        return false;
    }
    wchar_t path[MAX_PATH];
    file_ = CreateNewTemporaryFile(folder, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, path);
    if (file_ == INVALID_HANDLE_VALUE) {
        return false;
    }
    CopyText(temporaryPath_, kLogTextCapacity, path);
    ReadFileIdentity(file_, identity_);
    written_ = 0;
    lineStart_ = 0;
    return true;
}

// The final name with the process's id: no other run writes there.
bool SetupLog::OpenLogBesideFinalPath()
{
    if (finalPath_[0] == L'\0') {
        return false;
    }
    CreateFolderOfFile(finalPath_);
    wchar_t path[MAX_PATH];
    file_ = CreateNewFileBeside(finalPath_, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, path);
    if (file_ == INVALID_HANDLE_VALUE) {
        return false;
    }
    CopyText(temporaryPath_, kLogTextCapacity, path);
    ReadFileIdentity(file_, identity_);
    besideFinal_ = true;
    written_ = 0;
    lineStart_ = 0;
    return true;
}

// A write to the temporary folder failed (its drive is full): the log goes on beside the
// final path with every whole line written so far, and says so once. When those lines cannot
// all be carried there (the final path lies on the same full drive), the temporary log stays
// the log: it is the only file that holds them.
bool SetupLog::MoveBesideFinalPath()
{
    if (besideFinal_) {
        return false;
    }
    HandleHolder temporary(file_);
    wchar_t temporaryPath[kLogTextCapacity];
    CopyText(temporaryPath, kLogTextCapacity, temporaryPath_);
    const FileIdentity temporaryIdentity = identity_;
    const DWORD carried = written_;
    file_ = INVALID_HANDLE_VALUE;
    if (!OpenLogBesideFinalPath()) {
        file_ = temporary.Release();
        identity_ = temporaryIdentity;
        written_ = carried;
        lineStart_ = carried;
        return false;
    }
    if (!CarryOver(temporary.Get(), carried)) {
        CloseHandle(file_);
        if (IsFileAt(temporaryPath_, identity_)) {
            DeleteFileW(temporaryPath_);
        }
        besideFinal_ = false;
        file_ = temporary.Release();
        identity_ = temporaryIdentity;
        CopyText(temporaryPath_, kLogTextCapacity, temporaryPath);
        written_ = carried;
        lineStart_ = carried;
        // The copy read from the temporary log: the next line goes after its last whole one.
        SetFilePointer(file_, static_cast<LONG>(carried), nullptr, FILE_BEGIN);
        return false;
    }
    temporary.Reset();
    if (IsFileAt(temporaryPath, temporaryIdentity)) {
        DeleteFileW(temporaryPath);
    }
    if (carried != 0) {
        SYSTEMTIME now;
        GetLocalTime(&now);
        wchar_t prefix[kTimePrefixCapacity];
        FormatTimePrefix(now, prefix, kTimePrefixCapacity);
        WriteWholeLine(prefix, L"[Info] The temporary folder could not be written; the log goes "
                               L"on beside its final path\r\n");
    }
    return true;
}

bool SetupLog::CarryOver(HANDLE from, DWORD bytes)
{
    DWORD copied = 0;
    const bool started = CopyFromStart(from, file_, bytes, copied);
    written_ = copied;
    return started && copied == bytes;
}

// What a line cut by a failed write left at the file's end is taken off again: the file
// holds whole lines only, each beginning with its time.
void SetupLog::DropPartialLine()
{
    if (written_ == lineStart_) {
        return;
    }
    if (SetFilePointer(file_, static_cast<LONG>(lineStart_), nullptr, FILE_BEGIN) !=
            INVALID_SET_FILE_POINTER &&
        SetEndOfFile(file_)) {
        written_ = lineStart_;
    }
}

// A line that cannot be written where the log is goes on beside the final path.
bool SetupLog::WriteWholeLine(const wchar_t* prefix, const wchar_t* message)
{
    if (WriteLine(prefix, message)) {
        return true;
    }
    DropPartialLine();
    if (!MoveBesideFinalPath()) {
        return false;
    }
    if (WriteLine(prefix, message)) {
        return true;
    }
    DropPartialLine();
    return false;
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
    WriteWholeLine(prefix, buffer.Get());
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
    WriteWholeLine(L"", L"\r\n");
}

bool SetupLog::CloseLog()
{
    if (!IsOpen()) {
        return false;
    }
    LogLine(L"=== Installation ended ===\r\n");
    // A log folder on a fresh machine often does not exist yet.
    CreateFolderOfFile(finalPath_);
    if (!append_ && (!appendToExisting_ || GetFileAttributesW(finalPath_) == INVALID_FILE_ATTRIBUTES)) {
        CloseHandle(file_);
        file_ = INVALID_HANDLE_VALUE;
        return IsFileAt(temporaryPath_, identity_) &&
               MoveFileExW(temporaryPath_, finalPath_,
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED) != FALSE;
    }
    return CloseAppending(append_ ? OPEN_ALWAYS : OPEN_EXISTING);
}

bool SetupLog::CloseAppending(DWORD disposition)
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
    LARGE_INTEGER lengthBefore = {};
    for (DWORD attempt = 0; attempt < kDeployOpenAttempts; ++attempt) {
        HANDLE opened = CreateFileW(finalPath_, GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (opened == INVALID_HANDLE_VALUE) {
            Sleep(kDeployRetryPauseMs);
            continue;
        }
        const bool existed = disposition == OPEN_EXISTING || GetLastError() == ERROR_ALREADY_EXISTS;
        LONG high = 0;
        const DWORD low = SetFilePointer(opened, 0, &high, FILE_END);
        if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) {
            CloseHandle(opened);
            continue;
        }
        finalFile.Reset(opened);
        existedBefore = existed;
        lengthBefore.LowPart = low;
        lengthBefore.HighPart = high;
        break;
    }

    bool handedOver = false;
    if (finalFile.IsValid()) {
        const DWORD runLength = written_;
        if (existedBefore) {
            LogLineEnd();
            FlushFileBuffers(file_);
        }
        handedOver = AppendWhole(finalFile.Get());
        if (!handedOver) {
            // The run's own file is kept as the run's lines alone, without the line end that
            // was to part it from the one before in the shared file.
            if (SetFilePointer(file_, static_cast<LONG>(runLength), nullptr, FILE_BEGIN) !=
                INVALID_SET_FILE_POINTER) {
                SetEndOfFile(file_);
            }
            // A shared log never keeps part of a run (its drive filled during the copy): it
            // goes back to what it held before, and the run's own file is kept instead.
            LONG high = lengthBefore.HighPart;
            if (SetFilePointer(finalFile.Get(), static_cast<LONG>(lengthBefore.LowPart), &high,
                               FILE_BEGIN) != INVALID_SET_FILE_POINTER ||
                GetLastError() == NO_ERROR) {
                SetEndOfFile(finalFile.Get());
            }
        }
        FlushFileBuffers(finalFile.Get());
        FileIdentity made;
        ReadFileIdentity(finalFile.Get(), made);
        finalFile.Reset();
        if (!handedOver && !existedBefore && IsFileAt(finalPath_, made)) {
            DeleteFileW(finalPath_);
        }
    }
    CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
    if (handedOver) {
        // Beside the final path (on a share, often) nothing is kept once the log is in it.
        if (besideFinal_ && IsFileAt(temporaryPath_, identity_)) {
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
    if (JoinPath(target, fileName) && IsFileAt(temporaryPath_, identity_)) {
        MoveFileExW(temporaryPath_, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    }
    return false;
}

// The hand-over is done only when every byte of the run's log is in the shared file.
bool SetupLog::AppendWhole(HANDLE finalFile)
{
    DWORD high = 0;
    const DWORD length = GetFileSize(file_, &high);
    if ((length == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) || high != 0) {
        return false;
    }
    DWORD copied = 0;
    return CopyFromStart(file_, finalFile, length, copied) && copied == length;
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
