/*
 * Finds the file a package command would run, hashes it through a handle that stays open, and
 * compares the digest with the pin. The handle lives in the caller's holder: a match leaves it
 * open, while a failed read or a differing digest closes it. Each outcome sets the pin's verdict
 * and writes one log line.
 */
#include "PinnedFile.h"

#include "../base/Sha256.h"
#include "../base/Text.h"
#include "../config/FilePin.h"
#include "../log/SetupLog.h"
#include "PinCheckStatus.h"
#include "ProgramPath.h"
#include "ProgramSearch.h"

namespace {

// Large enough that a package of hundreds of megabytes is read in few calls, small enough to
// be no burden on the machines the program runs on. Blocks of 64 KB to 4 MB hash a file of the
// page cache at the same speed under Wine (measured; docs/measured.md).
constexpr DWORD kHashBlockBytes = 256 * 1024;

bool SameDigest(const unsigned char* a, const unsigned char* b)
{
    for (size_t i = 0; i < kSha256DigestBytes; ++i) {
        if (a[i] != b[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

DWORD HoldAndHashFile(const wchar_t* path, HandleHolder& held, unsigned char* digest)
{
    // The open itself fails while another process has the file open for writing; that error goes
    // back to the caller.
    held.Reset(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!held.IsValid()) {
        return GetLastError();
    }
    ByteBuffer block;
    if (!block.Allocate(kHashBlockBytes)) {
        held.Reset();
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    Sha256 hash;
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(held.Get(), block.Get(), kHashBlockBytes, &read, nullptr)) {
            // Read before the handle is closed, since closing may overwrite the thread's last
            // error.
            const DWORD error = GetLastError();
            held.Reset();
            return error;
        }
        // A successful read of 0 bytes is the end of the file: 600 KB come as 256, 256 and 88 KB,
        // then 0. An empty file stops at once, with the digest of no input.
        if (read == 0) {
            break;
        }
        hash.Update(block.Get(), read);
        HandOnMessagesDuringPinCheck();
    }
    hash.Finish(digest);
    return ERROR_SUCCESS;
}

DWORD HoldPinnedFile(FilePin& pin, const wchar_t* programPath, bool windowsInstaller,
                     wchar_t* file, HandleHolder& held)
{
    SetupLog& log = GetSetupLog();
    // Refused before the search, so neither the file path nor the found digest is filled in.
    if (!pin.wellFormed) {
        pin.verdict = PinVerdict::NotASha256;
        log.LogLine(L"The SHA-256 pin is not 64 hexadecimal digits: %s is not started\r\n",
                    programPath);
        return kPinFailureCode;
    }
    if (!FindFileThatRuns(programPath, windowsInstaller, file)) {
        pin.verdict = PinVerdict::CannotBeRead;
        log.LogLine(L"The pinned file cannot be read: %s\r\n", programPath);
        return ERROR_FILE_NOT_FOUND;
    }
    ShowPinCheck(true);
    const DWORD opened = HoldAndHashFile(file, held, pin.found);
    // Put back before the result is looked at, so that a failed read does not leave the checking
    // text standing.
    ShowPinCheck(false);
    if (opened != ERROR_SUCCESS) {
        pin.verdict = PinVerdict::CannotBeRead;
        log.LogLine(L"The pinned file cannot be read: %s\r\n", file);
        return opened;
    }
    wchar_t found[kSha256TextCapacity];
    Sha256Text(pin.found, found);
    if (!SameDigest(pin.found, pin.pinned)) {
        held.Reset();
        pin.verdict = PinVerdict::Differs;
        wchar_t pinned[kSha256TextCapacity];
        Sha256Text(pin.pinned, pinned);
        log.LogLine(L"The pinned file differs: %s  SHA-256 = %s  Pinned = %s\r\n", file, found,
                    pinned);
        return kPinFailureCode;
    }
    pin.verdict = PinVerdict::Matches;
    log.LogLine(L"[Info] The pinned file matches: %s  SHA-256 = %s\r\n", file, found);
    return ERROR_SUCCESS;
}
